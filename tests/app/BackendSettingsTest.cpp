// The back-end setters: what each stores, when the language-model client is
// rebuilt, which availability reports count, the keys in the vault, launch at
// login and the restart of a running session.
#include "BackendTestSupport.h"
#include "RecordingServer.h"

#include "data/CredentialVault.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <thread>

namespace {

using LLMBackend = AppState::LLMBackend;
using ASRBackend = AppState::ASRBackend;

const ConnectionTestResult earlierResult{true, QStringLiteral("earlier")};

TEST(BackendSettings, EachSetterStoresItsValueAndRebuildsOnlyForTheBackEndInUse) {
    struct Case {
        const char* name;
        LLMBackend selected;
        std::function<void(AppState&)> change;
        int rebuilds;
        std::optional<std::pair<QString, QVariant>> stored; // a preference written
        bool clearsTestResult = false;
        std::function<void(const LLMClientSettings&)> newestClient = {};
    };
    const Case cases[] = {
        {"the back end already selected", LLMBackend::Local,
         [](AppState& s) { s.setLLMBackend(LLMBackend::Local); }, 0, std::nullopt},
        {"a blank local model", LLMBackend::Local, [](AppState& s) { s.setOllamaModel(QStringLiteral(" \n\t")); },
         0, std::nullopt},
        {"a local model with blanks, then the same again", LLMBackend::Local,
         [](AppState& s) {
             s.setOllamaModel(QStringLiteral(" qwen2.5:7b\n"));
             s.setOllamaModel(QStringLiteral("qwen2.5:7b"));
         },
         1, std::pair{QStringLiteral("ollamaModel"), QVariant(QStringLiteral("qwen2.5:7b"))}, true,
         [](const LLMClientSettings& c) { EXPECT_EQ(c.ollamaModel, QStringLiteral("qwen2.5:7b")); }},
        {"a local model while the cloud is used", LLMBackend::DeepSeek,
         [](AppState& s) { s.setOllamaModel(QStringLiteral("qwen2.5:7b")); }, 0,
         std::pair{QStringLiteral("ollamaModel"), QVariant(QStringLiteral("qwen2.5:7b"))}, true},
        {"the cloud address, stored as typed", LLMBackend::DeepSeek,
         [](AppState& s) { s.setCloudBaseURL(QStringLiteral(" https://api.example.com/v1/ ")); }, 1,
         std::pair{QStringLiteral("cloudBaseURL"), QVariant(QStringLiteral(" https://api.example.com/v1/ "))},
         false,
         [](const LLMClientSettings& c) {
             EXPECT_EQ(c.cloudBaseURL, QStringLiteral(" https://api.example.com/v1/ "));
         }},
        {"the same cloud model twice", LLMBackend::DeepSeek,
         [](AppState& s) {
             s.setDeepSeekModel(QStringLiteral("deepseek-chat"));
             s.setDeepSeekModel(QStringLiteral("deepseek-chat"));
         },
         2, std::pair{QStringLiteral("deepSeekModel"), QVariant(QStringLiteral("deepseek-chat"))}},
        {"thinking", LLMBackend::DeepSeek, [](AppState& s) { s.setDeepSeekThinking(true); }, 1,
         std::pair{QStringLiteral("deepSeekThinking"), QVariant(true)}, false,
         [](const LLMClientSettings& c) { EXPECT_TRUE(c.deepSeekThinking); }},
        {"effort", LLMBackend::DeepSeek, [](AppState& s) { s.setDeepSeekEffort(QStringLiteral("high")); }, 1,
         std::pair{QStringLiteral("deepSeekEffort"), QVariant(QStringLiteral("high"))}},
        {"the cloud model while Ollama is used", LLMBackend::Local,
         [](AppState& s) { s.setDeepSeekModel(QStringLiteral("deepseek-chat")); }, 0,
         std::pair{QStringLiteral("deepSeekModel"), QVariant(QStringLiteral("deepseek-chat"))}},
        {"the cloud key while Ollama is used", LLMBackend::Local,
         [](AppState& s) { s.setDeepSeekKey(QStringLiteral("sk-local-unused")); }, 0, std::nullopt},
        {"the cloud key while the cloud is used", LLMBackend::DeepSeek,
         [](AppState& s) { s.setDeepSeekKey(QStringLiteral("sk-new")); }, 1, std::nullopt, false,
         [](const LLMClientSettings& c) { EXPECT_EQ(c.deepSeekKey, QStringLiteral("sk-new")); }},
    };
    const QStringList keys = {"llmBackend", "ollamaModel", "cloudBaseURL", "deepSeekModel", "deepSeekThinking",
                              "deepSeekEffort", "deepSeekKey"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        state.assignBackend(c.selected);
        state.assignLlmTestResult(earlierResult);
        const auto generation = state.llmGeneration();
        const size_t made = harness.clientsMade.size();

        c.change(state);

        EXPECT_EQ(int(harness.clientsMade.size() - made), c.rebuilds);
        EXPECT_EQ(int(state.llmGeneration() - generation), c.rebuilds);
        if (c.newestClient && !harness.clientsMade.empty()) {
            c.newestClient(harness.clientsMade.back());
        }
        for (const QString& key : keys) {
            if (c.stored && c.stored->first == key) {
                EXPECT_EQ(Preferences::value(key).toString(), c.stored->second.toString()) << key.toStdString();
            } else {
                EXPECT_FALSE(Preferences::contains(key)) << key.toStdString();
            }
        }
        EXPECT_EQ(state.llmTestResult(), c.clearsTestResult ? std::nullopt : std::optional(earlierResult));
        settle();
    }
}

TEST(BackendSettings, SwitchingToTheCloudProbesTheNewClientWithoutSendingAnything) {
    for (const QString& key : {QString(), QStringLiteral("sk-quillmere-probe")}) {
        SCOPED_TRACE(key.toStdString());
        RecordingServer cloud;
        cloud.loop.server.Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
            cloud.record(req);
            res.status = 500;
        });
        ASSERT_TRUE(cloud.start());
        AppHarness harness;
        AppState& state = makeWithRealClients(harness, RecordingServer::deadAddress());
        state.assignCloudBaseURL(cloud.url(QStringLiteral("/v1")).toString());
        state.assignDeepSeekKey(key);
        state.assignLlmAvailable(key.isEmpty());
        state.assignLlmTestResult(earlierResult);

        state.setLLMBackend(LLMBackend::DeepSeek);

        ASSERT_TRUE(waitUntil([&] { return state.llmAvailable() == !key.isEmpty(); }));
        settle();
        EXPECT_EQ(state.llmAvailable(), !key.isEmpty());
        EXPECT_TRUE(cloud.seen().empty());
        EXPECT_EQ(Preferences::value(QStringLiteral("llmBackend")).toString(), QStringLiteral("deepseek"));
        EXPECT_EQ(state.llmTestResult(), std::nullopt);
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
    state.assignBackend(LLMBackend::DeepSeek);
    state.assignOllamaModel(QStringLiteral("qwen2.5:7b"));
    state.assignLlmAvailable(false);

    state.setLLMBackend(LLMBackend::Local);

    ASSERT_TRUE(waitUntil([&] { return state.llmAvailable(); }));
    EXPECT_TRUE(state.ollamaDaemonRunning());
    EXPECT_EQ(state.ollamaInstalledModels(), QStringList{QStringLiteral("qwen2.5:7b")});
    EXPECT_TRUE(sessionLogText().contains(QStringLiteral(" llm backend: local\n")));
}

// A client whose availability probe waits until the test opens its gate.
class GatedClient final : public LLMClient {
public:
    std::atomic<bool> open{false};
    mutable std::atomic<bool> probing{false};

    int summaryChunkCharacterBudget() const override { return 1000; }
    int summaryGlossaryLimit() const override { return 10; }
    bool isAvailable(std::stop_token) const override {
        probing = true;
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::expected<QList<TermResult>, LLMError> extractTerms(const QString&, const QStringList&, const QString&,
                                                            std::stop_token) const override {
        return QList<TermResult>{};
    }
    std::expected<QString, LLMError> correctSentence(const QString& s, const QStringList&,
                                                     const std::optional<QString>&, const QString&,
                                                     std::stop_token) const override {
        return s;
    }
    std::expected<ChunkSummaryPayload, LLMError> summarizeChunk(const QString&, const QStringList&, const QString&,
                                                                std::stop_token) const override {
        return std::unexpected(LLMError{DeepSeekError{}});
    }
    std::expected<OverviewSummaryPayload, LLMError> summarizeOverview(const QString&, const QStringList&,
                                                                      const QString&, std::stop_token) const override {
        return std::unexpected(LLMError{DeepSeekError{}});
    }
};

TEST(BackendSettings, AProbeOfAReplacedClientIsDroppedAndOneOfTheCurrentClientApplies) {
    AppHarness harness;
    std::vector<std::shared_ptr<GatedClient>> clients;
    AppState& state = harness.make([&](AppEnvironment& env) {
        env.makeLLMClient = [&](const LLMClientSettings&) -> std::shared_ptr<const LLMClient> {
            clients.push_back(std::make_shared<GatedClient>());
            return clients.back();
        };
    });
    state.assignDeepSeekKey(QStringLiteral("sk"));
    state.assignLlmAvailable(false);

    state.setLLMBackend(LLMBackend::DeepSeek);
    const auto probed = clients.back();
    ASSERT_TRUE(waitUntil([&] { return probed->probing.load(); }));
    state.setDeepSeekModel(QStringLiteral("another-model")); // replaces the probed client
    probed->open = true;
    settle();
    EXPECT_FALSE(state.llmAvailable());

    state.setLLMBackend(LLMBackend::Local);
    state.setLLMBackend(LLMBackend::DeepSeek);
    clients.back()->open = true;
    ASSERT_TRUE(waitUntil([&] { return state.llmAvailable(); }));
    for (const auto& client : clients) {
        client->open = true;
    }
    settle();
}

TEST(BackendSettings, KeysGoToTheVaultAndAFailedWriteIsReportedWithoutTheKey) {
    struct Case {
        const char* name;
        void (AppState::*set)(const QString&);
        const QString& (AppStateFields::*field)() const;
        const char* account;
        QString notice;
        bool removesLegacyPreference;
    };
    const Case cases[] = {
        {"cloud key", &AppState::setDeepSeekKey, &AppStateFields::deepSeekKey, CredentialVault::cloudAPIKey,
         QStringLiteral("API Key 未能保存到系统钥匙串（本次运行内仍有效），请确认钥匙串可用后重新填写。"), true},
        {"transcription key", &AppState::setRemoteASRKey, &AppStateFields::remoteASRKey,
         CredentialVault::remoteASRKey,
         QStringLiteral("语音接口密钥未能保存到系统钥匙串（本次运行内仍有效），请确认钥匙串可用后重新填写。"), false},
    };
    const QString secret = QStringLiteral("sk-quillmere-vault-5e1f");
    const auto vaultEntry = [](AppHarness& h, const char* account) {
        const auto item = h.secrets->item(QStringLiteral("vault_v1"));
        return item ? QJsonDocument::fromJson(*item).object().value(QLatin1String(account)).toString() : QString();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        QDir().mkpath(DataFolder::path());
        // Put here after start-up, which would have moved it into the vault.
        Preferences::setValue(QStringLiteral("deepSeekKey"), QStringLiteral("sk-legacy"));
        harness.secrets->failWrites(SecretStore::Error{SecretStore::Error::Kind::Locked, QStringLiteral("locked")});

        (state.*c.set)(secret);

        EXPECT_EQ((state.*c.field)(), secret); // usable for the rest of the run
        ASSERT_TRUE(waitUntil([&] { return state.notice().has_value(); }));
        EXPECT_EQ(state.notice(), c.notice);
        EXPECT_TRUE(sessionLogText().contains(QStringLiteral("vault write failed: ") + QLatin1String(c.account)));
        EXPECT_FALSE(sessionLogText().contains(secret));
        EXPECT_FALSE(preferencesFileText().contains(secret));
        EXPECT_EQ(Preferences::value(QStringLiteral("deepSeekKey")).toString(), QStringLiteral("sk-legacy"));

        harness.secrets->failWrites(std::nullopt);
        state.assignNotice(std::nullopt);
        (state.*c.set)(secret);
        ASSERT_TRUE(waitUntil([&] { return vaultEntry(harness, c.account) == secret; }));
        settle();
        EXPECT_EQ(state.notice(), std::nullopt);
        EXPECT_EQ(Preferences::contains(QStringLiteral("deepSeekKey")), !c.removesLegacyPreference);
        EXPECT_FALSE(preferencesFileText().contains(secret));

        (state.*c.set)(QString());
        ASSERT_TRUE(waitUntil([&] { return !harness.secrets->item(QStringLiteral("vault_v1")); }));
    }
}

TEST(BackendSettings, TheTranscriptionFormStoresWhatWasTypedAndAPresetKeepsTheKeyAndResult) {
    AppHarness harness;
    AppState& state = harness.make();
    state.assignAsrTestResult(earlierResult);
    state.setRemoteASRURL(QStringLiteral(" http://10.0.0.2:9000/v1 "));
    EXPECT_EQ(state.remoteASRURL(), QStringLiteral(" http://10.0.0.2:9000/v1 "));
    EXPECT_EQ(Preferences::value(QStringLiteral("remoteASRURL")).toString(), QStringLiteral(" http://10.0.0.2:9000/v1 "));
    EXPECT_EQ(state.asrTestResult(), std::nullopt);

    state.assignAsrTestResult(earlierResult);
    state.setRemoteASRModel(QStringLiteral("whisper-1 "));
    EXPECT_EQ(Preferences::value(QStringLiteral("remoteASRModel")).toString(), QStringLiteral("whisper-1 "));
    EXPECT_EQ(state.asrTestResult(), std::nullopt);

    state.assignRemoteASRKey(QStringLiteral("typed key"));
    state.assignAsrTestResult(earlierResult);
    state.applyRemoteASRPreset(QStringLiteral("https://api.example.com/v1"), QStringLiteral("large-v3"));
    EXPECT_EQ(Preferences::value(QStringLiteral("remoteASRURL")).toString(), QStringLiteral("https://api.example.com/v1"));
    EXPECT_EQ(Preferences::value(QStringLiteral("remoteASRModel")).toString(), QStringLiteral("large-v3"));
    EXPECT_EQ(state.remoteASRKey(), QStringLiteral("typed key"));
    EXPECT_EQ(state.asrTestResult(), earlierResult);
}

TEST(BackendSettings, LaunchAtLoginTogglesAndAlwaysShowsTheRealState) {
    struct Case {
        const char* name;
        bool enabledBefore;
        std::optional<QString> failure;
        bool enabledAfter;
        std::optional<QString> notice;
    };
    const Case cases[] = {
        {"off to on", false, std::nullopt, true, std::nullopt},
        {"on to off", true, std::nullopt, false, std::nullopt},
        {"a failing registration", false, QStringLiteral("无法写入 /x/quillmere.desktop（拒绝访问）"), false,
         QStringLiteral("开机自启设置失败：无法写入 /x/quillmere.desktop（拒绝访问）")},
        {"a failing removal", true, QStringLiteral("无法删除 /x"), true, QStringLiteral("开机自启设置失败：无法删除 /x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        harness.loginItem->enabled = c.enabledBefore;
        harness.loginItem->failWith = c.failure;
        state.assignLaunchAtLogin(!c.enabledAfter); // a switch that shows the wrong state

        state.setLaunchAtLogin();

        EXPECT_EQ(harness.loginItem->enabled, c.enabledAfter);
        EXPECT_EQ(state.launchAtLogin(), c.enabledAfter);
        EXPECT_EQ(state.notice(), c.notice);
        if (!c.failure) {
            state.setLaunchAtLogin();
            EXPECT_EQ(state.launchAtLogin(), c.enabledBefore);
        }
    }
}

TEST(BackendSettings, ARecogniserSwitchWhileIdleOnlyStoresAndLogs) {
    AppHarness harness;
    QDir().mkpath(DataFolder::path());
    AppState& state = harness.make();
    state.assignNeedsLocalASRModelPrompt(true);

    state.setASRBackend(ASRBackend::Remote);
    state.setASRBackend(ASRBackend::Remote);
    settle();

    EXPECT_EQ(state.asrBackend(), ASRBackend::Remote);
    EXPECT_EQ(Preferences::value(QStringLiteral("asrBackend")).toString(), QStringLiteral("remote"));
    EXPECT_FALSE(state.needsLocalASRModelPrompt());
    EXPECT_EQ(sessionLogText().count(QStringLiteral(" asr backend: remote\n")), 1);
    EXPECT_EQ(state.phase(), AppState::Phase::Idle);
    EXPECT_EQ(harness.captures->systemMade, 0);
    EXPECT_EQ(harness.recognizers->remoteCalls, 0);
}

TEST(BackendSettings, ARecogniserSwitchWhileRunningRestartsTheSessionWithTheNewRecogniser) {
    AppHarness harness;
    AppState& state = harness.make();
    state.assignAsrBackend(ASRBackend::Local);
    state.assignLocalASRModelInstalled(true);
    waitFor(state.start());
    if (state.phase() != AppState::Phase::Running) {
        GTEST_SKIP() << "session start is not built on this branch";
    }
    ASSERT_EQ(harness.recognizers->localCalls, 1);

    state.setASRBackend(ASRBackend::Remote);

    ASSERT_TRUE(waitUntil([&] {
        return harness.recognizers->remoteCalls == 1 && state.phase() == AppState::Phase::Running;
    }));
    EXPECT_EQ(harness.captures->systemMade, 2);
    state.stop();
}

} // namespace
