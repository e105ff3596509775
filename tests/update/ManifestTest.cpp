#include "update/AppUpdateService.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QUrl base(QStringLiteral("https://updates.example.com/quillmere"));

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson();
}

QJsonObject good() {
    return {{"ok", true},
            {"latest_version", "v1.4.2"},
            {"download_url", "https://cdn.example.com/Quillmere-1.4.2.dmg"}};
}

} // namespace

TEST(ResolveDownloadURL, ResolvesPathsUnderTheBaseAndKeepsAbsoluteAddresses) {
    struct Case {
        const char* text;
        const char* expected; // nullptr: no address
    };
    const Case cases[] = {
        {"https://cdn.example.com/a.dmg", "https://cdn.example.com/a.dmg"},
        {"  http://cdn.example.com/a.dmg\n", "http://cdn.example.com/a.dmg"},
        {"downloads/a.dmg", "https://updates.example.com/quillmere/downloads/a.dmg"},
        {"./downloads/a.dmg", "https://updates.example.com/quillmere/downloads/a.dmg"},
        {"/downloads/a.dmg", "https://updates.example.com/quillmere/downloads/a.dmg"},
        {"././//downloads/a.dmg", "https://updates.example.com/quillmere/downloads/a.dmg"},
        {"downloads/../a.dmg", "https://updates.example.com/quillmere/a.dmg"},
        {"//evil.example.net/a.dmg",
         "https://updates.example.com/quillmere/evil.example.net/a.dmg"},
        // Only a lower-case http(s) scheme as written makes an absolute address.
        {"HTTPS://evil.example.net/a.dmg",
         "https://updates.example.com/quillmere/HTTPS://evil.example.net/a.dmg"},
        {"javascript:alert(1)", "https://updates.example.com/quillmere/javascript:alert(1)"},
        {"./", "https://updates.example.com/quillmere"},
        {"", nullptr},
        {"   ", nullptr},
        {"https://", nullptr},
        {"https://cdn.example.com/a b.dmg", nullptr},
        {"a b.dmg", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = AppUpdateService::resolveDownloadURL(QString::fromUtf8(c.text), base);
        if (c.expected == nullptr) {
            EXPECT_FALSE(got) << c.text << " -> " << got->toString().toStdString();
        } else {
            ASSERT_TRUE(got) << c.text;
            EXPECT_EQ(got->toString(), QString::fromUtf8(c.expected)) << c.text;
        }
    }
}

TEST(ParseManifest, ReadsEveryField) {
    QJsonObject object = good();
    object["full_download_url"] = "  full/Quillmere-full.dmg ";
    object["release_notes"] = "\n  修复若干问题\n";
    object["dmg_sha256"] = " " + QString(64, QLatin1Char('A')) + " ";
    object["dmg_size"] = 123456789;
    object["something_else"] = 42;
    const auto manifest = AppUpdateService::parseManifest(json(object), base);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version.description(), "1.4.2");
    EXPECT_EQ(manifest->downloadURL, QUrl("https://cdn.example.com/Quillmere-1.4.2.dmg"));
    EXPECT_EQ(manifest->fullDownloadURL,
              QUrl("https://updates.example.com/quillmere/full/Quillmere-full.dmg"));
    EXPECT_EQ(manifest->releaseNotes, QStringLiteral("修复若干问题"));
    EXPECT_EQ(manifest->expectedSHA256, QString(64, QLatin1Char('a')));
    EXPECT_EQ(manifest->expectedSize, 123456789);
}

TEST(ParseManifest, KeepsOnlyAWholePositiveSize) {
    const std::pair<QJsonValue, std::optional<std::int64_t>> cases[] = {
        {1, 1},
        {9007199254740992.0, 9007199254740992},
        {0, std::nullopt},
        {-5, std::nullopt},
        {1.5, std::nullopt},
        {1e300, std::nullopt},
        {"123", std::nullopt},
        {QJsonValue::Null, std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        QJsonObject object = good();
        object["dmg_size"] = value;
        const auto manifest = AppUpdateService::parseManifest(json(object), base);
        ASSERT_TRUE(manifest) << value.toVariant().toString().toStdString();
        EXPECT_EQ(manifest->expectedSize, expected) << value.toVariant().toString().toStdString();
    }
}

TEST(ParseManifest, FillsDefaultsAndDropsWhatDoesNotFit) {
    struct Case {
        const char* name;
        QJsonObject changes;
        const char* download;
        bool hasFull;
        bool hasDigest;
    };
    const char* defaultURL = "https://updates.example.com/quillmere/downloads/Quillmere-1.4.2.dmg";
    const Case cases[] = {
        {"no download_url", {{"download_url", QJsonValue()}}, defaultURL, false, false},
        {"download_url not a text", {{"download_url", 7}}, defaultURL, false, false},
        {"empty full url", {{"full_download_url", "  "}}, nullptr, false, false},
        {"unresolvable full url", {{"full_download_url", "https://"}}, nullptr, false, false},
        {"63-character digest",
         {{"dmg_sha256", QString(63, QLatin1Char('a'))}},
         nullptr,
         false,
         false},
        {"65-character digest",
         {{"dmg_sha256", QString(65, QLatin1Char('a'))}},
         nullptr,
         false,
         false},
        {"digest not a text", {{"dmg_sha256", 1}}, nullptr, false, false},
    };
    for (const auto& c : cases) {
        QJsonObject object = good();
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it) {
            if (it->isNull()) {
                object.remove(it.key());
            } else {
                object[it.key()] = *it;
            }
        }
        const auto manifest = AppUpdateService::parseManifest(json(object), base);
        ASSERT_TRUE(manifest) << c.name;
        if (c.download != nullptr) {
            EXPECT_EQ(manifest->downloadURL.toString(), QString::fromUtf8(c.download)) << c.name;
        }
        EXPECT_EQ(manifest->fullDownloadURL.has_value(), c.hasFull) << c.name;
        EXPECT_EQ(manifest->expectedSHA256.has_value(), c.hasDigest) << c.name;
        EXPECT_EQ(manifest->releaseNotes, QString()) << c.name;
    }
}

TEST(ParseManifest, RejectsWhatIsNoManifest) {
    struct Case {
        const char* name;
        QByteArray body;
    };
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject object = good();
        if (value.isUndefined()) {
            object.remove(QLatin1String(key));
        } else {
            object[QLatin1String(key)] = value;
        }
        return json(object);
    };
    const Case cases[] = {
        {"garbage", "<html>502 Bad Gateway</html>"},
        {"array", "[1, 2]"},
        {"empty", ""},
        {"ok false", with("ok", false)},
        {"ok missing", with("ok", QJsonValue(QJsonValue::Undefined))},
        {"ok as text", with("ok", "true")},
        {"version missing", with("latest_version", QJsonValue(QJsonValue::Undefined))},
        {"version unparseable", with("latest_version", "1.x")},
        {"version a number", with("latest_version", 2)},
        {"download_url empty", with("download_url", "")},
        {"download_url blank", with("download_url", "  \n")},
        {"download_url broken", with("download_url", "https://")},
        // What the views show is bounded before it reaches them: a version
        // of a megabyte laid out in the tray and the panel took 29 s.
        {"version of a megabyte",
         with("latest_version", "1.0." + QString(1024 * 1024, QLatin1Char('9')))},
        {"pre-release of a megabyte",
         with("latest_version", "2.0.0-" + QString(1024 * 1024, QLatin1Char('b')))},
        {"version longer than 64", with("latest_version", "1." + QString(63, QLatin1Char('0')))},
        {"line break inside", with("latest_version", "2.0.0-beta\n2")},
        {"blank inside", with("latest_version", "2.0.0-beta 2")},
        {"control character", with("latest_version", QStringLiteral("2.0.0-beta\u202E2"))},
    };
    for (const auto& c : cases) {
        const auto manifest = AppUpdateService::parseManifest(c.body, base);
        ASSERT_FALSE(manifest) << c.name;
        EXPECT_EQ(manifest.error(), UpdateError::invalidManifest()) << c.name;
    }
    EXPECT_EQ(UpdateError::invalidManifest().description(),
              QStringLiteral("服务端返回的版本配置信息格式无效。"));
}

TEST(ParseManifest, BoundsTheVersionAndTheNotesBeforeTheViews) {
    QJsonObject object = good();
    object[QLatin1String("latest_version")] = QStringLiteral("  v2.10.0-rc.1+build.7  ");
    object[QLatin1String("release_notes")] = QString(3 * 1024 * 1024, QChar(0x6587));
    const auto manifest = AppUpdateService::parseManifest(json(object), base);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version.description(), QStringLiteral("2.10.0-rc.1"));
    EXPECT_EQ(manifest->releaseNotes.size(), AppUpdateService::maxReleaseNotesLength + 1);
    EXPECT_TRUE(manifest->releaseNotes.endsWith(QChar(0x2026)));

    // 64 characters are still a version.
    object[QLatin1String("latest_version")] = "1." + QString(62, QLatin1Char('0'));
    EXPECT_TRUE(AppUpdateService::parseManifest(json(object), base));
}
