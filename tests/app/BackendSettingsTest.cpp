// The language-model setters: what each stores, when the client is rebuilt
// and which availability reports count.
#include "AppStateTestAccess.h"
#include "BackendTestSupport.h"
#include "RecordingServer.h"
#include "app/OllamaController.h"
#include "llm/TermResult.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using LLMBackend = AppState::LLMBackend;

// Planted as the connection test result before a change, so a test can tell a setter that leaves
// the result alone from one that resets it to nullopt.
const ConnectionTestResult earlierResult{true, QStringLiteral("earlier")};

// Each row runs on a fresh harness. The back end is put in place directly, the row's change runs
// through the public setters, and the differences in clients made, generation, preferences and
// test result are compared with the row.
TEST(BackendSettings, EachSetterStoresItsValueAndRebuildsOnlyForTheBackEndInUse) {
    struct Case {
        const char* name;
        LLMBackend selected;
        std::function<void(AppState&)> change;
        // Expected both as new clients made and as steps of the generation, so the two must move
        // together. It is 0 when the setting belongs to the back end not in use.
        int rebuilds;
        // The only listed preference the change may leave behind. With nullopt none of the listed
        // keys may exist, which is how the cloud key rows show that the key is not written to the
        // preferences.
        std::optional<std::pair<QString, QVariant>> stored; // a preference written
        bool clearsTestResult = false;
        // Left empty where there is nothing to check. The rows that set it all expect a rebuild,
        // so the newest client is one their own change made.
        std::function<void(const LLMClientSettings&)> newestClient = {};
    };
    // clang-format off
    const Case cases[] = {
        {"the back end already selected", LLMBackend::Local,
         [](AppState& s) { s.backends()->setLLMBackend(LLMBackend::Local); }, 0, std::nullopt},
        {"a blank local model", LLMBackend::Local, [](AppState& s) { s.backends()->setOllamaModel(QStringLiteral(" \n\t")); },
         0, std::nullopt},
        {"a local model with blanks, then the same again", LLMBackend::Local,
         [](AppState& s) {
             // The blanks are trimmed before storing, so the second call brings the value already
             // held and does nothing: one rebuild for two calls.
             s.backends()->setOllamaModel(QStringLiteral(" qwen2.5:7b\n"));
             s.backends()->setOllamaModel(QStringLiteral("qwen2.5:7b"));
         },
         1, std::pair{QStringLiteral("ollamaModel"), QVariant(QStringLiteral("qwen2.5:7b"))}, true,
         [](const LLMClientSettings& c) { EXPECT_EQ(c.ollamaModel, QStringLiteral("qwen2.5:7b")); }},
        {"a local model while the cloud is used", LLMBackend::DeepSeek,
         [](AppState& s) { s.backends()->setOllamaModel(QStringLiteral("qwen2.5:7b")); }, 0,
         std::pair{QStringLiteral("ollamaModel"), QVariant(QStringLiteral("qwen2.5:7b"))}, true},
        {"the cloud address, stored as typed", LLMBackend::DeepSeek,
         [](AppState& s) { s.backends()->setCloudBaseURL(QStringLiteral(" https://api.example.com/v1/ ")); }, 1,
         std::pair{QStringLiteral("cloudBaseURL"), QVariant(QStringLiteral(" https://api.example.com/v1/ "))},
         false,
         [](const LLMClientSettings& c) {
             // Neither the outer blanks nor the trailing slash is removed on the way to the client
             // settings, unlike the local model name, which is trimmed.
             EXPECT_EQ(c.cloudBaseURL, QStringLiteral(" https://api.example.com/v1/ "));
         }},
        {"the same cloud model twice", LLMBackend::DeepSeek,
         [](AppState& s) {
             // The cloud model setter does not compare with the value it holds, so two equal calls
             // give two rebuilds, where the local model setter would give one.
             s.backends()->setDeepSeekModel(QStringLiteral("deepseek-chat"));
             s.backends()->setDeepSeekModel(QStringLiteral("deepseek-chat"));
         },
         2, std::pair{QStringLiteral("deepSeekModel"), QVariant(QStringLiteral("deepseek-chat"))}},
        {"thinking", LLMBackend::DeepSeek, [](AppState& s) { s.backends()->setDeepSeekThinking(true); }, 1,
         std::pair{QStringLiteral("deepSeekThinking"), QVariant(true)}, false,
         [](const LLMClientSettings& c) { EXPECT_TRUE(c.deepSeekThinking); }},
        {"effort", LLMBackend::DeepSeek, [](AppState& s) { s.backends()->setDeepSeekEffort(QStringLiteral("high")); }, 1,
         std::pair{QStringLiteral("deepSeekEffort"), QVariant(QStringLiteral("high"))}},
        {"the cloud model while Ollama is used", LLMBackend::Local,
         [](AppState& s) { s.backends()->setDeepSeekModel(QStringLiteral("deepseek-chat")); }, 0,
         std::pair{QStringLiteral("deepSeekModel"), QVariant(QStringLiteral("deepseek-chat"))}},
        {"the cloud key while Ollama is used", LLMBackend::Local,
         [](AppState& s) { s.backends()->setDeepSeekKey(QStringLiteral("sk-local-unused")); }, 0, std::nullopt},
        {"the cloud key while the cloud is used", LLMBackend::DeepSeek,
         [](AppState& s) { s.backends()->setDeepSeekKey(QStringLiteral("sk-new")); }, 1, std::nullopt, false,
         [](const LLMClientSettings& c) { EXPECT_EQ(c.deepSeekKey, QStringLiteral("sk-new")); }},
    };
    // clang-format on
    const QStringList keys = {"llmBackend",       "ollamaModel",    "cloudBaseURL", "deepSeekModel",
                              "deepSeekThinking", "deepSeekEffort", "deepSeekKey"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        // Goes past the setter, so no llmBackend preference is written. The first row relies on
        // that, as it expects none of the keys to exist.
        state.backends()->assignBackend(c.selected, AppStateTestAccess::key());
        AppStateTestAccess::setLlmTestResult(state, earlierResult);
        // Both baselines are taken after the setup, so a client made while the state was built or
        // prepared is not counted as a rebuild.
        const auto generation = state.languageModel()->generation();
        const size_t made = harness.clientsMade.size();

        c.change(state);

        EXPECT_EQ(int(harness.clientsMade.size() - made), c.rebuilds);
        EXPECT_EQ(int(state.languageModel()->generation() - generation), c.rebuilds);
        // The check for an empty list matters because back() on an empty vector is undefined.
        if (c.newestClient && !harness.clientsMade.empty()) {
            c.newestClient(harness.clientsMade.back());
        }
        for (const QString& key : keys) {
            if (c.stored && c.stored->first == key) {
                // Compared as text, so a boolean matches whether it is read back as a bool or as
                // the string "true".
                EXPECT_EQ(Preferences::value(key).toString(), c.stored->second.toString())
                    << key.toStdString();
            } else {
                // Asks whether the key exists rather than what it holds, so even an empty value
                // written by mistake fails the row.
                EXPECT_FALSE(Preferences::contains(key)) << key.toStdString();
            }
        }
        EXPECT_EQ(state.connectionTests()->llmTestResult(),
                  c.clearsTestResult ? std::nullopt : std::optional(earlierResult));
        // Lets work the change may have started finish while the state and the harness still
        // exist.
        settle();
    }
}

// Runs once without a key and once with one. Availability must follow from the presence of the key
// alone, since the server is there to show that no POST reaches it.
TEST(BackendSettings, SwitchingToTheCloudProbesTheNewClientWithoutSendingAnything) {
    for (const QString& key : {QString(), QStringLiteral("sk-quillmere-probe")}) {
        SCOPED_TRACE(key.toStdString());
        RecordingServer cloud;
        // Matches a POST to any path, so a request to an unexpected endpoint is recorded too.
        cloud.loop.server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
            cloud.record(req);
            res.status = 500;
        });
        ASSERT_TRUE(cloud.start());
        AppHarness harness;
        AppState& state = makeWithRealClients(harness, RecordingServer::deadAddress());
        state.backends()->assignCloudBaseURL(cloud.url(QStringLiteral("/v1")).toString(),
                                             AppStateTestAccess::key());
        state.backends()->assignDeepSeekKey(key, AppStateTestAccess::key());
        // Starts from the opposite of what is expected: true without a key, false with one. The
        // wait below therefore cannot pass before the probe's result has landed.
        state.languageModel()->assignAvailable(key.isEmpty(), AppStateTestAccess::key());
        AppStateTestAccess::setLlmTestResult(state, earlierResult);

        state.backends()->setLLMBackend(LLMBackend::DeepSeek);

        ASSERT_TRUE(
            waitUntil([&] { return state.languageModel()->available() == !key.isEmpty(); }));
        // Gives late results and requests time to arrive before availability is read again and the
        // server's record is checked.
        settle();
        EXPECT_EQ(state.languageModel()->available(), !key.isEmpty());
        EXPECT_TRUE(cloud.seen().empty());
        EXPECT_EQ(Preferences::value(QStringLiteral("llmBackend")).toString(),
                  QStringLiteral("deepseek"));
        EXPECT_EQ(state.connectionTests()->llmTestResult(), std::nullopt);
        EXPECT_TRUE(sessionLogText().contains(QStringLiteral(" llm backend: deepseek\n")));
        EXPECT_FALSE(sessionLogText().contains(QStringLiteral("sk-quillmere-probe")));
    }
}

TEST(BackendSettings, SwitchingBackToOllamaTakesItsAvailabilityFromTheServer) {
    RecordingServer ollama;
    ollama.loop.server.Get("/api/tags", [&](const httplib::Request& req, httplib::Response& res) {
        ollama.record(req);
        res.set_content(Replies::ollamaTags({QStringLiteral("qwen2.5:7b")}), "application/json");
    });
    ASSERT_TRUE(ollama.start());
    AppHarness harness;
    AppState& state = makeWithRealClients(harness, ollama.url());
    state.backends()->assignBackend(LLMBackend::DeepSeek, AppStateTestAccess::key());
    // The chosen model is the one the server lists, so the tags reply can make the back end
    // available.
    state.backends()->assignOllamaModel(QStringLiteral("qwen2.5:7b"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(false, AppStateTestAccess::key());

    state.backends()->setLLMBackend(LLMBackend::Local);

    ASSERT_TRUE(waitUntil([&] { return state.languageModel()->available(); }));
    // Read without a further wait, so the daemon state and the model list must be in place by the
    // time availability turns true.
    EXPECT_TRUE(state.ollama()->daemonRunning());
    EXPECT_EQ(state.ollama()->installedModels(), QStringList{QStringLiteral("qwen2.5:7b")});
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral(" llm backend: local\n")));
}

// A client whose availability probe waits until the test opens its gate.
class GatedClient final : public LLMClient {
public:
    // Both flags are atomic because the test's thread and the probing worker share them. The
    // second is mutable because the const probe sets it.
    std::atomic<bool> open{false};
    mutable std::atomic<bool> probing{false};

    int summaryChunkCharacterBudget() const override { return 1000; }
    int summaryGlossaryLimit() const override { return 10; }
    // Ignores its stop token, so even a cancelled probe runs on until the gate opens and then
    // reports true. A gate left closed would keep its worker busy for good.
    bool isAvailable(std::stop_token) const override {
        probing = true;
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::expected<QList<TermResult>, LLMError> extractTerms(const QString&, const QStringList&,
                                                            const QString&,
                                                            std::stop_token) const override {
        return QList<TermResult>{};
    }
    std::expected<QString, LLMError> correctSentence(const QString& s, const QStringList&,
                                                     const std::optional<QString>&, const QString&,
                                                     std::stop_token) const override {
        return s;
    }
    std::expected<ChunkSummaryPayload, LLMError> summarizeChunk(const QString&, const QStringList&,
                                                                const QString&,
                                                                std::stop_token) const override {
        return std::unexpected(LLMError{DeepSeekError{}});
    }
    std::expected<OverviewSummaryPayload, LLMError>
    summarizeOverview(const QString&, const QStringList&, const QString&,
                      std::stop_token) const override {
        return std::unexpected(LLMError{DeepSeekError{}});
    }
};

TEST(BackendSettings, AProbeOfAReplacedClientIsDroppedAndOneOfTheCurrentClientApplies) {
    AppHarness harness;
    // Shares ownership with the state, so the test can still open the gate of a client the state
    // has already replaced.
    std::vector<std::shared_ptr<GatedClient>> clients;
    AppState& state = harness.make([&](AppEnvironment& env) {
        env.makeLLMClient = [&](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> {
            clients.push_back(std::make_shared<GatedClient>());
            return clients.back();
        };
    });
    state.backends()->assignDeepSeekKey(QStringLiteral("sk"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(false, AppStateTestAccess::key());

    state.backends()->setLLMBackend(LLMBackend::DeepSeek);
    const auto probed = clients.back();
    // The probe must be inside the client before the client is replaced; otherwise the test would
    // not cover a result that arrives late.
    ASSERT_TRUE(waitUntil([&] { return probed->probing.load(); }));
    state.backends()->setDeepSeekModel(
        QStringLiteral("another-model")); // replaces the probed client
    probed->open = true;
    settle();
    // The old probe has returned true by now, so a value still false means its result was dropped.
    EXPECT_FALSE(state.languageModel()->available());

    // Choosing the back end already selected does nothing, so the test goes through Local to get a
    // new cloud client and a new probe.
    state.backends()->setLLMBackend(LLMBackend::Local);
    state.backends()->setLLMBackend(LLMBackend::DeepSeek);
    clients.back()->open = true;
    ASSERT_TRUE(waitUntil([&] { return state.languageModel()->available(); }));
    // settle() waits for the workers without a time limit, so a probe still held at a closed gate
    // would hang the test.
    for (const auto& client : clients) {
        client->open = true;
    }
    settle();
}

} // namespace
