// The Ollama status refresh with its automatic model choice, and model pulls
// against a loopback server that streams Ollama's progress lines.
#include "AppStateTestAccess.h"
#include "BackendTestSupport.h"
#include "RecordingServer.h"
#include "app/OllamaController.h"

#include <gtest/gtest.h>

namespace {

using LLMBackend = AppState::LLMBackend;

// The tests tell "never chosen" from "chosen" by whether this key exists, not by its value: a
// stored name equal to the one already in use still counts as a choice.
const QString modelKey = QStringLiteral("ollamaModel");

// Runs the app against a local HTTP server with two routes, a model listing and a pull. The
// handlers read the fixture's members when a request arrives, so a test sets up the answer before
// it triggers the request. The harness is declared after the server and is therefore destroyed
// before it.
class OllamaTest : public ::testing::Test {
protected:
    // A marker among the lines to stream. It is never sent; the stream calls server.hold() at that
    // point, so a test can act in the middle of a pull.
    static constexpr const char* hold = "hold";

    // The routes are registered before the server starts. A failed start is a fatal failure here,
    // and GoogleTest then skips the test body.
    void SetUp() override {
        server.loop.server.Get(
            "/api/tags", [this](const httplib::Request& req, httplib::Response& res) {
                // Listing requests are recorded too, which is why pulls() has to filter by path.
                server.record(req);
                res.set_content(Replies::ollamaTags(installed), "application/json");
            });
        server.loop.server.Post(
            "/api/pull", [this](const httplib::Request& req, httplib::Response& res) {
                // Recorded before the status is looked at, so a refused pull also shows up among
                // the requests seen.
                server.record(req);
                // Any status but 200 ends the request with no content set, so pullLines plays no
                // part in a refused pull.
                if (pullStatus != 200) {
                    res.status = pullStatus;
                    return;
                }
                // The stream goes on on the server's thread after the test has
                // moved on (a cancelled pull), while the test may set the lines
                // of its next pull: each pull streams the lines set when it
                // came in.
                res.set_chunked_content_provider(
                    "application/x-ndjson",
                    [this, lines = pullLines.get()](size_t, httplib::DataSink& sink) {
                        // One call of the provider streams everything: it walks all lines, then
                        // done() ends the chunked response.
                        for (const std::string& line : lines) {
                            // Compares contents, not pointers, because the left side is a
                            // std::string.
                            if (line == hold) {
                                server.hold();
                                continue;
                            }
                            // In NDJSON the newline ends each object, so the client can handle a
                            // line before the whole response is there.
                            const std::string piece = line + "\n";
                            sink.write(piece.data(), piece.size());
                            // Spreads the lines over time, so that they tend to reach the client
                            // one by one: five lines take at least 25 ms.
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        }
                        sink.done();
                        return true;
                    });
            });
        ASSERT_TRUE(server.start());
    }

    // Takes the server's address when called, so it belongs in a test body, after SetUp has
    // started the server.
    AppState& make() {
        return harness.make([this](AppEnvironment& env) { env.ollamaBaseURL = server.url(); });
    }

    // Picks the pulls out of everything recorded, since a pull that succeeds is followed by a
    // listing request to the same server.
    std::vector<RecordingServer::Exchange> pulls() const {
        std::vector<RecordingServer::Exchange> found;
        for (const auto& exchange : server.seen()) {
            if (exchange.path == "/api/pull") {
                found.push_back(exchange);
            }
        }
        return found;
    }

    RecordingServer server;
    // What the listing route answers. The server's thread reads it without a lock, so set it while
    // no listing request is under way.
    QStringList installed;
    // What the next pull streams; set by the test, read by the server's thread.
    class Lines {
    public:
        // Lets a test write pullLines = {...} while an earlier stream is still running, because
        // that stream works on its own copy.
        Lines& operator=(std::vector<std::string> lines) {
            std::scoped_lock lock(mutex_);
            lines_ = std::move(lines);
            return *this;
        }
        // Returns a copy, so the lock is held for the copying only and not for the length of a
        // stream.
        std::vector<std::string> get() const {
            std::scoped_lock lock(mutex_);
            return lines_;
        }

    private:
        // Mutable because get() is const and still has to lock.
        mutable std::mutex mutex_;
        std::vector<std::string> lines_;
    } pullLines;
    // Stays as set until the test changes it, so a table of cases has to set it for each case.
    int pullStatus = 200;
    AppHarness harness;
};

// Each case puts the app in a known state, refreshes, and compares model, stored preference,
// clients built and availability. A model may be picked only if the preference is absent and the
// current one is not installed.
TEST_F(OllamaTest, TheRefreshReadsTheServerAndPicksAModelOnlyWhenNoneWasEverChosen) {
    struct Case {
        const char* name;
        std::optional<QStringList> installed; // none: the server is down
        std::optional<QString> stored;
        QString model;
        LLMBackend backend;
        QString modelAfter;
        std::optional<bool> availableAfter; // none: left as it was
        int refreshes = 1;
    };
    // In most cases this is the current model and is not installed, so a listing that offers
    // something else has a reason to switch.
    const QString suggested = QStringLiteral("qwen3.5:4b");
    // clang-format off
    const Case cases[] = {
        {"a suggested model, with two refreshes in flight", QStringList{"llama3:8b", "qwen2.5:7b"}, std::nullopt,
         suggested, LLMBackend::Local, QStringLiteral("qwen2.5:7b"), true, 2},
        {"another model when no suggested one is there", QStringList{"llama3:8b"}, std::nullopt, suggested,
         LLMBackend::Local, QStringLiteral("llama3:8b"), true},
        {"a choice once stored stays", QStringList{"qwen2.5:7b"}, suggested, suggested, LLMBackend::Local,
         suggested, false},
        {"no models at all", QStringList{}, std::nullopt, suggested, LLMBackend::Local, suggested, false},
        {"a name without tag matches its latest", QStringList{"llama3:latest"}, std::nullopt,
         QStringLiteral("llama3"), LLMBackend::Local, QStringLiteral("llama3"), true},
        {"server down, local back end", std::nullopt, std::nullopt, suggested, LLMBackend::Local, suggested, false},
        {"server down, cloud back end", std::nullopt, std::nullopt, suggested, LLMBackend::DeepSeek, suggested,
         std::nullopt},
        {"a choice while the cloud is used", QStringList{"qwen2.5:7b"}, std::nullopt, suggested,
         LLMBackend::DeepSeek, QStringLiteral("qwen2.5:7b"), std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an app of its own, so clients and state from the case before cannot count
        // in this one.
        AppHarness h;
        installed = c.installed.value_or(QStringList{});
        AppState& state = h.make([&](AppEnvironment& env) {
            // With no listing in the case, the app is pointed at an address where nothing answers,
            // and the value of installed does not matter.
            env.ollamaBaseURL = c.installed ? server.url() : RecordingServer::deadAddress();
        });
        // The key is set or removed explicitly, because a case that picks a model also stores it,
        // and that would look like a user's choice to the next one.
        if (c.stored) {
            Preferences::setValue(modelKey, *c.stored);
        } else {
            Preferences::remove(modelKey);
        }
        // This changes the model in memory but must leave the stored preference alone; the check
        // that the key is still absent relies on it.
        state.backends()->assignOllamaModel(c.model, AppStateTestAccess::key());
        state.backends()->assignBackend(c.backend, AppStateTestAccess::key());
        // Availability starts as the opposite of what is expected, so the check passes only if the
        // refresh really wrote it. Where it must stay untouched it starts as true and is compared
        // with true at the end.
        state.languageModel()->assignAvailable(c.availableAfter ? !*c.availableAfter : true,
                                               AppStateTestAccess::key());
        // Counted only now, so that clients built during the setup are left out of the comparison.
        const size_t made = h.clientsMade.size();

        // All refreshes start before any is waited for, so with two of them the second begins
        // while the first is unfinished.
        std::vector<QFuture<void>> refreshes;
        for (int i = 0; i < c.refreshes; ++i) {
            refreshes.push_back(state.ollama()->refresh());
        }
        for (const auto& refresh : refreshes) {
            ASSERT_TRUE(waitFor(refresh));
        }

        // A running daemon is not the same as a usable model: an empty listing still means
        // running, though availability becomes false.
        EXPECT_EQ(state.ollama()->daemonRunning(), c.installed.has_value());
        EXPECT_EQ(state.ollama()->installedModels(), c.installed.value_or(QStringList{}));
        EXPECT_EQ(state.backends()->ollamaModel(), c.modelAfter);
        // Current "llama3" with "llama3:latest" installed counts as not picked: the name stays as
        // it was and no client is built.
        const bool picked = c.modelAfter != c.model;
        // One client even after two refreshes: the second must find the choice already made and
        // not build another.
        EXPECT_EQ(h.clientsMade.size() - made, picked ? 1u : 0u);
        if (picked) {
            EXPECT_EQ(Preferences::value(modelKey).toString(), c.modelAfter);
            EXPECT_EQ(h.clientsMade.back().ollamaModel, c.modelAfter);
        } else {
            // Without a pick the refresh must not store anything, or the current model would pass
            // for a choice from then on.
            EXPECT_EQ(Preferences::contains(modelKey), c.stored.has_value());
        }
        EXPECT_EQ(state.languageModel()->available(), c.availableAfter.value_or(true));
    }
}

TEST_F(OllamaTest, APullReportsEveryLineInOrderThenSelectsAndPersistsTheModel) {
    // This is what the listing after the pull will report, and it makes the pulled model count as
    // installed.
    installed = {QStringLiteral("qwen2.5:7b")};
    pullLines = {
        R"({"status":"pulling manifest"})",
        R"({"status":"pulling 6a0746a1ec1a","digest":"sha256:6a07","total":1000,"completed":500})",
        R"({"status":"pulling 6a0746a1ec1a","digest":"sha256:6a07","total":1000,"completed":1000})",
        R"({"status":"verifying sha256 digest"})",
        R"({"status":"success"})",
    };
    AppState& state = make();
    // The pulled model is selected whichever back end is in use.
    state.backends()->assignBackend(LLMBackend::DeepSeek, AppStateTestAccess::key());
    // Starts from another model, so the switch to the pulled one can be seen.
    state.backends()->assignOllamaModel(QStringLiteral("qwen3.5:4b"), AppStateTestAccess::key());
    // The slots read the value while the signal is being emitted, so each step is caught,
    // including those replaced a moment later.
    std::vector<std::optional<QString>> statuses;
    std::vector<std::optional<double>> fractions;
    QObject::connect(state.ollama(), &OllamaController::pullStatusChanged,
                     [&] { statuses.push_back(state.ollama()->pullStatus()); });
    QObject::connect(state.ollama(), &OllamaController::pullProgressChanged,
                     [&] { fractions.push_back(state.ollama()->pullProgress()); });
    const auto generation = state.languageModel()->generation();

    // The spaces around the name must be trimmed: neither the request nor the messages below
    // contain them.
    state.ollama()->pull(QStringLiteral(" qwen2.5:7b "));

    // The notice comes last in a successful pull, so once it is there the selection, the new
    // listing and the new client are done as well.
    ASSERT_TRUE(waitUntil([&] { return state.session()->notice().has_value(); }));
    EXPECT_EQ(state.session()->notice(), QStringLiteral("本地模型 qwen2.5:7b 下载完成，已自动启用。"));
    // Lines with a total and a completed size become a percentage, 500 of 1000 giving 50%; other
    // lines show their status text after the model name. The closing empty value clears the
    // display.
    const std::vector<std::optional<QString>> expectedStatuses = {
        QStringLiteral("正在连接 Ollama 拉取 qwen2.5:7b…"),
        QStringLiteral("qwen2.5:7b：pulling manifest"),
        QStringLiteral("正在下载 qwen2.5:7b（50%）"),
        QStringLiteral("正在下载 qwen2.5:7b（100%）"),
        QStringLiteral("qwen2.5:7b：verifying sha256 digest"),
        QStringLiteral("qwen2.5:7b：success"),
        std::nullopt,
    };
    EXPECT_EQ(statuses, expectedStatuses);
    // Fewer entries than statuses, because the signal comes only when the value changes. It goes
    // from 0 to none at the manifest, then 0.5 and 1.0, and back to none at the verifying line;
    // "success" and the end leave it at none.
    const std::vector<std::optional<double>> expectedFractions = {0.0, std::nullopt, 0.5, 1.0,
                                                                  std::nullopt};
    EXPECT_EQ(fractions, expectedFractions);
    EXPECT_EQ(state.backends()->ollamaModel(), QStringLiteral("qwen2.5:7b"));
    EXPECT_EQ(Preferences::value(modelKey).toString(), QStringLiteral("qwen2.5:7b"));
    EXPECT_GT(state.languageModel()->generation(), generation);
    EXPECT_EQ(harness.clientsMade.back().ollamaModel, QStringLiteral("qwen2.5:7b"));
    EXPECT_TRUE(state.ollama()->daemonRunning()); // refreshed after the pull
    EXPECT_FALSE(state.ollama()->isRunning());
    // The listing afterwards must not have triggered another pull.
    ASSERT_EQ(pulls().size(), 1u);
    EXPECT_EQ(pulls().front().json().value(QLatin1String("name")).toString(),
              QStringLiteral("qwen2.5:7b"));
}

// Three ways to fail, an error inside a stream that began with status 200, a refused request and
// no server at all, must end alike: a notice, a cleared display, and the old model kept.
TEST_F(OllamaTest, AFailedPullShowsTheClientsMessageAndChangesNoSetting) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int status;
        bool serverUp;
        // Only the start is compared, so a case may stop where the detail begins, as the one
        // without a server does at its opening bracket.
        QString notice; // the start of it
    };
    // clang-format off
    const Case cases[] = {
        {"an error line",
         {R"({"status":"pulling manifest"})", R"({"error":"pull model manifest: file does not exist"})"}, 200, true,
         QStringLiteral("模型拉取失败：pull model manifest: file does not exist")},
        {"a refused pull", {}, 500, true, QStringLiteral("模型拉取失败：无法连接本地 Ollama 服务")},
        {"no server", {}, 200, false, QStringLiteral("模型拉取失败：服务器拒绝连接，请确认服务已启动、地址和端口无误（")},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines and status live in the fixture and would otherwise carry over from the case
        // before.
        pullLines = c.lines;
        pullStatus = c.status;
        AppHarness h;
        AppState& state = h.make([&](AppEnvironment& env) {
            env.ollamaBaseURL = c.serverUp ? server.url() : RecordingServer::deadAddress();
        });
        state.backends()->assignOllamaModel(QStringLiteral("qwen3.5:4b"),
                                            AppStateTestAccess::key());
        // A failed pull must not build a client, so this count has to be the same at the end.
        const size_t made = h.clientsMade.size();

        state.ollama()->pull(QStringLiteral("nosuch:1b"));
        ASSERT_TRUE(waitUntil([&] { return state.session()->notice().has_value(); }));

        EXPECT_TRUE(state.session()->notice()->startsWith(c.notice)) << state.session()->notice()->toStdString();
        EXPECT_EQ(state.ollama()->pullStatus(), std::nullopt);
        EXPECT_EQ(state.ollama()->pullProgress(), std::nullopt);
        EXPECT_FALSE(state.ollama()->isRunning());
        EXPECT_EQ(state.backends()->ollamaModel(), QStringLiteral("qwen3.5:4b"));
        // Neither the assignment above nor the failed pull may leave a stored choice, or a later
        // refresh could no longer pick a model.
        EXPECT_FALSE(Preferences::contains(modelKey));
        EXPECT_EQ(h.clientsMade.size(), made);
    }
}

// The controller on its own, on hooks that record what it asks of the rest
// of the program and in which order.
class OllamaOnItsOwn : public OllamaTest {
protected:
    // Hides the fixture's make() and builds a bare controller. The hooks capture the fixture, so
    // the controller must not outlive it; the tests keep it in a local variable. Reading the
    // selected model is not noted in asked, only calls that change or report something.
    std::unique_ptr<OllamaController> make(const QUrl& url) {
        auto made = std::make_unique<OllamaController>(
            url,
            OllamaController::Hooks{
                .showNotice =
                    [this](const QString& text) { asked << QStringLiteral("notice ") + text; },
                .selectedModel = [this] { return selected; },
                .selectModel =
                    [this](const QString& name) {
                        // Updated at once, because the listing that follows asks for the selected
                        // model again: after a pull it must find the new name to report it as
                        // usable.
                        selected = name;
                        asked << QStringLiteral("select ") + name;
                    },
                .rebuildClient = [this] { asked << QStringLiteral("rebuild"); },
                .reportAvailability =
                    [this](bool usable) {
                        asked << (usable ? QStringLiteral("usable") : QStringLiteral("unusable"));
                    }});
        // Counts changes without their direction; a complete pull makes two, one on and one off.
        QObject::connect(made.get(), &OllamaController::runningChanged,
                         [this] { ++runningChanges; });
        return made;
    }

    // Not in any list these tests install, so it is unusable until something else is selected.
    QString selected = QStringLiteral("qwen3.5:4b");
    QStringList asked;
    int runningChanges = 0;
};

TEST_F(OllamaOnItsOwn, TheListingChoosesAModelOnlyWhenNoneWasEverChosenAndSaysWhetherItIsUsable) {
    struct Case {
        const char* name;
        bool serverUp;
        bool stored;
        QStringList asked;
    };
    const Case cases[] = {
        {"a first listing",
         true,
         false,
         {QStringLiteral("select qwen2.5:7b"), QStringLiteral("rebuild"),
          QStringLiteral("usable")}},
        {"a choice once stored", true, true, {QStringLiteral("unusable")}},
        {"no daemon", false, false, {QStringLiteral("unusable")}},
    };
    // The first entry is not the one expected, so taking simply the head of the list would fail
    // the first case.
    installed = {QStringLiteral("llama3:8b"), QStringLiteral("qwen2.5:7b")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case changes the selection through the hook, so it is put back for each case.
        selected = QStringLiteral("qwen3.5:4b");
        asked.clear();
        if (c.stored) {
            // Stores the very name that is already selected. It is not installed, yet the listing
            // may only report it as unusable, not replace it.
            Preferences::setValue(modelKey, selected);
        } else {
            Preferences::remove(modelKey);
        }
        const auto ollama = make(c.serverUp ? server.url() : RecordingServer::deadAddress());
        ASSERT_TRUE(waitFor(ollama->refresh()));
        // Compares the whole list, so order counts: select, then rebuild, then the report. An
        // extra call would fail as well.
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(ollama->daemonRunning(), c.serverUp);
        EXPECT_EQ(ollama->installedModels(), c.serverUp ? installed : QStringList());
    }
}

TEST_F(OllamaOnItsOwn, APullSelectsItsModelAndListsAgainBeforeTheClientIsBuiltAndTheNoticeShows) {
    installed = {QStringLiteral("qwen2.5:7b")};
    pullLines = {R"({"status":"pulling manifest"})", R"({"status":"success"})"};
    const auto ollama = make(server.url());
    ollama->pull(QStringLiteral("qwen2.5:7b"));
    // Running must be set before pull() returns, with no event processed yet.
    EXPECT_TRUE(ollama->isRunning());
    // Select, availability, rebuild and notice make four entries. The listing sits between select
    // and rebuild, which the position of "usable" shows.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 4; }));
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("select qwen2.5:7b"), QStringLiteral("usable"),
                           QStringLiteral("rebuild"),
                           QStringLiteral("notice 本地模型 qwen2.5:7b 下载完成，已自动启用。")}));
    EXPECT_FALSE(ollama->isRunning());
    EXPECT_EQ(runningChanges, 2);

    // A refused pull only tells why.
    asked.clear();
    pullStatus = 500;
    ollama->pull(QStringLiteral("nosuch:1b"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }));
    // Gives a stray further call time to show up; the wait above ends at the first entry.
    settle();
    EXPECT_EQ(asked, QStringList{QStringLiteral(
                         "notice 模型拉取失败：无法连接本地 Ollama 服务（请确认已启动 Ollama）")});
    EXPECT_EQ(selected, QStringLiteral("qwen2.5:7b"));
    EXPECT_FALSE(ollama->isRunning());
    // Two changes from the first pull and two from this one: a refused pull also switches running
    // on and off.
    EXPECT_EQ(runningChanges, 4);
}

TEST_F(OllamaOnItsOwn, CancellingMidStreamClearsAtOnceAndLateLinesShowNothing) {
    pullLines = {
        R"({"status":"pulling manifest"})",
        hold,
        R"({"status":"pulling 6a07","total":1000,"completed":300})",
        R"({"status":"success"})",
    };
    const auto ollama = make(server.url());
    ollama->pull(QStringLiteral("qwen2.5:7b"));
    // Once this status shows, the first line has been handled and the stream has nothing more to
    // send until it is released.
    ASSERT_TRUE(waitUntil(
        [&] { return ollama->pullStatus() == QStringLiteral("qwen2.5:7b：pulling manifest"); }));

    ollama->cancelPull();
    // Checked with no event processed in between: cancelling clears the state itself and does not
    // wait for the stream to end.
    EXPECT_EQ(ollama->pullStatus(), std::nullopt);
    EXPECT_EQ(ollama->pullProgress(), std::nullopt);
    EXPECT_FALSE(ollama->isRunning());
    std::vector<std::optional<QString>> later;
    // Connected after the cancel, so the signal for the clearing is not recorded and any entry
    // must come from a late line.
    QObject::connect(ollama.get(), &OllamaController::pullStatusChanged,
                     [&] { later.push_back(ollama->pullStatus()); });
    // Lets the remaining lines go, among them "success", which would select the model if the pull
    // still counted.
    server.release();
    settle();

    EXPECT_TRUE(later.empty());
    EXPECT_TRUE(asked.isEmpty()) << "nothing told, nothing selected";

    // A new pull may start at once.
    pullLines = {R"({"status":"success"})"};
    ollama->pull(QStringLiteral("qwen2.5:7b"));
    ASSERT_TRUE(waitUntil([&] { return selected == QStringLiteral("qwen2.5:7b"); }));
}

TEST_F(OllamaOnItsOwn, ReportsAlreadyOnTheirWayWhenThePullIsCancelledAreDropped) {
    pullLines = {R"({"status":"pulling manifest"})",
                 R"({"status":"pulling 6a07","total":10,"completed":5})",
                 R"({"status":"success"})"};
    const auto ollama = make(server.url());
    ollama->pull(QStringLiteral("qwen2.5:7b"));
    // The whole stream is read and every report posted before the main
    // thread looks at any of them.
    LongJobs::pool().waitForDone();
    // The reports now wait in the main thread's event queue, so ending the worker is not enough:
    // each has to be recognised as belonging to a cancelled pull when it is delivered.
    ollama->cancelPull();
    std::vector<std::optional<QString>> later;
    QObject::connect(ollama.get(), &OllamaController::pullStatusChanged,
                     [&] { later.push_back(ollama->pullStatus()); });
    // Delivers the queued reports. If one were still applied, the status would change and be
    // recorded.
    settle();

    EXPECT_TRUE(later.empty());
    EXPECT_EQ(ollama->pullProgress(), std::nullopt);
    EXPECT_TRUE(asked.isEmpty()) << "nothing told, nothing selected";
}

TEST_F(OllamaOnItsOwn, APullWithoutANameTakesTheDefaultAndASecondRequestStartsNothing) {
    pullLines = {R"({"status":"pulling manifest"})", R"({"status":"success"})"};
    // A selection of only spaces counts as no name, so the pull falls back to the default.
    selected = QStringLiteral("  ");
    const auto ollama = make(server.url());

    ollama->pull();
    // Comes while the first pull is running and must be ignored, neither queued nor put in its
    // place.
    ollama->pull(QStringLiteral("qwen2.5:7b"));

    // No model is installed here, so the availability entry differs from the earlier test, but
    // there are still four.
    ASSERT_TRUE(waitUntil([&] { return asked.size() == 4; }));
    // Leaves time for a second request to reach the server before they are counted.
    settle();
    ASSERT_EQ(pulls().size(), 1u);
    EXPECT_EQ(pulls().front().json().value(QLatin1String("name")).toString(),
              QStringLiteral("qwen3.5:4b"));
    EXPECT_EQ(selected, QStringLiteral("qwen3.5:4b"));
}

} // namespace
