/*
 * Checks what a newly made AppState holds: defaults when nothing is stored, settings from
 * Preferences, keys from the vault, and the notices raised by leftover data. Most tests store
 * their data first and call harness.make() afterwards, because the state reads it while it is
 * being made. A further launch is played by harness.destroy() and another make(), which sees what
 * the launch before left in storage. The history list comes later from a worker, so tests wait for
 * it before they look. The readiness test works differently and changes the inputs of one living
 * state.
 */
#include "AppStateTestAccess.h"
#include "app/AppVersion.h"
#include "CoreTestSupport.h"
#include "app/HistoryController.h"
#include "app/TermExplanation.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"

#include "data/CredentialVault.h"
#include "data/Preferences.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

namespace Fields = StateEnums;

// Nothing is stored before make(), so each value here is the one used when its key is absent.
TEST(Startup, FirstLaunchGivesTheDefaults) {
    AppHarness harness;
    AppState& state = harness.make();

    EXPECT_EQ(state.session()->language(), Fields::AudioLanguage::Auto);
    EXPECT_EQ(state.backends()->asrBackend(), Fields::ASRBackend::Local);
    EXPECT_EQ(state.backends()->remoteASRURL(), QStringLiteral("http://127.0.0.1:8000/v1"));
    EXPECT_EQ(state.backends()->remoteASRModel(), QStringLiteral("whisper-large-v3-turbo"));
    EXPECT_EQ(state.backends()->remoteASRKey(), QString());
    EXPECT_EQ(state.backends()->backend(), Fields::LLMBackend::Local);
    EXPECT_EQ(state.backends()->ollamaModel(), QStringLiteral("qwen3.5:4b"));
    // Only the scheme is held fixed, so the default address may change without breaking this test,
    // but not to plain http.
    EXPECT_TRUE(state.backends()->cloudBaseURL().startsWith(QStringLiteral("https://")));
    EXPECT_EQ(state.backends()->deepSeekModel(), QStringLiteral("deepseek-chat"));
    EXPECT_FALSE(state.backends()->deepSeekThinking());
    EXPECT_EQ(state.backends()->deepSeekEffort(), QStringLiteral("low"));
    EXPECT_TRUE(state.explanation()->hotwords().isEmpty());
    EXPECT_FALSE(state.windows()->detachedAlwaysOnTop());
    EXPECT_EQ(state.update()->dismissedUpdateVersion(), QString());
    EXPECT_EQ(state.session()->source(), AudioSource::system());
    EXPECT_EQ(state.windows()->windowMode(), Fields::WindowMode::Popover);
    EXPECT_EQ(state.session()->phase(), Fields::Phase::Idle);
    EXPECT_FALSE(state.session()->notice().has_value());
    EXPECT_TRUE(state.languageModel()->available());
    // The start date comes from the harness clock, which makes an exact comparison possible.
    EXPECT_EQ(state.session()->currentSessionStartDate(), harness.now);

    // Both user files exist afterwards; the client was built from the
    // settings just read.
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(QStringLiteral("terms.txt"))));
    EXPECT_TRUE(QFile::exists(DataFolder::filePath(QStringLiteral("scene.txt"))));
    // The files were just created, so whatever they contain at first must read as no terms and no
    // scene. QString() also compares equal to an empty, non-null string.
    EXPECT_TRUE(state.domain()->userTerms().isEmpty());
    EXPECT_EQ(state.domain()->scenePrompt(), QString());
    // back() on an empty container is undefined, so the test stops here if no client was made.
    ASSERT_FALSE(harness.clientsMade.empty());
    EXPECT_EQ(harness.clientsMade.back().backend, Fields::LLMBackend::Local);
    EXPECT_EQ(harness.clientsMade.back().ollamaModel, QStringLiteral("qwen3.5:4b"));
    EXPECT_NE(state.languageModel()->client(), nullptr);
}

TEST(Startup, StoredPreferencesReadByTheTable) {
    // One stored value and a check on the state made from it. The checks are generic lambdas,
    // which std::function calls with a const AppState, so they can only read.
    struct Case {
        const char* key;
        QVariant stored;
        std::function<bool(const AppState&)> holds;
        const char* meaning;
    };
    // A key that appears more than once shows where reading falls back: audioLanguage gives Auto
    // for "fr" and for an empty text, but En for "en". The free text remoteASRURL has no such
    // fallback and stays empty when stored empty.
    const std::vector<Case> cases = {
        {"audioLanguage", QStringLiteral("fr"),
         [](auto& s) { return s.session()->language() == Fields::AudioLanguage::Auto; },
         "an unknown language reads as auto"},
        {"audioLanguage", QString(),
         [](auto& s) { return s.session()->language() == Fields::AudioLanguage::Auto; },
         "an empty language reads as auto"},
        {"audioLanguage", QStringLiteral("en"),
         [](auto& s) { return s.session()->language() == Fields::AudioLanguage::En; }, "a known language"},
        {"asrBackend", QStringLiteral("Remote"),
         [](auto& s) { return s.backends()->asrBackend() == Fields::ASRBackend::Local; },
         "raw values compare exactly"},
        {"asrBackend", QStringLiteral("remote"),
         [](auto& s) { return s.backends()->asrBackend() == Fields::ASRBackend::Remote; },
         "the remote recogniser"},
        {"llmBackend", QString(),
         [](auto& s) { return s.backends()->backend() == Fields::LLMBackend::Local; },
         "an empty back end reads as local"},
        {"llmBackend", QStringLiteral("deepseek"),
         [](auto& s) { return s.backends()->backend() == Fields::LLMBackend::DeepSeek; },
         "the cloud back end"},
        {"remoteASRURL", QString(), [](auto& s) { return s.backends()->remoteASRURL().isEmpty(); },
         "a stored empty text is kept, not replaced by the default"},
        {"ollamaModel", QStringLiteral("llama3"),
         [](auto& s) { return s.backends()->ollamaModel() == QStringLiteral("llama3"); },
         "a stored model"},
        {"deepSeekThinking", true, [](auto& s) { return s.backends()->deepSeekThinking(); },
         "a stored switch"},
        {"deepSeekEffort", QStringLiteral("high"),
         [](auto& s) { return s.backends()->deepSeekEffort() == QStringLiteral("high"); },
         "a stored effort"},
        {"hotwords", QStringList{QStringLiteral("Kafka")},
         [](auto& s) {
             return s.explanation()->hotwords() == QStringList{QStringLiteral("Kafka")};
         },
         "a list of one"},
        {"hotwords", QStringList{QStringLiteral("Kafka"), QStringLiteral("Flink")},
         [](auto& s) {
             return s.explanation()->hotwords() ==
                    QStringList{QStringLiteral("Kafka"), QStringLiteral("Flink")};
         },
         "a list in its order"},
        {"detachedAlwaysOnTop", true,
         [](auto& s) {
             // Both halves are needed: the switch must have been read as true, and the window must
             // still open as a popover rather than detached.
             return s.windows()->detachedAlwaysOnTop() &&
                    s.windows()->windowMode() == Fields::WindowMode::Popover;
         },
         "the pinned choice is read, yet every launch starts in the popover"},
        {"qmDismissedUpdateVersion", QStringLiteral("2.0.1"),
         [](auto& s) { return s.update()->dismissedUpdateVersion() == QStringLiteral("2.0.1"); },
         "the dismissed version"},
    };
    for (const Case& c : cases) {
        // A harness per row keeps the value stored by one row from reaching the next. The value
        // must be stored before make(), which is when it is read.
        AppHarness harness;
        Preferences::setValue(QString::fromLatin1(c.key), c.stored);
        const AppState& state = harness.make();
        EXPECT_TRUE(c.holds(state)) << c.key << ": " << c.meaning;
        // Holds for each row, as none of the stored settings may move the source away from system
        // audio.
        EXPECT_EQ(state.session()->source(), AudioSource::system()) << c.key;
    }
}

TEST(Startup, AStoredModelShowsWhetherOneWasEverChosen) {
    // The Ollama refresh picks a model only while none was ever stored, so
    // start-up must not write the default back.
    AppHarness harness;
    // The getter answers qwen3.5:4b even with nothing stored, as the first-launch test shows. Only
    // the presence of the key tells a default from a choice, so it must still be absent after a
    // launch.
    harness.make();
    EXPECT_FALSE(Preferences::contains(QStringLiteral("ollamaModel")));
}

// Runs three launches over the same storage. Both notices are due at the first, which shows the
// one about the draft; the second launch shows the update notice, and the third shows none.
TEST(Startup, LeftoverDraftComesBeforeThePostUpdateNotice) {
    AppHarness harness;
    const SavedSession leftover = makeSession({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")},
                                              harness.now.addDays(-1));
    SessionStore::saveDraft(leftover);
    Preferences::setValue(QStringLiteral("qmPostUpdateCompletedVersion"), QStringLiteral("1.2.0"));

    AppState& first = harness.make();
    EXPECT_EQ(first.session()->notice(), QStringLiteral("已自动恢复上次未归档会话（3 句），可在「历史会话」查看。"));
    // The key is kept while the other notice has the band; removing it now would lose the update
    // notice for good.
    EXPECT_TRUE(Preferences::contains(QStringLiteral("qmPostUpdateCompletedVersion")));
    // The draft is moved, not copied: its file is gone and the history holds one session with the
    // same id. A draft left in place would be recovered again at the next launch.
    EXPECT_FALSE(QFile::exists(draftPath()));
    ASSERT_TRUE(waitForHistory(first));
    ASSERT_EQ(first.history()->sessions().size(), 1);
    EXPECT_EQ(first.history()->sessions().front().id, leftover.id);

    harness.destroy();
    AppState& second = harness.make();
    EXPECT_EQ(second.session()->notice(),
              QStringLiteral("已完成自动安装与重启，当前已运行 Quillmere v") + AppVersion::current() +
                  QStringLiteral("！"));
    // The key goes once its notice has been shown, and that is what keeps the third launch quiet.
    EXPECT_FALSE(Preferences::contains(QStringLiteral("qmPostUpdateCompletedVersion")));

    harness.destroy();
    EXPECT_FALSE(harness.make().session()->notice().has_value()) << "the notice shows once";
}

// An empty version counts as nothing to announce, and the key is removed only along with a notice,
// so it is still there afterwards.
TEST(Startup, AnEmptyPostUpdateKeyShowsNothingAndStays) {
    AppHarness harness;
    Preferences::setValue(QStringLiteral("qmPostUpdateCompletedVersion"), QString());
    EXPECT_FALSE(harness.make().session()->notice().has_value());
    EXPECT_TRUE(Preferences::contains(QStringLiteral("qmPostUpdateCompletedVersion")));
}

TEST(Startup, AnEmptyLeftoverDraftIsRemovedWithoutANotice) {
    AppHarness harness;
    SavedSession empty = makeSession({}, harness.now);
    // The draft is written here through QFile, which does not create missing folders, so the
    // folder has to exist before the file is opened.
    DataFolder::ensureExists();
    QFile file(draftPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(empty.encode(false));
    // QFile buffers its writes. Closing it puts the whole draft on disk before make() reads it.
    file.close();
    EXPECT_FALSE(harness.make().session()->notice().has_value());
    EXPECT_FALSE(QFile::exists(draftPath()));
}

// The recogniser's key is already in the vault and is simply read. The DeepSeek key lies in
// Preferences and must end up in the vault, usable in this same launch, and gone from Preferences.
TEST(Startup, VaultReadsMoveTheLegacyKeyIn) {
    AppHarness harness;
    ASSERT_TRUE(CredentialVault::set(QStringLiteral("asr-secret"), QString::fromLatin1(CredentialVault::remoteASRKey)));
    Preferences::setValue(QStringLiteral("deepSeekKey"), QStringLiteral("sk-legacy"));

    AppState& state = harness.make();
    EXPECT_EQ(state.backends()->remoteASRKey(), QStringLiteral("asr-secret"));
    EXPECT_EQ(state.backends()->deepSeekKey(), QStringLiteral("sk-legacy"));
    EXPECT_FALSE(Preferences::contains(QStringLiteral("deepSeekKey")));
    // The vault is asked directly, since the state would hold the right key even if it had only
    // been read from Preferences and never stored.
    EXPECT_EQ(CredentialVault::get(QString::fromLatin1(CredentialVault::cloudAPIKey)), QStringLiteral("sk-legacy"));
}

// The old copy may be removed only after the vault has taken the key. With writes refused, this
// launch still uses the key and Preferences keeps it, so a later launch can try again.
TEST(Startup, ALegacyKeyTheVaultRefusesStaysForTheNextLaunch) {
    AppHarness harness;
    Preferences::setValue(QStringLiteral("deepSeekKey"), QStringLiteral("sk-legacy"));
    // Set before make(), because the move is tried while the state is being made.
    harness.secrets->failWrites(SecretStore::Error{.kind = SecretStore::Error::Kind::Locked});
    EXPECT_EQ(harness.make().backends()->deepSeekKey(), QStringLiteral("sk-legacy"));
    EXPECT_EQ(Preferences::value(QStringLiteral("deepSeekKey")).toString(), QStringLiteral("sk-legacy"));
}

TEST(Startup, LanguageModelReadiness) {
    struct Case {
        // A model is ready when the probe has not said no and its back end has what it needs. For
        // DeepSeek that is a key with more than white space; for Local it is a running server that
        // lists the chosen model.
        Fields::LLMBackend backend;
        QString key;
        bool daemon;
        QStringList installed;
        bool available;
        bool ready;
        const char* meaning;
    };
    // The same name as the default Ollama model, which this test never changes; with any other
    // name the row that expects a ready local model would fail.
    const QStringList installed{QStringLiteral("qwen3.5:4b")};
    const std::vector<Case> cases = {
        {Fields::LLMBackend::DeepSeek, QStringLiteral(" \n "), false, {}, true, false, "a key of white space"},
        {Fields::LLMBackend::DeepSeek, QStringLiteral("sk-1"), false, {}, true, true, "a key and a usable client"},
        {Fields::LLMBackend::DeepSeek, QStringLiteral("sk-1"), false, {}, false, false, "the probe said no"},
        {Fields::LLMBackend::Local, {}, false, installed, true, false, "the server is down"},
        {Fields::LLMBackend::Local, {}, true, {}, true, false, "the model is not installed"},
        {Fields::LLMBackend::Local, {}, true, installed, true, true, "server up, model installed"},
        {Fields::LLMBackend::Local, {}, true, installed, false, false, "the probe said no"},
    };
    AppHarness harness;
    AppState& state = harness.make();
    // Watches from before the first row, so that a change made by any row is counted.
    QSignalSpy changed(state.languageModel(), &LanguageModel::readyChanged);
    for (const Case& c : cases) {
        // One state serves all rows, so each row sets every input again and nothing carries over.
        // The rows also show that the back ends do not mix: DeepSeek is ready with the server
        // down, and Local with an empty key.
        state.backends()->assignBackend(c.backend, AppStateTestAccess::key());
        state.backends()->assignDeepSeekKey(c.key, AppStateTestAccess::key());
        AppStateTestAccess::setOllamaListing(state, c.daemon, c.installed);
        state.languageModel()->assignAvailable(c.available, AppStateTestAccess::key());
        EXPECT_EQ(state.languageModel()->isReady(), c.ready) << c.meaning;
    }
    // Only asks for some signal, not a number, because a single row may change several inputs.
    EXPECT_GT(changed.count(), 0) << "views that read the readiness follow its inputs";
}

// The sessions are dated two days and one day back. The later one must come first in the list,
// which is empty or incomplete until the worker has delivered it.
TEST(Startup, TheHistoryListArrivesFromAWorker) {
    AppHarness harness;
    const SavedSession older = makeSession({QStringLiteral("旧")}, harness.now.addDays(-2));
    const SavedSession newer = makeSession({QStringLiteral("新")}, harness.now.addDays(-1));
    ASSERT_TRUE(SessionStore::save(older));
    ASSERT_TRUE(SessionStore::save(newer));
    AppState& state = harness.make();
    ASSERT_TRUE(waitForHistory(state));
    ASSERT_EQ(state.history()->sessions().size(), 2);
    EXPECT_EQ(state.history()->sessions().front().id, newer.id);
}

} // namespace
