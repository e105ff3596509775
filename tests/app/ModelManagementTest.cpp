// The offline model from the application state: download (with the session
// it may start), cancel, delete and where model files are read from, against
// a loopback mirror serving small stand-in files with their digests.
#include "AppStateTestAccess.h"
#include "SessionTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/OfflineModelController.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Phase = AppState::Phase;
using LocalASRModelManager::ModelFile;

// The same size and seed give the same bytes each time, so a served body, its digest and the
// installed file can be compared exactly. The arithmetic is unsigned and wraps; each byte is the
// top eight bits of the new state.
QByteArray patterned(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t x = std::uint32_t(seed) * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

// Holds two small model files in memory, serves them from a loopback mirror and points the
// application state at that mirror with matching sizes and digests. Tests switch `model` to choose
// how the large file is answered, then watch the controller, the session and the model folder.
class ModelManagementTest : public SessionTest {
protected:
    // How the mirror answers for model.int8.onnx. The token table is served whole in every mode,
    // so a failure or a delay always falls on the second file.
    enum class Serve { Whole, NotFound, Corrupt, Trickle };

    // The file list is complete before `make` copies it into the environment, and the mirror is
    // running before its address is handed over.
    void SetUp() override {
        content["tokens.txt"] = patterned(4000, 1);
        content["model.int8.onnx"] = patterned(200000, 2);
        for (const auto& [name, bytes] : content) {
            // Size and digest come from the very bytes the mirror serves, so an untouched answer
            // passes verification. The map yields model.int8.onnx before tokens.txt, which is why
            // the list is sorted by descending name afterwards.
            files.push_back({.name = QString::fromStdString(name),
                             .size = bytes.size(),
                             .sha256 = QString::fromLatin1(
                                 QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
        }
        // Download order: the token table first.
        std::sort(files.begin(), files.end(),
                  [](const ModelFile& a, const ModelFile& b) { return a.name > b.name; });
        // The captured part of the path is the file name: /m/tokens.txt asks for tokens.txt. The
        // handler runs on the server's threads, not the test's.
        mirror.server.Get(R"(/m/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            serve(req.matches[1].str(), res);
        });
        ASSERT_TRUE(mirror.start());
        make([this](AppEnvironment& env) {
            env.modelMirrors = QStringList{mirror.url(QStringLiteral("/m")).toString()};
            env.modelFiles = files;
        });
    }

    // `released` is set first so that a trickling answer gives up at its next chunk instead of
    // running on while the mirror stops.
    void TearDown() override {
        released = true;
        mirror.stop();
    }

    // Runs on server threads. `content` needs no lock because nothing changes it after SetUp; what
    // does change during a test is atomic.
    void serve(const std::string& name, httplib::Response& res) {
        // Counted before the answer is chosen, so requests answered with 404 count too.
        ++requests[name == "tokens.txt" ? 0 : 1];
        const auto found = content.find(name);
        if (found == content.end() || (name == "model.int8.onnx" && model == Serve::NotFound)) {
            res.status = 404;
            return;
        }
        // A shared copy: writing to it below detaches it, so `content` keeps the original bytes
        // for later comparison.
        QByteArray body = found->second;
        if (name != "model.int8.onnx" || model == Serve::Whole) {
            res.set_content(body.toStdString(), "application/octet-stream");
            return;
        }
        if (model == Serve::Corrupt) {
            // XOR with a non-zero value always changes the byte while the length stays the same,
            // so only the digest can reveal the damage.
            body[100] = char(body[100] ^ 0x5a);
            res.set_content(body.toStdString(), "application/octet-stream");
            return;
        }
        // 2 KB every 20 ms until the test ends: about two seconds in all.
        res.set_content_provider(std::size_t(body.size()), "application/octet-stream",
                                 [this, body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Returning false makes the server abandon the answer partway
                                     // through.
                                     if (released) {
                                         return false;
                                     }
                                     std::this_thread::sleep_for(20ms);
                                     // `length` is what remains to be sent. For 200000 bytes that
                                     // makes 97 chunks of 2048 and a last one of 1344: 98 chunks,
                                     // 20 ms apart. `body` is captured by value because this runs
                                     // after `serve` has returned.
                                     sink.write(body.constData() + offset, std::min<std::size_t>(length, 2048));
                                     return true;
                                 });
    }

    QDir modelFolder() const { return QDir(LocalASRModelManager::downloadedModelDirectory()); }

    // Hidden is included because entryList otherwise leaves out names that start with a dot. A
    // folder that does not exist lists nothing and so counts as having no part files.
    bool partFilesLeft() const {
        return !modelFolder().entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden).isEmpty();
    }

    // Waits for the end of the download, not for its success; callers check the outcome
    // themselves. A failed ASSERT here leaves only this helper, not the calling test.
    void download(bool autoStart) {
        state().offlineModel()->download(autoStart);
        ASSERT_TRUE(waitUntil([&] { return !state().offlineModel()->isRunning(); }, 10000));
    }

    std::map<std::string, QByteArray> content;
    std::vector<ModelFile> files;
    LoopbackServer mirror;
    // Atomic because the test thread switches it while server threads read it. It takes effect
    // with the next request.
    std::atomic<Serve> model = Serve::Whole;
    std::atomic<bool> released = false;
    // Index 0 counts requests for tokens.txt, index 1 those for any other name.
    std::atomic<int> requests[2] = {0, 0};
};

TEST_F(ModelManagementTest, ADownloadFromTheSettingsInstallsTheModelAndStartsNothing) {
    // The status and the first progress value are checked straight after the call, so `download`
    // has to set them before it returns. The 228 MB is fixed text: the files served here come to
    // 204000 bytes.
    AppState& s = state();
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    s.offlineModel()->download(false);
    EXPECT_EQ(s.offlineModel()->asrModelDownloadStatus(),
              QStringLiteral("正在准备下载离线语音引擎（228 MB）…"));
    EXPECT_EQ(s.offlineModel()->asrModelDownloadProgress(), 0.01);
    ASSERT_TRUE(s.offlineModel()->isRunning());

    // A second press while the first download is running must be ignored; a second run would ask
    // for tokens.txt again and make the count 2.
    s.offlineModel()->download(false);
    ASSERT_TRUE(waitUntil([&] { return !s.offlineModel()->isRunning(); }, 10000));
    EXPECT_EQ(requests[0], 1) << "pressing twice downloads once";
    EXPECT_EQ(s.session()->notice(), QStringLiteral("本地离线语音引擎下载完成！后续软件升级永久复用，无需重复下载。"));
    EXPECT_FALSE(s.offlineModel()->asrModelDownloadStatus().has_value());
    EXPECT_FALSE(s.offlineModel()->asrModelDownloadProgress().has_value());
    EXPECT_TRUE(s.offlineModel()->localASRModelInstalled());
    EXPECT_TRUE(s.offlineModel()->localASRModelUserDownloaded());
    EXPECT_FALSE(s.offlineModel()->localASRModelBundled());
    for (const auto& [name, bytes] : content) {
        QFile file(modelFolder().filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
    }
    // Leaves time for a wrongly queued session start to show itself before the phase is checked.
    settle(50);
    EXPECT_EQ(s.session()->phase(), Phase::Idle);
    EXPECT_EQ(harness.recognizers->localCalls, 0);
}

TEST_F(ModelManagementTest, ADownloadAfterARefusedStartStartsTheSessionWithTheNewModel) {
    AppState& s = state();
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    // With the local backend chosen and no model installed, the start is refused and the prompt
    // flag goes up.
    startAndWait();
    ASSERT_TRUE(s.offlineModel()->needsLocalASRModelPrompt());

    // The flag is read before the download begins and is true here, so it becomes the autoStart
    // argument.
    download(s.offlineModel()->needsLocalASRModelPrompt());
    EXPECT_EQ(s.session()->notice(), QStringLiteral("离线语音引擎已就绪，正在自动开启实时伴读…"));
    EXPECT_FALSE(s.offlineModel()->needsLocalASRModelPrompt());
    ASSERT_TRUE(waitUntil([&] { return s.session()->phase() == Phase::Running; }));
    EXPECT_EQ(harness.recognizers->localCalls, 1);
    EXPECT_NE(s.workers().localEngine, nullptr);
    s.stop();
}

// The user asked for the model at a refused start, then recorded with the
// remote recogniser while it came down: that session is left alone, and the
// notice says the model is there rather than that a session is starting.
TEST_F(ModelManagementTest, AModelArrivingDuringASessionAnnouncesNoStart) {
    AppState& s = state();
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
    startAndWait();
    ASSERT_TRUE(s.offlineModel()->needsLocalASRModelPrompt());
    // The slow answer leaves about two seconds in which the remote session can start while the
    // download is still running.
    model = Serve::Trickle;
    s.offlineModel()->download(s.offlineModel()->needsLocalASRModelPrompt());
    s.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    startSession(AudioSource::system());
    // Kept for comparison at the end: the same engine then shows that the running session was not
    // restarted.
    const auto engine = s.workers().engine;
    ASSERT_TRUE(s.offlineModel()->isRunning()) << "the download outlasts the start";

    ASSERT_TRUE(waitUntil([&] { return !s.offlineModel()->isRunning(); }, 10000));
    EXPECT_EQ(s.session()->notice(),
              QStringLiteral("本地离线语音引擎下载完成！后续软件升级永久复用，无需重复下载。"));
    settle(50);
    EXPECT_EQ(s.session()->phase(), Phase::Running);
    EXPECT_EQ(s.workers().engine, engine);
    EXPECT_EQ(harness.recognizers->localCalls, 0);
    s.stop();
}

TEST_F(ModelManagementTest, AFailedDownloadShowsTheMirrorsReasonAndLeavesNoPartFile) {
    struct Row {
        Serve serve;
        QString reason;
    };
    // Both rows use one application state, so the second also shows that an earlier failure's
    // notice and error are replaced by the new reason.
    for (const Row& row : {Row{Serve::NotFound, QStringLiteral("返回异常状态码 HTTP 404")},
                           Row{Serve::Corrupt, QStringLiteral("模型文件 model.int8.onnx 完整性哈希校验未通过")}}) {
        model = row.serve;
        download(false);
        // A missing notice becomes an empty string, which fails the checks below with a message
        // instead of reading an empty optional.
        const QString notice = state().session()->notice().value_or(QString());
        EXPECT_TRUE(notice.startsWith(QStringLiteral("离线语音模型下载失败（"))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(row.reason)) << notice.toStdString();
        EXPECT_FALSE(state().offlineModel()->asrModelDownloadStatus().has_value());
        EXPECT_FALSE(state().offlineModel()->asrModelDownloadProgress().has_value());
        EXPECT_FALSE(state().offlineModel()->localASRModelInstalled());
        EXPECT_FALSE(partFilesLeft());
        // The settings' card keeps the reason after the notice is gone.
        EXPECT_EQ(state().offlineModel()->asrModelDownloadError(), notice);
    }
    // Trying again takes the reason away at once; success leaves none.
    model = Serve::Whole;
    // Called directly rather than through the helper, because the error has to be gone before the
    // download has ended.
    state().offlineModel()->download(false);
    EXPECT_FALSE(state().offlineModel()->asrModelDownloadError().has_value());
    ASSERT_TRUE(waitUntil([&] { return !state().offlineModel()->isRunning(); }, 20000));
    EXPECT_TRUE(state().offlineModel()->localASRModelInstalled());
    EXPECT_FALSE(state().offlineModel()->asrModelDownloadError().has_value());
}

TEST_F(ModelManagementTest, ACancelClearsTheProgressForGoodAndShowsNothing) {
    AppState& s = state();
    model = Serve::Trickle;
    s.offlineModel()->download(false);
    // Past the token table, well into the model file.
    ASSERT_TRUE(waitUntil(
        [&] { return s.offlineModel()->asrModelDownloadProgress().value_or(0) > 0.1; }, 5000))
        << s.offlineModel()->asrModelDownloadStatus().value_or(QString()).toStdString();

    // Reports keep coming while the main thread is busy; they are already
    // queued when the cancel comes.
    std::this_thread::sleep_for(400ms);
    // The checks that follow come before any waiting, so the cancel has to clear status and
    // progress by the time it returns.
    s.offlineModel()->cancelDownload();
    EXPECT_FALSE(s.offlineModel()->isRunning());
    EXPECT_FALSE(s.offlineModel()->asrModelDownloadStatus().has_value());
    EXPECT_FALSE(s.offlineModel()->asrModelDownloadProgress().has_value());

    // Connected after the cancel, so its own clearing is not recorded; whatever lands in the list
    // is a late report that got through.
    QStringList shownAfterCancel;
    QObject::connect(
        s.offlineModel(), &OfflineModelController::asrModelDownloadStatusChanged, &s, [&] {
            shownAfterCancel.append(
                s.offlineModel()->asrModelDownloadStatus().value_or(QStringLiteral("(none)")));
        });
    // The part file may outlive the cancel call for a while, so its removal is waited for.
    ASSERT_TRUE(waitUntil([&] { return !partFilesLeft(); }, 5000));
    settle(300);
    // Has to be checked before the next download, whose status changes go into the same list.
    EXPECT_TRUE(shownAfterCancel.isEmpty()) << shownAfterCancel.join(" | ").toStdString();
    EXPECT_FALSE(s.session()->notice().has_value());
    EXPECT_FALSE(s.offlineModel()->localASRModelInstalled());

    // A new download after the cancel runs as usual.
    model = Serve::Whole;
    download(false);
    EXPECT_TRUE(s.offlineModel()->localASRModelInstalled());
}

TEST_F(ModelManagementTest, DeletingStopsAnOfflineSessionButNotARemoteOne) {
    AppState& s = state();
    download(false);
    for (const auto backend : {AppState::ASRBackend::Remote, AppState::ASRBackend::Local}) {
        const bool local = backend == AppState::ASRBackend::Local;
        SCOPED_TRACE(local ? "offline session" : "remote session");
        // The remote round deletes the model downloaded at the top, so the offline round has to
        // fetch it again before it can start.
        if (!modelFolder().exists()) {
            download(false);
        }
        s.backends()->assignAsrBackend(backend, AppStateTestAccess::key());
        startSession(AudioSource::system());
        ASSERT_NE(s.workers().engine, nullptr);

        s.offlineModel()->deleteDownloaded();
        EXPECT_EQ(s.session()->phase(), local ? Phase::Idle : Phase::Running);
        // Holds in both rounds: no offline engine may stay loaded once its files are deleted, even
        // if the running session is remote.
        EXPECT_EQ(s.workers().localEngine, nullptr);
        // Compares two booleans: the engine must be gone after the offline round and still there
        // after the remote one.
        EXPECT_EQ(s.workers().engine == nullptr, local) << "the deleted model stays loaded nowhere";
        EXPECT_FALSE(modelFolder().exists());
        EXPECT_FALSE(s.offlineModel()->localASRModelInstalled());
        EXPECT_FALSE(s.offlineModel()->localASRModelUserDownloaded());
        EXPECT_EQ(s.session()->notice(), QStringLiteral("已清理下载的离线语音模型，释放约 228 MB 磁盘空间。"));
        s.stop();
    }
}

TEST_F(ModelManagementTest, DeletingWhileADownloadRunsDoesNothing) {
    AppState& s = state();
    download(false);
    model = Serve::Trickle;
    // With one file missing, the next download has something to fetch, and the trickle keeps it
    // running while the delete is tried.
    QFile::remove(modelFolder().filePath(QStringLiteral("model.int8.onnx")));
    s.offlineModel()->download(false);
    s.offlineModel()->deleteDownloaded();
    EXPECT_TRUE(QFileInfo::exists(modelFolder().filePath(QStringLiteral("tokens.txt"))));
    // The first download left a notice. It is gone because the second download cleared it, and the
    // refused delete adds none.
    EXPECT_FALSE(s.session()->notice().has_value());
    s.offlineModel()->cancelDownload();
}

TEST_F(ModelManagementTest, ModelFilesAreReadFromTheProgramsCopyFirst) {
    AppState& s = state();
    const QString bundled = harness.home() + QStringLiteral("/resources/models/");
    const QString downloaded = DataFolder::path() + QStringLiteral("/models/");
    // Creates the parent folders first, since opening a file for writing does not. One byte is
    // enough: the path lookup goes by presence, not by size or digest.
    const auto place = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    };
    const QString tokens = QStringLiteral("sensevoice/tokens.txt");
    const QString detector = QStringLiteral("ggml-silero-v6.2.0.bin");

    EXPECT_EQ(s.offlineModel()->modelPath(tokens), downloaded + tokens) << "missing everywhere";
    ASSERT_TRUE(place(downloaded + tokens));
    ASSERT_TRUE(place(bundled + tokens));
    ASSERT_TRUE(place(bundled + detector));
    EXPECT_EQ(s.offlineModel()->modelPath(tokens), bundled + tokens);
    EXPECT_EQ(s.offlineModel()->modelPath(detector), bundled + detector);
    // The choice is made file by file: the program's folder now has the token table but not this
    // file, so the path still points to the download folder.
    EXPECT_EQ(s.offlineModel()->modelPath(QStringLiteral("sensevoice/model.int8.onnx")),
              downloaded + QStringLiteral("sensevoice/model.int8.onnx"));
}

TEST_F(ModelManagementTest, TheStatusFlagsFollowBothCopiesAndOnlyEverClearThePrompt) {
    AppState& s = state();
    // Raised by hand so that the first refresh can show that a missing model leaves the prompt
    // alone.
    s.offlineModel()->setNeedsPrompt(true);
    s.offlineModel()->refreshStatus();
    EXPECT_FALSE(s.offlineModel()->localASRModelInstalled());
    EXPECT_TRUE(s.offlineModel()->needsLocalASRModelPrompt());

    const QDir shipped(harness.home() + QStringLiteral("/resources/models/sensevoice"));
    ASSERT_TRUE(shipped.mkpath(QStringLiteral(".")));
    for (const auto& [name, bytes] : content) {
        QFile file(shipped.filePath(QString::fromStdString(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The files were written without the controller's knowledge, so the flags are read again after
    // an explicit refresh.
    s.offlineModel()->refreshStatus();
    EXPECT_TRUE(s.offlineModel()->localASRModelInstalled());
    EXPECT_TRUE(s.offlineModel()->localASRModelBundled());
    EXPECT_FALSE(s.offlineModel()->localASRModelUserDownloaded());
    EXPECT_FALSE(s.offlineModel()->needsLocalASRModelPrompt());

    // Deleting the downloaded copy leaves the shipped one in place.
    download(false);
    s.offlineModel()->deleteDownloaded();
    EXPECT_TRUE(s.offlineModel()->localASRModelInstalled());
    EXPECT_TRUE(shipped.exists(QStringLiteral("tokens.txt")));
}

// The controller on its own, on hooks that record what it asks of the rest
// of the program and in which order: the new files are handed over before a
// session is asked about, and only a start that goes ahead is announced.
TEST_F(ModelManagementTest, OnItsOwnADownloadHandsTheFilesOverBeforeItStartsOrAnnounces) {
    struct Case {
        const char* name;
        bool sessionActive;
        bool startGoesAhead;
        // What is recorded after the three entries common to every case.
        QStringList after;
    };
    const QString ready = QStringLiteral("notice 离线语音引擎已就绪，正在自动开启实时伴读…");
    const QString done =
        QStringLiteral("notice 本地离线语音引擎下载完成！后续软件升级永久复用，无需重复下载。");
    // The start hook is asked only when no session is active, and its answer decides whether the
    // ready notice follows. A refused start therefore leaves no notice at all.
    const Case cases[] = {
        {"a start that goes ahead", false, true, {QStringLiteral("start"), ready}},
        {"a start a guard refuses", false, false, {QStringLiteral("start")}},
        {"a session under way already", true, true, {done}},
    };
    AppEnvironment env;
    env.modelMirrors = QStringList{mirror.url(QStringLiteral("/m")).toString()};
    env.modelFiles = files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the controller so that it is destroyed after it; the hooks hold a
        // reference to it.
        QStringList asked;
        OfflineModelController offline(
            env, OfflineModelController::Hooks{
                     .setNotice =
                         [&](const std::optional<QString>& notice) {
                             asked << (notice ? QStringLiteral("notice ") + *notice
                                              : QStringLiteral("no notice"));
                         },
                     .releaseOfflineEngine = [&] { asked << QStringLiteral("release engine"); },
                     .stopOfflineSession = [&] { asked << QStringLiteral("stop session"); },
                     .sessionActive =
                         [&] {
                             asked << QStringLiteral("session active?");
                             return c.sessionActive;
                         },
                     .startSession =
                         [&] {
                             asked << QStringLiteral("start");
                             return c.startGoesAhead;
                         }});
        offline.download(true);
        EXPECT_TRUE(offline.isRunning());
        ASSERT_TRUE(waitUntil([&] { return !offline.isRunning(); }, 10000));
        // Order matters here: the old notice is cleared, the offline engine is released for the
        // new files, and only then is the session asked about.
        EXPECT_EQ(asked, QStringList({QStringLiteral("no notice"), QStringLiteral("release engine"),
                                      QStringLiteral("session active?")}) +
                             c.after);
        EXPECT_TRUE(offline.localASRModelUserDownloaded());

        // Deleting stops an offline session and lets go of its engine first.
        asked.clear();
        // Also resets the shared model folder, so the next case downloads from scratch.
        offline.deleteDownloaded();
        EXPECT_EQ(asked,
                  (QStringList{QStringLiteral("stop session"), QStringLiteral("release engine"),
                               QStringLiteral(
                                   "notice 已清理下载的离线语音模型，释放约 228 MB 磁盘空间。")}));
        EXPECT_FALSE(offline.localASRModelUserDownloaded());
    }
}

} // namespace
