// The commands handed to the desktop, for real over a private session bus:
// the permission request, relaunch, the panel's pin and the export, each
// sent by dbus-send with a string argument, without one and with one of
// another type; the receiver's subscription and its life beside the state;
// how it reads an argument.
#include "AppStateTestAccess.h"
#include "CommandBusTestSupport.h"
#include "app/CommandInbox.h"
#include "app/ExportController.h"
#include "app/WindowController.h"

#include "support/SessionLogFile.h"

#include "data/Preferences.h"

namespace {

TEST_F(CommandBusTest, RequestPermissionAsksAndLogsTheAnswerWithoutTouchingThePhase) {
    AppState& state = make();
    bool grant = true;
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        harness.permissions->pendingScreen.clear();
        send(QStringLiteral("requestPermission"), form.dbusSendArguments);
        ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
        harness.permissions->pendingScreen.front()(grant);
        EXPECT_EQ(SessionLogFile::messages().last(), QStringLiteral("permission request result: ") +
                                                          (grant ? QStringLiteral("true") : QStringLiteral("false")));
        EXPECT_EQ(state.session()->phase(), AppState::Phase::Idle);
        grant = !grant;
    }
}

TEST_F(CommandBusTest, RelaunchGoesToTheShellWhateverTheArgument) {
    make();
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        harness.shell->log.clear();
        send(QStringLiteral("relaunch"), form.dbusSendArguments);
        EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")});
    }
}

TEST_F(CommandBusTest, PinMovesThePanelBetweenPopupAndWindow) {
    AppState& state = make();
    const AppState::WindowMode after[] = {AppState::WindowMode::Normal, AppState::WindowMode::Popover,
                                          AppState::WindowMode::Normal};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(argumentForms[i].name);
        send(QStringLiteral("pin"), argumentForms[i].dbusSendArguments);
        EXPECT_EQ(state.windows()->windowMode(), after[i]);
        EXPECT_EQ(harness.shell->detachedWindowOpen, after[i] == AppState::WindowMode::Normal);
    }
}

TEST_F(CommandBusTest, ExportHTMLOffersTheSessionOnScreen) {
    AppState& state = make();
    SavedSession shown{.id = QUuid::createUuid(), .date = harness.now};
    shown.terms = {{QStringLiteral("RAG"), QString(), QStringLiteral("检索增强生成")}};
    state.session()->assignViewingHistory(shown, AppStateTestAccess::key());
    harness.saveDialog->answer = std::nullopt; // the user cancels each time
    for (const ArgumentForm& form : argumentForms) {
        SCOPED_TRACE(form.name);
        const size_t before = harness.saveDialog->requests.size();
        send(QStringLiteral("exportHTML"), form.dbusSendArguments);
        ASSERT_TRUE(waitUntil([&] { return harness.saveDialog->requests.size() == before + 1; }));
        EXPECT_EQ(harness.saveDialog->requests.back(),
                  HTMLExporter::savePanelRequest(shown, state.languageModel()->isReady()));
        waitUntil([] { return false; }, 20);
    }
    EXPECT_FALSE(state.exports()->isRunning());
}

TEST_F(CommandBusTest, TheStateSubscribesAtStartUp) {
    AppState& state = harness.make([](AppEnvironment& env) {
        env.startBackgroundWork = true;
        env.updateServiceBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9"));
    });
    send(QStringLiteral("selectLang"), {QStringLiteral("string:en")});
    EXPECT_EQ(state.session()->language(), AppState::AudioLanguage::En);
    send(QStringLiteral("relaunch"));
    EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")}) << "one subscription, one relaunch";
}

TEST_F(CommandBusTest, OnceTheStateIsGoneOnlyRelaunchAndThePermissionRequestAct) {
    AppState& state = make();
    state.session()->assignViewingHistory(
        SavedSession{.id = QUuid::createUuid(),
                     .date = harness.now,
                     .terms = {{QStringLiteral("RAG"), QString(), QString()}}},
        AppStateTestAccess::key());
    harness.destroy();
    const QString logBefore = SessionLogFile::text();

    send(QStringLiteral("exportHTML"));
    send(QStringLiteral("selectLang"), {QStringLiteral("string:zh")});
    send(QStringLiteral("relaunch"));
    send(QStringLiteral("requestPermission"));
    EXPECT_TRUE(harness.saveDialog->requests.empty());
    EXPECT_EQ(harness.shell->log, QStringList{QStringLiteral("relaunch")});
    ASSERT_EQ(harness.permissions->pendingScreen.size(), 1u);
    harness.permissions->pendingScreen.front()(true);
    EXPECT_EQ(SessionLogFile::text(), logBefore);
    EXPECT_FALSE(Preferences::contains(QStringLiteral("audioLanguage")));
}

TEST(CommandArguments, OnlyADBusStringIsAnObject) {
    EXPECT_EQ(CommandInbox::stringArgument({QStringLiteral("zh")}), QStringLiteral("zh"));
    EXPECT_EQ(CommandInbox::stringArgument({QString(), 3}), QString());
    EXPECT_EQ(CommandInbox::stringArgument({}), std::nullopt);
    EXPECT_EQ(CommandInbox::stringArgument({3}), std::nullopt);
    EXPECT_EQ(CommandInbox::stringArgument({QByteArray("zh")}), std::nullopt);
}

} // namespace
