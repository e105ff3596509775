// The offline model download against loopback mirrors that serve, refuse,
// corrupt, drop and dawdle, with small files whose sizes and digests the
// test passes in.
#include "audio/LocalASRModelManager.h"
#include "audio/ModelFileDownload.h"
#include "data/DataFolder.h"
#include "data/Preferences.h"
#include "data/ServiceBaseURL.h"
#include "support/HostileReplies.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>

#include <sys/stat.h>

using namespace std::chrono_literals;
using LocalASRModelManager::DownloadError;
using LocalASRModelManager::ModelFile;

namespace {

// What a mirror does with one file. serve() looks it up by mirror and file name on each request,
// and a pair with no entry is served normally.
enum class Behaviour { Serve, NotFound, ServerError, Corrupt, DropHalfway, Slow, Endless };

// Builds a test file of the given size from a 32-bit generator whose unsigned arithmetic wraps by
// definition. The same size and seed give the same bytes on each run, so the digests computed from
// them hold as well.
QByteArray patterned(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t x = std::uint32_t(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = char(x >> 24);
    }
    return bytes;
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One loopback server plays both mirrors, told apart by the first part of the path, "a" or "b".
// Requests are answered on the server's threads while the test waits in download(), so the lock
// guards behaviours and requests. The file contents are filled in before the server starts and are
// only read after that.
class ModelDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its folder or its server.
        ASSERT_TRUE(dir.isValid());
        // Neither of these two folders is created here, so a download has to make them itself.
        target = dir.filePath(QStringLiteral("models/sensevoice"));
        content["tokens.txt"] = patterned(4000, 1);
        content["model.int8.onnx"] = patterned(300000, 2);
        // The sizes repeat those given to patterned() above and have to change with them. The
        // order counts too: the tests expect the tokens to be requested before the model.
        files = {
            {.name = "tokens.txt", .size = 4000, .sha256 = sha256(content["tokens.txt"])},
            {.name = "model.int8.onnx",
             .size = 300000,
             .sha256 = sha256(content["model.int8.onnx"])},
        };
        // The first capture is the mirror and the second the file name. The route is in place
        // before start(), so no request can arrive ahead of it.
        mirrors.server.Get(R"(/(a|b)/(.+))", [this](const httplib::Request& req,
                                                    httplib::Response& res) { serve(req, res); });
        ASSERT_TRUE(mirrors.start());
    }

    // Ends a Slow or DropHalfway body that is still being sent at its next piece, so it need not
    // run to its full length when the test is over.
    void TearDown() override { released = true; }

    void serve(const httplib::Request& req, httplib::Response& res) {
        // The key has the form "a/tokens.txt", the same spelling that setBehaviour() takes and
        // requested() returns.
        const std::string key = req.matches[1].str() + "/" + req.matches[2].str();
        Behaviour behaviour = Behaviour::Serve;
        {
            // The lock covers only the record and the lookup. Held while a slow body is sent, it
            // would block setBehaviour() and requested() in the test.
            std::scoped_lock guard(lock);
            requests.push_back(key);
            if (auto it = behaviours.find(key); it != behaviours.end()) {
                behaviour = it->second;
            }
        }
        // find() rather than operator[], which would insert unknown names into a map that several
        // server threads may be reading. An unknown file gets a 404 whatever its behaviour, and
        // its request has been recorded by then.
        const auto found = content.find(req.matches[2].str());
        if (found == content.end() || behaviour == Behaviour::NotFound) {
            res.status = 404;
            return;
        }
        const QByteArray body = found->second;
        switch (behaviour) {
        case Behaviour::Endless:
            HostileReplies::endless(res, body.first(8192).toStdString());
            return;
        case Behaviour::ServerError:
            res.status = 500;
            res.set_content("broken", "text/plain");
            return;
        case Behaviour::Corrupt: {
            QByteArray spoiled = body;
            // XOR with a value other than zero is sure to change the byte, while the length stays
            // the same. Only the digest can tell this body from the right one.
            spoiled[spoiled.size() / 2] = char(spoiled[spoiled.size() / 2] ^ 0x5a);
            res.set_content(spoiled.toStdString(), "application/octet-stream");
            return;
        }
        case Behaviour::DropHalfway:
        case Behaviour::Slow:
            // The full length is announced first, then the provider is called again and again with
            // the offset reached so far. It runs after serve() has returned, so it holds its own
            // copy of body.
            res.set_content_provider(
                std::size_t(body.size()), "application/octet-stream",
                [this, body, behaviour](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // With 300000 bytes in pieces of 8192, the first offset at or past 150000 is
                    // 155648, so the connection closes after 19 pieces. A file of 8192 bytes or
                    // fewer goes out whole in the first piece and would never be dropped, so this
                    // behaviour needs a larger one.
                    if (behaviour == Behaviour::DropHalfway &&
                        offset >= std::size_t(body.size()) / 2) {
                        return false; // the connection closes short of the length announced
                    }
                    // The model takes 37 pieces, so at least 740 ms, which leaves time for a
                    // cancel to arrive while it is under way.
                    if (behaviour == Behaviour::Slow) {
                        std::this_thread::sleep_for(20ms);
                    }
                    if (released) {
                        return false;
                    }
                    // The last piece is shorter, 5088 bytes for the model. Without the bound the
                    // write would read past the end of body.
                    const std::size_t piece = std::min<std::size_t>(8192, body.size() - offset);
                    return sink.write(body.constData() + offset, piece);
                });
            return;
        // NotFound was answered before the switch and is named here only so that each value has
        // its case.
        case Behaviour::Serve:
        case Behaviour::NotFound:
            break;
        }
        res.set_content(body.toStdString(), "application/octet-stream");
    }

    QString mirror(const char* name, const QString& host = QStringLiteral("127.0.0.1")) const {
        return mirrors.url(QStringLiteral("/") + QLatin1String(name), host).toString();
    }

    // Holds for later requests until it is set again; a reply already under way keeps the
    // behaviour it began with.
    void setBehaviour(const std::string& key, Behaviour behaviour) {
        std::scoped_lock guard(lock);
        behaviours[key] = behaviour;
    }

    std::vector<std::string> requested() {
        std::scoped_lock guard(lock);
        return requests;
    }

    // Runs one download into target and records each progress report before passing it to extra.
    // Without a stop source the token is an empty one that can never ask for a stop. The reports
    // have no lock, so tests read them only after this returns.
    std::expected<void, DownloadError> download(const QStringList& mirrorList,
                                                std::stop_source* stop = nullptr,
                                                LocalASRModelManager::Progress extra = {}) {
        LocalASRModelManager::DownloadRequest request{
            .targetDirectory = target,
            .mirrors = mirrorList,
            .onProgress =
                [this, extra](const QString& text, double fraction) {
                    reports.emplace_back(text, fraction);
                    // Calling an empty std::function throws, and extra is empty in the tests that
                    // pass none.
                    if (extra) {
                        extra(text, fraction);
                    }
                },
            .files = files,
        };
        return LocalASRModelManager::ensureModelDownloaded(
            request, stop != nullptr ? stop->get_token() : std::stop_token{});
    }

    // The reports other than byte progress.
    std::vector<std::pair<QString, double>> milestones() const {
        std::vector<std::pair<QString, double>> out;
        for (const auto& report : reports) {
            // Byte progress is known by the opening words of its text alone, so a new wording in
            // the downloader has to be followed here and in the tests that look for it.
            if (!report.first.startsWith(QStringLiteral("正在下载"))) {
                out.push_back(report);
            }
        }
        return out;
    }

    // Hidden is needed because a listing leaves out names that begin with a dot unless asked for
    // them. A missing folder gives an empty list.
    QStringList leftovers() const {
        return QDir(target).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    }

    // A file that is missing or can't be opened gives empty bytes, which never equal the test
    // contents, as those are not empty.
    QByteArray stored(const char* name) const {
        QFile file(QDir(target).filePath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString target;
    std::map<std::string, QByteArray> content;
    std::vector<ModelFile> files;
    LoopbackServer mirrors;
    std::mutex lock;
    std::map<std::string, Behaviour> behaviours;
    std::vector<std::string> requests;
    std::atomic<bool> released = false;
    std::vector<std::pair<QString, double>> reports;
};

TEST_F(ModelDownloadTest, FallsBackToTheNextMirrorAndReportsEachStepInOrder) {
    // Only the tokens fail on mirror a; it would serve the model if asked.
    setBehaviour("a/tokens.txt", Behaviour::NotFound);
    auto result =
        download({mirror("a", QStringLiteral("localhost")) + QStringLiteral("/ "), mirror("b")});
    ASSERT_TRUE(result) << result.error().description().toStdString();

    EXPECT_EQ(stored("tokens.txt"), content["tokens.txt"]);
    EXPECT_EQ(stored("model.int8.onnx"), content["model.int8.onnx"]);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // The model is asked of b straight away: after the switch the download stays with the mirror
    // that worked. The paths also show that the slash and space after the first mirror's address
    // were trimmed, or the key would hold a double slash.
    EXPECT_EQ(requested(),
              (std::vector<std::string>{"a/tokens.txt", "b/tokens.txt", "b/model.int8.onnx"}));

    // The fraction falls from 0.02 back to 0.01 when the next mirror is tried, so progress is not
    // bound to rise throughout.
    const std::vector<std::pair<QString, double>> expected{
        {"正在连接高速源（localhost）获取词表…", 0.01},
        {"源 localhost 连接异常，正在自动切换备用镜像源…", 0.02},
        {"正在连接高速源（127.0.0.1）获取词表…", 0.01},
        {"正在校验 tokens.txt 数字指纹（SHA-256）…", 0.99},
        {"正在校验 model.int8.onnx 数字指纹（SHA-256）…", 0.99},
        {"本地离线语音引擎校验通过，已准备就绪！", 1.0},
    };
    EXPECT_EQ(milestones(), expected);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().second, 1.0);
    // The 404 from localhost must not show up as download progress, so each of these texts names
    // the second host. The upper bound keeps byte progress below the 0.99 of the digest check.
    for (const auto& [text, fraction] : reports) {
        if (text.startsWith(QStringLiteral("正在下载"))) {
            EXPECT_TRUE(text.endsWith(QStringLiteral(" · 127.0.0.1）"))) << text.toStdString();
            EXPECT_GE(fraction, 0.01);
            EXPECT_LE(fraction, 0.985);
        }
    }
}

TEST_F(ModelDownloadTest, EveryKindOfMirrorFailureEndsInTheLastMirrorsReason) {
    struct Case {
        const char* file;
        Behaviour behaviour;
        QString reason; // empty: the HTTP client's own message
        // The tokens are fetched first, so they stay in place when only the model fails.
        bool tokensKept;
    };
    const Case cases[] = {
        {"tokens.txt", Behaviour::NotFound, "镜像源（127.0.0.1）返回异常状态码 HTTP 404。", false},
        {"model.int8.onnx", Behaviour::ServerError, "镜像源（127.0.0.1）返回异常状态码 HTTP 500。",
         true},
        {"model.int8.onnx", Behaviour::Corrupt,
         "模型文件 model.int8.onnx 完整性哈希校验未通过，已自动拦截损坏文件。", true},
        {"model.int8.onnx", Behaviour::DropHalfway, {}, true},
        // A verified file has one size: a longer body stops there.
        {"model.int8.onnx", Behaviour::Endless, "服务器返回的数据过大：超过 300000 字节", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + std::to_string(int(c.behaviour)));
        // Each round starts from an empty folder; tokens kept from the round before would pass
        // their check and never be requested.
        QDir(target).removeRecursively();
        reports.clear();
        setBehaviour(std::string("a/") + c.file, c.behaviour);
        setBehaviour(std::string("b/") + c.file, c.behaviour);

        auto result = download({mirror("a", QStringLiteral("localhost")), mirror("b")});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, DownloadError::Kind::AllMirrorsFailed);
        const QString prefix = QStringLiteral("离线语音模型下载失败（");
        const QString suffix =
            QStringLiteral("）。请检查网络连接，或临时在设置中切换为远程语音接口。");
        const QString text = result.error().description();
        // Has to hold before the reason is cut out below, since the cut relies on both lengths.
        ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(suffix)) << text.toStdString();
        const QString reason = text.mid(prefix.size(), text.size() - prefix.size() - suffix.size());
        if (c.reason.isEmpty()) {
            // The client's reason in the user's words alone; libcurl's text
            // is kept apart, to be shown on demand.
            EXPECT_EQ(reason, QStringLiteral("连接意外中断"));
            EXPECT_FALSE(result.error().detail.isEmpty());
            EXPECT_FALSE(text.contains(result.error().detail));
        } else {
            EXPECT_EQ(reason, c.reason);
            EXPECT_TRUE(result.error().detail.isEmpty()) << result.error().detail.toStdString();
        }
        EXPECT_EQ(QFile::exists(QDir(target).filePath("tokens.txt")), c.tokensKept);
        EXPECT_FALSE(QFile::exists(QDir(target).filePath("model.int8.onnx")));
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        // Behaviours outlast a round. If the 404 for the tokens stayed, later rounds would fail
        // there and never reach the model.
        setBehaviour(std::string("a/") + c.file, Behaviour::Serve);
        setBehaviour(std::string("b/") + c.file, Behaviour::Serve);
    }
}

TEST_F(ModelDownloadTest, CancellingDuringTheModelKeepsTheVerifiedTokensAndNoPartFile) {
    setBehaviour("a/model.int8.onnx", Behaviour::Slow);
    std::stop_source stop;
    auto result =
        download({mirror("a"), mirror("b")}, &stop, [&](const QString& text, double fraction) {
            // Byte progress beyond the tokens is the model arriving.
            if (text.startsWith(QStringLiteral("正在下载")) && fraction > 0.02) {
                // Later reports may ask again, which does nothing after the first time.
                stop.request_stop();
            }
        });
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
    EXPECT_EQ(stored("tokens.txt"), content["tokens.txt"]);
    EXPECT_FALSE(QFile::exists(QDir(target).filePath("model.int8.onnx")));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    for (const std::string& path : requested()) {
        // rfind with position 0 matches only at the start of the path, so this asks whether it
        // begins with "b/".
        EXPECT_EQ(path.rfind("b/", 0), std::string::npos) << "no other mirror after a cancel";
    }
    // Texts that open this way announce a switch to another mirror; a cancel must not be taken for
    // a mirror's failure.
    for (const auto& report : milestones()) {
        EXPECT_FALSE(report.first.startsWith(QStringLiteral("源 ")));
    }
}

TEST_F(ModelDownloadTest, FilesAlreadyInPlaceAreKeptWhenTheirDigestMatches) {
    ASSERT_TRUE(QDir().mkpath(target));
    // The assertion returns from the lambda only, not from the test. The file is closed, and so
    // written out, when the lambda ends.
    auto put = [&](const char* name, const QByteArray& bytes) {
        QFile file(QDir(target).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    put("tokens.txt", content["tokens.txt"]);
    put("model.int8.onnx", content["model.int8.onnx"]);
    ASSERT_TRUE(download({mirror("a")}));
    EXPECT_TRUE(requested().empty());
    EXPECT_EQ(milestones().size(), 2u) << "only the connecting and the ready texts";

    put("model.int8.onnx", "damaged");
    reports.clear();
    ASSERT_TRUE(download({mirror("a")}));
    // The tokens still match and are not fetched again. The first download made no requests, so
    // this list holds only the second one's.
    EXPECT_EQ(requested(), std::vector<std::string>{"a/model.int8.onnx"});
    EXPECT_EQ(stored("model.int8.onnx"), content["model.int8.onnx"]);
}

// Into the data folder, nothing goes through a link: a link under a model
// file's name is replaced by the verified file, a "models" or model folder
// that is a link refuses the download, and deleting the model removes such
// a link, never what it points to.
TEST_F(ModelDownloadTest, NothingIsWrittenOrDeletedThroughALinkInTheDataFolder) {
    QTemporaryDir outside;
    const QString usersFile = outside.filePath(QStringLiteral("tokens.txt"));
    const auto plantUsersFile = [&] {
        QFile file(usersFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    };
    // This test deletes the whole "models" folder, so it must run with a data folder that holds
    // nothing worth keeping.
    const QString models = DataFolder::filePath(QStringLiteral("models"));
    // From here on download() writes to the program's own model folder instead of the temporary
    // one.
    target = LocalASRModelManager::downloadedModelDirectory();

    // A model file's name.
    plantUsersFile();
    ASSERT_TRUE(QDir().mkpath(target));
    ASSERT_TRUE(QFile::link(usersFile, QDir(target).filePath(QStringLiteral("tokens.txt"))));
    ASSERT_TRUE(download({mirror("a")}));
    // This local hides the fixture's stored(), hence the this-> on the call below.
    const QFileInfo stored(QDir(target).filePath(QStringLiteral("tokens.txt")));
    EXPECT_FALSE(stored.isSymLink());
    EXPECT_EQ(this->stored("tokens.txt"), content["tokens.txt"]);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(stored.filePath()).constData(), &info), 0);
    // The mask 07777 takes in the setuid, setgid and sticky bits as well, so none of them may be
    // set either.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the program's files are its owner's alone";
    QFile users(usersFile);
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    EXPECT_EQ(users.readAll(), "the user's own file");
    users.close();

    // The folders.
    for (const QString& linked : {models, target}) {
        SCOPED_TRACE(linked.toStdString());
        // The link of the round before is removed itself, never emptied.
        QFile::remove(models);
        // In the first round "models" is a real folder, which QFile::remove leaves alone and this
        // line deletes. In the second it was a link, already gone by now; had this line come
        // first, it could have emptied the folder behind the link.
        QDir(models).removeRecursively();
        QDir(outside.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside.path()));
        // Making a link does not create the folders above it. For the second round this makes
        // "models" a real folder, with only the model folder inside it a link.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(linked).path()));
        ASSERT_TRUE(QFile::link(outside.path(), linked));
        plantUsersFile();

        const auto refused = download({mirror("a")});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, DownloadError::Kind::FileSystem);
        EXPECT_TRUE(refused.error().description().contains(linked + QStringLiteral(" 是符号链接")))
            << refused.error().description().toStdString();
        // Hidden names are listed too, so a part file written through the link would show up here.
        EXPECT_EQ(
            QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("tokens.txt")});

        (void)LocalASRModelManager::deleteDownloadedModel();
        EXPECT_TRUE(QFileInfo::exists(usersFile)) << "deleted where the link led";
    }
    // A link in the model folder's own place is removed itself.
    EXPECT_FALSE(QFileInfo(target).isSymLink() || QFileInfo::exists(target));
    // The data folder is not removed with the fixture's temporary directory, so what this test
    // made there is cleared by hand.
    QDir(models).removeRecursively();
}

TEST_F(ModelDownloadTest, OnlyHttpAndHttpsMirrorsAreEverUsed) {
    // The list is not empty, yet none of its entries may be tried. No mirror gives a reason, so
    // the error falls back to the unknown network error, and not even a connecting text is
    // reported.
    auto result = download({QStringLiteral("file:///etc"), QStringLiteral("ftp://127.0.0.1/a"),
                            QStringLiteral("javascript:alert(1)"), QStringLiteral("not a url")});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().description(),
              QStringLiteral("离线语音模型下载失败（未知网络错误）。请检查网络连接，或临时在设置中"
                             "切换为远程语音接口。"));
    EXPECT_TRUE(reports.empty());

    // Nothing is left of these entries once spaces and slashes are trimmed, which is an error of
    // its own kind and not a failed download.
    auto none = download({QStringLiteral(" / "), QString()});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, DownloadError::Kind::InvalidMirrorURL);
}

} // namespace
