#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"
#include "support/ServedReply.h"
#include "update/AppUpdateService.h"
#include "update/StandIns.h"
#include "update/UpdateTempFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype block = URLSessionUpdateTransport::writeBlockBytes;

std::string bytes(qsizetype size, char seed = 'q') {
    std::string data(size_t(size), '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char(seed + i % 251);
    }
    return data;
}

QString sha256(const std::string& data) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(data.data(), qsizetype(data.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

class UpdateDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        loop.server.Get("/image", [this](const httplib::Request&, httplib::Response& res) {
            reply.answer(res, "application/octet-stream");
        });
        // Chunked: no length announced.
        loop.server.Get("/unsized", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [this](size_t, httplib::DataSink& sink) {
                                                 const std::string copy = reply.body();
                                                 sink.write(copy.data(), copy.size());
                                                 sink.done();
                                                 return true;
                                             });
        });
        loop.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            HostileReplies::endless(res, bytes(65536));
        });
        // Sends one block, then trickles until the test ends.
        loop.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            HostileReplies::trickle(res,
                                    {.announced = size_t(10 * block), .first = bytes(block + 1)},
                                    [this] { return !released; });
        });
        ASSERT_TRUE(loop.start());
    }
    void TearDown() override {
        released = true;
        loop.stop();
    }

    void serve(int status, std::string body) { reply.set(status, std::move(body)); }

    AppReleaseManifest manifest(const QString& path, std::optional<QString> digest = {},
                                const char* version = "1.4.2") const {
        AppReleaseManifest m;
        m.version = *SemanticVersion::parse(QString::fromUtf8(version));
        m.downloadURL = loop.url(path);
        m.expectedSHA256 = std::move(digest);
        return m;
    }

    // Downloads into `folder`, collecting the progress reports that reach the
    // main thread.
    std::expected<QString, UpdateError> download(const AppReleaseManifest& m,
                                                 std::vector<double>* reports = nullptr,
                                                 std::stop_token stop = {}) {
        QObject receiver;
        std::vector<double> seen;
        const auto got =
            AppUpdateService(loop.url())
                .download(m, folder.path(),
                          UpdateProgress(&receiver, [&seen](double f) { seen.push_back(f); }),
                          stop);
        QCoreApplication::sendPostedEvents();
        if (reports != nullptr) {
            *reports = seen;
        }
        return got;
    }

    QStringList folderEntries() const {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString finalPath() const { return folder.filePath(QStringLiteral("Quillmere-1.4.2.dmg")); }

    std::string readFinal() const {
        QFile file(finalPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QTemporaryDir folder;
    ServedReply reply;
    LoopbackServer loop;
    std::atomic<bool> released{false};
};

} // namespace

TEST_F(UpdateDownloadTest, ReportsProgressPerBlockAndFinishesAtOne) {
    struct Case {
        const char* name;
        const char* path;
        qsizetype size;
        std::vector<double> reports; // empty: check the shape only
    };
    const Case cases[] = {
        {"shorter than a block", "/image", block - 1, {1.0}},
        {"exactly one block", "/image", block, {0.99, 1.0}},
        {"empty body", "/image", 0, {1.0}},
        {"no length announced", "/unsized", 2 * block + 7, {1.0}},
        {"several blocks", "/image", 3 * block + 100, {}},
    };
    for (const auto& c : cases) {
        const std::string data = bytes(c.size);
        serve(200, data);
        std::vector<double> reports;
        const auto got = download(manifest(QString::fromUtf8(c.path)), &reports);
        ASSERT_TRUE(got) << c.name << ": " << got.error().description().toStdString();
        EXPECT_EQ(*got, finalPath()) << c.name;
        EXPECT_EQ(readFinal(), data) << c.name;
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Quillmere-1.4.2.dmg")}) << c.name;
        if (!c.reports.empty()) {
            EXPECT_EQ(reports, c.reports) << c.name;
            continue;
        }
        ASSERT_GE(reports.size(), 3u) << c.name;
        EXPECT_EQ(reports.back(), 1.0);
        for (size_t i = 0; i + 1 < reports.size(); ++i) {
            EXPECT_GT(reports[i], 0.0);
            EXPECT_LE(reports[i], 0.99);
            EXPECT_LT(reports[i], reports[i + 1]);
        }
    }
}

TEST_F(UpdateDownloadTest, ChecksTheDigestAndLeavesNothingOnMismatch) {
    const std::string data = bytes(block + 5);
    serve(200, data);

    // The digest is compared without regard to case.
    auto got = download(manifest(QStringLiteral("/image"), sha256(data).toUpper()));
    ASSERT_TRUE(got) << got.error().description().toStdString();
    EXPECT_EQ(readFinal(), data);
    ASSERT_TRUE(QFile::remove(*got));

    const QString wrong(64, QLatin1Char('0'));
    got = download(manifest(QStringLiteral("/image"), wrong));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), UpdateError::checksumMismatch(wrong, sha256(data)));
    EXPECT_EQ(
        got.error().description(),
        QStringLiteral("下载的安装包完整性哈希（SHA256）校验未通过，已自动清理该文件以保障安全。"));
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(UpdateDownloadTest, FailsOnErrorStatusAndDeadServerLeavingNothing) {
    serve(500, "boom");
    auto got = download(manifest(QStringLiteral("/image")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), UpdateError::httpStatus(500));
    EXPECT_EQ(folderEntries(), QStringList());

    serve(404, "");
    got = download(manifest(QStringLiteral("/image")));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), UpdateError::httpStatus(404));

    AppReleaseManifest dead = manifest({});
    dead.downloadURL =
        QUrl(QStringLiteral("http://127.0.0.1:%1/image").arg(LoopbackServer::unusedPort()));
    got = download(dead);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, UpdateError::Kind::ServerUnreachable);
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(UpdateDownloadTest, RefusesABodyPastTheAnnouncedSizeLeavingNothing) {
    const std::string data = bytes(3 * block + 11);
    const auto sized = [&](const QString& path, std::int64_t size) {
        AppReleaseManifest m = manifest(path);
        m.expectedSize = size;
        return m;
    };
    struct Case {
        const char* name;
        AppReleaseManifest manifest;
        bool refused;
    };
    const std::int64_t length = std::int64_t(data.size());
    const Case cases[] = {
        {"exactly the announced size", sized(QStringLiteral("/image"), length), false},
        {"no size announced", manifest(QStringLiteral("/image")), false},
        // Refused from the length the server announces, before any write.
        {"server announces more", sized(QStringLiteral("/image"), length - 1), true},
        // Refused while arriving, once the body passes the size.
        {"unannounced length runs past", sized(QStringLiteral("/unsized"), block), true},
        {"endless body", sized(QStringLiteral("/endless"), 4 * block), true},
    };
    for (const auto& c : cases) {
        serve(200, data);
        const auto got = download(c.manifest);
        if (!c.refused) {
            ASSERT_TRUE(got) << c.name << ": " << got.error().description().toStdString();
            EXPECT_EQ(readFinal(), data) << c.name;
            ASSERT_TRUE(QFile::remove(*got));
            continue;
        }
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().kind, UpdateError::Kind::DownloadTooLarge) << c.name;
        EXPECT_EQ(folderEntries(), QStringList()) << c.name;
    }
    const auto got = download(sized(QStringLiteral("/unsized"), 1000));
    ASSERT_FALSE(got);
    EXPECT_EQ(
        got.error().description(),
        QStringLiteral("下载的安装包超过了预期大小（1000 字节），已自动清理该文件，请稍后再试。"));
}

// Records the limit it is handed instead of downloading.
class LimitRecorder final : public AppUpdateTransport {
public:
    mutable std::int64_t limit = -1;
    std::expected<QByteArray, UpdateError> fetchData(const QUrl&, std::stop_token) const override {
        return QByteArray();
    }
    std::expected<void, UpdateError> downloadFile(const QUrl&, const QString&,
                                                  std::int64_t maxBytes, const UpdateProgress&,
                                                  std::stop_token) const override {
        limit = maxBytes;
        return std::unexpected(UpdateError::cancelled());
    }
};

TEST_F(UpdateDownloadTest, TheLimitIsTheAnnouncedSizeNeverAboveTheCeiling) {
    const std::int64_t ceiling = AppUpdateService::maxDownloadBytes;
    const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
        {std::nullopt, ceiling},
        {5000, 5000},
        {ceiling + 1, ceiling},
    };
    for (const auto& [announced, expected] : cases) {
        const auto recorder = std::make_shared<LimitRecorder>();
        AppReleaseManifest m = manifest(QStringLiteral("/image"));
        m.expectedSize = announced;
        EXPECT_FALSE(AppUpdateService(loop.url(), recorder).download(m, folder.path(), {}));
        EXPECT_EQ(recorder->limit, expected);
    }
}

TEST_F(UpdateDownloadTest, CancellingMidStreamRemovesThePartFile) {
    std::stop_source stop;
    // Once the first block is on the disk: its report is made with its write.
    std::jthread canceller([&](std::stop_token gaveUp) {
        const auto written = [&] {
            const QFileInfoList files =
                QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden);
            return std::any_of(files.begin(), files.end(),
                               [](const QFileInfo& file) { return file.size() >= block; });
        };
        while (!written() && !gaveUp.stop_requested()) {
            std::this_thread::sleep_for(5ms);
        }
        stop.request_stop();
    });
    std::vector<double> reports;
    const auto got = download(manifest(QStringLiteral("/slow")), &reports, stop.get_token());
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().isCancellation());
    EXPECT_EQ(folderEntries(), QStringList());
    // One block reached the disk before the stop; the end was never reported.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_LT(reports.front(), 1.0);
}

TEST_F(UpdateDownloadTest, ATricklingServerIsGivenUpAfterTheTotalLimitLeavingNothing) {
    auto transport = std::make_shared<URLSessionUpdateTransport>();
    transport->downloadTotalLimit = 1500ms;
    // Ends the wait for a download that has no limit of its own.
    std::stop_source guard;
    std::jthread stopper([&guard](std::stop_token done) {
        for (int i = 0; i < 200 && !done.stop_requested(); ++i) {
            std::this_thread::sleep_for(50ms);
        }
        guard.request_stop();
    });
    const auto began = std::chrono::steady_clock::now();
    const auto got =
        AppUpdateService(loop.url(), transport)
            .download(manifest(QStringLiteral("/slow")), folder.path(), {}, guard.get_token());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, UpdateError::Kind::ServerUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
    EXPECT_EQ(folderEntries(), QStringList());
}

TEST_F(UpdateDownloadTest, ASecondDownloadReplacesTheFirst) {
    serve(200, "first image");
    ASSERT_TRUE(download(manifest(QStringLiteral("/image"))));
    serve(200, "second image");
    ASSERT_TRUE(download(manifest(QStringLiteral("/image"))));
    EXPECT_EQ(readFinal(), "second image");
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Quillmere-1.4.2.dmg")});
}

TEST_F(UpdateDownloadTest, AVersionFromTheServerCannotLeadOutOfTheFolder) {
    serve(200, "image");
    const auto got = download(manifest(QStringLiteral("/image"), {}, "1.0-x/../../escape"));
    ASSERT_TRUE(got) << got.error().description().toStdString();
    EXPECT_EQ(QFileInfo(*got).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("Quillmere-1.0-x_.._.._escape.dmg")});
}

TEST_F(UpdateDownloadTest, DefaultsToAPrivateFolderAndDropsReportsForAGoneReceiver) {
    serve(200, bytes(block));
    std::vector<double> seen;
    auto receiver = std::make_unique<QObject>();
    const auto got =
        AppUpdateService(loop.url())
            .download(manifest(QStringLiteral("/image")), QString(),
                      UpdateProgress(receiver.get(), [&seen](double f) { seen.push_back(f); }));
    receiver.reset();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(got) << got.error().description().toStdString();
    EXPECT_TRUE(seen.empty());

    const QFileInfo image(*got);
    const auto temp = UpdateTempFolder::path();
    ASSERT_TRUE(temp);
    EXPECT_EQ(image.absolutePath(), *temp + QStringLiteral("/QuillmereUpdates"));
    EXPECT_EQ(StandIns::modeOf(*temp), 0700);
    EXPECT_EQ(StandIns::modeOf(image.absolutePath()), 0700);
}
