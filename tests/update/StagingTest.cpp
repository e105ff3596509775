#include "update/AppSelfInstaller.h"
#include "update/StandIns.h"
#include "update/UpdateTempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using AppSelfInstaller::StageOptions;

const QByteArray ownId = "com.oskel.quillmere";

class StagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        tools.hdiutil = scratch.filePath("bin/hdiutil");
        tools.ditto = scratch.filePath("bin/ditto");
        tools.codesign = scratch.filePath("bin/codesign");
        ASSERT_TRUE(StandIns::writeExecutable(tools.hdiutil, StandIns::hdiutil(hdiutilLog())));
        ASSERT_TRUE(StandIns::writeExecutable(tools.ditto, StandIns::ditto()));
        ASSERT_TRUE(StandIns::writeExecutable(tools.codesign, StandIns::codesign()));
        const auto temp = UpdateTempFolder::path();
        ASSERT_TRUE(temp);
        tempFolder = *temp;
    }

    QString hdiutilLog() const { return scratch.filePath("hdiutil.log"); }

    // A fresh folder standing in for a disk image.
    QString image(const QString& name) {
        const QString path = scratch.filePath("images/" + name);
        QDir().mkpath(path);
        return path;
    }

    std::expected<AppSelfInstaller::StagedUpdateBundle, UpdateError>
    stage(const QString& imagePath, const char* expected = "1.4.2",
          const QString& runningBundle = {}) {
        QFile::remove(hdiutilLog());
        const auto version =
            expected ? SemanticVersion::parse(QString::fromUtf8(expected)) : std::nullopt;
        return AppSelfInstaller::stage(imagePath, QString::fromUtf8(ownId), version,
                                       StageOptions{tools, runningBundle});
    }

    QStringList hdiutilCalls() const {
        QFile file(hdiutilLog());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList verbs;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                verbs << QString::fromUtf8(line.left(line.indexOf(' ')));
            }
        }
        return verbs;
    }

    QStringList workFolders() const {
        return QDir(tempFolder)
            .entryList({QStringLiteral("qm-stage-*")}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir scratch;
    AppSelfInstaller::Tools tools;
    QString tempFolder;
};

} // namespace

TEST_F(StagingTest, EveryFailureNamesItsStepAndLeavesNothingBehind) {
    struct Case {
        const char* name;
        std::function<void(const QString& image)> build;
        QString text;
        QStringList hdiutil; // the calls made, in order
        const char* expected = "1.4.2";
    };
    const QString versionText =
        QStringLiteral("，低于服务端发布的 v1.4.2（请检查后台 DMG 下载链接是否仍指向旧包）");
    const auto bundle = [](const QByteArray& plist, const char* extraFile = nullptr) {
        return [plist, extraFile](const QString& image) {
            ASSERT_TRUE(StandIns::makeBundle(image + "/Quillmere.app", plist));
            if (extraFile != nullptr) {
                ASSERT_TRUE(StandIns::writeFile(image + "/Quillmere.app/" + extraFile, "x"));
            }
        };
    };
    const QStringList mountedAndDetached = {"attach", "detach"};
    const Case cases[] = {
        {"mount fails",
         [](const QString& image) { StandIns::writeFile(image + "/FAIL_ATTACH", "x"); },
         QStringLiteral("挂载 DMG 镜像失败（hdiutil: attach failed - image not recognized）"),
         {"attach"}},
        {"mount fails without output",
         [](const QString& image) { StandIns::writeFile(image + "/FAIL_SILENT", "x"); },
         QStringLiteral("挂载 DMG 镜像失败（退出码 3）"),
         {"attach"}},
        {"no application",
         [](const QString& image) {
             QDir().mkpath(image + "/Applications");
             StandIns::writeFile(image + "/README.txt", "x");
         },
         QStringLiteral("DMG 镜像中未找到应用程序包"), mountedAndDetached},
        {"copy fails", bundle(StandIns::infoPlist(ownId, "1.4.2"), "FAIL_COPY"),
         QStringLiteral("提取应用程序包失败（ditto: %1/Contents/MacOS: Permission denied）"),
         mountedAndDetached},
        {"no Info.plist", bundle(QByteArray()), QStringLiteral("应用包缺少有效的 Info.plist"),
         mountedAndDetached},
        {"Info.plist not a dictionary",
         bundle("<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>"),
         QStringLiteral("应用包缺少有效的 Info.plist"), mountedAndDetached},
        {"Info.plist in binary form", bundle("bplist00\x01\x02"),
         QStringLiteral("应用包缺少有效的 Info.plist"), mountedAndDetached},
        {"identifier not a text",
         bundle("<plist><dict><key>CFBundleIdentifier</key><integer>3</integer></dict></plist>"),
         QStringLiteral("应用包缺少有效的 Info.plist"), mountedAndDetached},
        {"other identifier", bundle(StandIns::infoPlist("com.example.other", "1.4.2")),
         QStringLiteral("应用标识符不匹配（com.example.other）"), mountedAndDetached},
        {"no version", bundle(StandIns::infoPlist(ownId, QByteArray())),
         QStringLiteral("下载的 DMG 内实际版本为 v0.0.0") + versionText, mountedAndDetached},
        {"older version", bundle(StandIns::infoPlist(ownId, "1.4.1")),
         QStringLiteral("下载的 DMG 内实际版本为 v1.4.1") + versionText, mountedAndDetached},
        {"unreadable version", bundle(StandIns::infoPlist(ownId, "banana")),
         QStringLiteral("下载的 DMG 内实际版本为 vbanana") + versionText, mountedAndDetached},
        {"broken signature",
         bundle(StandIns::infoPlist(ownId, "1.4.2"), "Contents/BROKEN_SIGNATURE"),
         QStringLiteral("新版本代码签名完整性校验未通过（%1: a sealed resource is missing or "
                        "invalid）"),
         mountedAndDetached},
    };
    for (const auto& c : cases) {
        const QString img = image(QString::fromUtf8(c.name));
        c.build(img);
        const auto staged = stage(img, c.expected);
        ASSERT_FALSE(staged) << c.name;
        EXPECT_EQ(staged.error().kind, UpdateError::Kind::InstallVerificationFailed) << c.name;
        if (c.text.contains(QLatin1String("%1"))) {
            // The message carries the staged copy's path inside the removed work folder.
            EXPECT_TRUE(staged.error().text.startsWith(c.text.section(QLatin1String("%1"), 0, 0)))
                << c.name << ": " << staged.error().text.toStdString();
            EXPECT_TRUE(staged.error().text.endsWith(c.text.section(QLatin1String("%1"), 1)))
                << c.name << ": " << staged.error().text.toStdString();
        } else {
            EXPECT_EQ(staged.error().text, c.text) << c.name;
        }
        EXPECT_EQ(hdiutilCalls(), c.hdiutil) << c.name;
        EXPECT_EQ(workFolders(), QStringList()) << c.name;
    }
}

TEST_F(StagingTest, WithTheSystemsOwnToolsMissingNothingIsStaged) {
    const QString img = image("good");
    ASSERT_TRUE(StandIns::makeBundle(img + "/Quillmere.app", StandIns::infoPlist(ownId, "1.4.2")));
    const auto staged =
        AppSelfInstaller::stage(img, QString::fromUtf8(ownId), SemanticVersion::parse("1.4.2"));
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().kind, UpdateError::Kind::InstallVerificationFailed);
    EXPECT_TRUE(staged.error().text.startsWith(QStringLiteral("挂载 DMG 镜像失败：")))
        << staged.error().text.toStdString();
    EXPECT_EQ(workFolders(), QStringList());
}

TEST_F(StagingTest, StagesTheRightBundleUnderItsOwnNameAndKeepsTheWorkFolder) {
    struct Case {
        const char* name;
        QStringList bundles; // created in this order; only `chosen` has our identity
        const char* chosen;
        const char* version;
        const char* expected;
    };
    const Case cases[] = {
        {"own name wins", {"Quillmere.app", "Another.app"}, "Quillmere.app", "1.4.2", "1.4.2"},
        // Directory order is not alphabetical on every file system; the
        // listing is sorted before the first bundle is taken.
        {"first by name",
         {"Zeta.app", "Kilo.app", "Echo.app", "Acorn.APP", "Yankee.app", "Mike.app", "Bravo.app"},
         "Acorn.APP",
         "1.5",
         "1.4.2"},
        {"no expected version", {"Quillmere.app"}, "Quillmere.app", "0.0.1", nullptr},
    };
    for (const auto& c : cases) {
        const QString img = image(QString::fromUtf8(c.name));
        for (const QString& name : c.bundles) {
            const QByteArray id = name == QLatin1String(c.chosen) ? ownId : "com.example.other";
            ASSERT_TRUE(StandIns::makeBundle(img + "/" + name, StandIns::infoPlist(id, c.version)));
        }
        const auto staged = stage(img, c.expected);
        ASSERT_TRUE(staged) << c.name << ": " << staged.error().text.toStdString();
        EXPECT_EQ(staged->stagedAppURL, staged->workDirectory + "/staged/Quillmere.app");
        EXPECT_TRUE(QFileInfo(staged->workDirectory).fileName().startsWith("qm-stage-"));
        EXPECT_EQ(QFileInfo(staged->workDirectory).absolutePath(), tempFolder);
        EXPECT_EQ(StandIns::modeOf(staged->workDirectory), 0700);
        QFile marker(staged->stagedAppURL + "/Contents/MacOS/Quillmere");
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(marker.readAll(), QByteArray(c.chosen)) << c.name;
        EXPECT_EQ(hdiutilCalls(), (QStringList{"attach", "detach"})) << c.name;
        EXPECT_EQ(workFolders().size(), 1) << c.name;
        QDir(staged->workDirectory).removeRecursively();
    }
}

TEST_F(StagingTest, ASignedProgramOnlyAcceptsItsOwnTeam) {
    const QString running = scratch.filePath("installed/Quillmere.app");
    ASSERT_TRUE(StandIns::makeBundle(running, StandIns::infoPlist(ownId, "1.4.1")));
    struct Case {
        const char* name;
        const char* runningTeam; // nullptr: unsigned
        const char* stagedTeam;
        bool passes;
    };
    const Case cases[] = {
        {"same team", "TEAM123456", "TEAM123456", true},
        {"other team", "TEAM123456", "OTHER65432", false},
        {"unsigned update", "TEAM123456", nullptr, false},
        {"unsigned program", nullptr, "OTHER65432", true},
        {"both unsigned", nullptr, nullptr, true},
    };
    for (const auto& c : cases) {
        QFile::remove(running + "/Contents/TEAM");
        if (c.runningTeam != nullptr) {
            ASSERT_TRUE(StandIns::writeFile(running + "/Contents/TEAM", c.runningTeam));
        }
        const QString img = image(QString::fromUtf8(c.name));
        ASSERT_TRUE(
            StandIns::makeBundle(img + "/Quillmere.app", StandIns::infoPlist(ownId, "1.4.2")));
        if (c.stagedTeam != nullptr) {
            ASSERT_TRUE(StandIns::writeFile(img + "/Quillmere.app/Contents/TEAM", c.stagedTeam));
        }
        const auto staged = stage(img, "1.4.2", running);
        EXPECT_EQ(staged.has_value(), c.passes) << c.name;
        if (staged) {
            QDir(staged->workDirectory).removeRecursively();
        } else {
            EXPECT_EQ(staged.error().text, QStringLiteral("开发者签名团队不一致")) << c.name;
        }
        EXPECT_EQ(workFolders(), QStringList()) << c.name;
    }
}

TEST(SelfInstaller, RunCommandReportsOutputStatusAndStartFailures) {
    struct Case {
        const char* script;
        bool ok;
        QString text;
    };
    const Case cases[] = {
        {"echo '  out  '; echo err >&2", true, "out  \n\nerr"},
        {"printf 'a\\nb\\n'; printf 'last words\\n\\n  \\n' >&2; exit 2", false,
         "标签（last words）"},
        {"printf 'only stdout\\n'; exit 4", false, "标签（only stdout）"},
        {"exit 5", false, "标签（退出码 5）"},
        {"printf '\\377\\376'; exit 6", false, "标签（退出码 6）"},
        {"kill -KILL $$", false, "标签（退出码 9）"}, // killed by a signal
    };
    for (const auto& c : cases) {
        const auto got = AppSelfInstaller::runCommand("/bin/sh", {"-c", c.script}, "标签");
        ASSERT_EQ(got.has_value(), c.ok) << c.script;
        EXPECT_EQ(c.ok ? *got : got.error().text, c.text) << c.script;
    }
    const auto missing = AppSelfInstaller::runCommand("/nonexistent/tool", {}, "标签");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().text.startsWith("标签："));
    EXPECT_GT(missing.error().text.size(), 3);
    EXPECT_EQ(missing.error().description(),
              "更新包校验或解包失败（" + missing.error().text +
                  "），未对当前版本做任何更改，您也可尝试「浏览器下载」。");
}

TEST(SelfInstaller, TeamIdentifierComesFromTheSigningToolForBundlesOnly) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    AppSelfInstaller::Tools tools;
    tools.codesign = scratch.filePath("codesign");
    struct Case {
        const char* name;
        const char* path;
        QByteArray tool;
        std::optional<QString> team;
    };
    const Case cases[] = {
        {"team", "/x/Quillmere.app", "echo 'Identifier=x\nTeamIdentifier= ABCDE12345 ' >&2",
         "ABCDE12345"},
        {"upper-case extension", "/x/Q.APP", "echo TeamIdentifier=T1 >&2", "T1"},
        {"not set, then a real one", "/x/Q.app",
         "echo TeamIdentifier=not set; echo TeamIdentifier=T2", "T2"},
        {"unsigned", "/x/Q.app", "echo 'TeamIdentifier=not set' >&2", std::nullopt},
        {"no such line", "/x/Q.app", "echo 'Identifier=x' >&2", std::nullopt},
        {"tool fails", "/x/Q.app", "echo 'TeamIdentifier=T3'; exit 1", std::nullopt},
        {"not a bundle", "/x/quillmere", "echo TeamIdentifier=T4", std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(StandIns::writeExecutable(tools.codesign, c.tool));
        EXPECT_EQ(AppSelfInstaller::teamIdentifier(QString::fromUtf8(c.path), tools), c.team)
            << c.name;
    }
}

TEST(SelfInstaller, InstallTargetIsTheRunningBundleUnlessItCannotBe) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/ann/Apps/Quillmere.app", "/Users/ann/Apps/Quillmere.app"},
        {"/Users/ann/Apps/../Apps/./Quillmere.APP/", "/Users/ann/Apps/Quillmere.APP"},
        {"/Volumes/Quillmere/Quillmere.app", "/Applications/Quillmere.app"},
        {"/private/var/folders/x/AppTranslocation/ABC/d/Quillmere.app",
         "/Applications/Quillmere.app"},
        {"/usr/local/bin/quillmere", "/Applications/Quillmere.app"},
        {"/opt/.app", "/Applications/Quillmere.app"},
    };
    for (const auto& [running, target] : cases) {
        EXPECT_EQ(AppSelfInstaller::installTargetURL(QString::fromUtf8(running)),
                  QString::fromUtf8(target))
            << running;
    }
}

TEST(SelfInstaller, TheRunningBundleIsTheNearestAppFolderAboveTheExecutable) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Users/ann/Apps/Quillmere.app/Contents/MacOS/Quillmere", "/Users/ann/Apps/Quillmere.app"},
        {"/a/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/x",
         "/a/Outer.app/Contents/Helpers/Inner.app"},
        {"/usr/local/bin/quillmere", "/usr/local/bin/quillmere"},
    };
    for (const auto& [executable, bundle] : cases) {
        EXPECT_EQ(AppSelfInstaller::owningBundle(QString::fromUtf8(executable)),
                  QString::fromUtf8(bundle))
            << executable;
    }
}
