// The commands handed to the desktop, for real over a private session bus:
// the permission request, relaunch, the panel's pin and the export, each
// sent by dbus-send with a string argument, without one and with one of
// another type; the receiver's subscription and its life beside the state;
// how it reads an argument.
#include "AppStateTestAccess.h"
#include "CommandBusTestSupport.h"
#include "app/AppEnvironment.h"
#include "app/CommandInbox.h"
#include "app/ExportController.h"
#include "app/WindowController.h"

#include "support/SessionLogFile.h"

#include "data/Preferences.h"

#include <map>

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

// A command as the tests write it: the name, then its object after a
// colon; a selectMic that a stop came after ends in "+stop".
QString described(const CommandInbox::Command& command) {
    return command.name + (command.object ? QLatin1Char(':') + *command.object : QString()) +
           (command.stopped ? QStringLiteral("+stop") : QString());
}

CommandInbox::Command parsed(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return {parts[0], parts.size() > 1 ? std::optional(parts[1]) : std::nullopt};
}

// What waits in the inbox: its starts, stops and microphone choices come
// down to one, after everything that waited before it, which runs a session
// as the last of them says, on the microphone of the last choice among them;
// the other commands fold as they did.
TEST(CommandInboxFolding, StartsStopsAndMicrophonesWaitingComeDownToTheLast) {
    struct Case {
        const char* name;
        QStringList pushed;
        QStringList taken;
    };
    QStringList alternating;
    for (int i = 0; i < 100; ++i) {
        alternating << QStringLiteral("start") << QStringLiteral("selectMic:usb")
                    << QStringLiteral("stop");
    }
    // clang-format off
    const Case cases[] = {
        {"a start undone", {"start", "stop"}, {"stop"}},
        {"a stop undone", {"stop", "start"}, {"start"}},
        {"the same twice", {"start", "start"}, {"start"}},
        {"a microphone then a stop", {"selectMic:usb", "stop"}, {"selectMic:usb+stop"}},
        {"a microphone without a uid then a stop", {"selectMic", "stop"}, {"selectMic+stop"}},
        {"a start, a microphone, a stop", {"start", "selectMic:usb", "stop"}, {"selectMic:usb+stop"}},
        {"a microphone stopped and started again",
         {"selectMic:usb", "stop", "start"}, {"selectMic:usb"}},
        {"a start after a microphone starts on it", {"selectMic:usb", "start"}, {"selectMic:usb"}},
        {"the later microphone", {"selectMic:usb", "stop", "selectMic:built-in"}, {"selectMic:built-in"}},
        {"a stop then a microphone", {"stop", "selectMic:usb"}, {"selectMic:usb"}},
        {"a hundred alternations", alternating, {"selectMic:usb+stop"}},
        {"among other commands",
         {"start", "pin", "selectLang", "stop", "exportHTML", "selectMic", "start", "pin", "stop", "pin"},
         {"selectLang", "exportHTML", "selectMic+stop", "pin"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandInbox inbox({});
        for (const QString& command : c.pushed) {
            inbox.push(parsed(command));
        }
        QStringList taken;
        while (const auto next = inbox.take()) {
            taken << described(*next);
        }
        EXPECT_EQ(taken, c.taken);
        EXPECT_TRUE(inbox.isEmpty());
    }
}

// Starts, stops and microphone choices that arrive while the burst is being
// worked through come down to the last of them too, carried out once the
// inbox is empty. Here a language carried out sends the next commands, so
// each comes only after the one before was taken. A pin or a language goes
// past a start or stop that waits so; any other command finds it carried
// out first. A microphone that a stop came after is chosen after the stop,
// without a start.
TEST(CommandSlices, StartsAndStopsTakenDuringABurstComeDownToTheLast) {
    struct Case {
        const char* name;
        // What each language sends on being carried out: the command, then
        // its object after a colon.
        std::map<QString, QStringList> sends;
        QStringList done;
    };
    // clang-format off
    const Case cases[] = {
        {"a start undone",
         {{"a", {"start", "selectLang:b"}}, {"b", {"stop"}}},
         {"selectLang a", "selectLang b", "stop"}},
        {"a stop held past a pin",
         {{"a", {"stop", "pin"}}},
         {"selectLang a", "pin", "stop"}},
        {"alternations",
         {{"a", {"start", "selectLang:b"}}, {"b", {"stop", "selectLang:c"}}, {"c", {"start", "selectLang:d"}},
          {"d", {"stop"}}},
         {"selectLang a", "selectLang b", "selectLang c", "selectLang d", "stop"}},
        {"an export after a start",
         {{"a", {"start", "selectLang:b"}}, {"b", {"exportHTML", "stop"}}},
         {"selectLang a", "selectLang b", "start", "exportHTML", "stop"}},
        {"a microphone then a stop",
         {{"a", {"selectMic:usb", "selectLang:b"}}, {"b", {"stop"}}},
         {"selectLang a", "selectLang b", "stop", "selectMic usb without a start"}},
        {"a start, a microphone, a stop",
         {{"a", {"start", "selectLang:b"}}, {"b", {"selectMic:usb", "selectLang:c"}}, {"c", {"stop"}}},
         {"selectLang a", "selectLang b", "selectLang c", "stop", "selectMic usb without a start"}},
        {"a stop then a microphone",
         {{"a", {"stop", "selectLang:b"}}, {"b", {"selectMic:usb"}}},
         {"selectLang a", "selectLang b", "selectMic usb"}},
        {"a microphone before an export",
         {{"a", {"selectMic:usb", "selectLang:b"}}, {"b", {"exportHTML", "stop"}}},
         {"selectLang a", "selectLang b", "selectMic usb", "exportHTML", "stop"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QObject target;
        QStringList done;
        std::unique_ptr<CommandReceiver> receiver;
        const auto record = [&](const char* name) {
            return [&done, name] { done << QString::fromLatin1(name); };
        };
        receiver = std::make_unique<CommandReceiver>(
            AppEnvironment{}, target,
            CommandReceiver::Hooks{
                .start = record("start"),
                .stop = record("stop"),
                .togglePin = record("pin"),
                .exportHTML = record("exportHTML"),
                .selectLanguage =
                    [&](const std::optional<QString>& code) {
                        done << QStringLiteral("selectLang ") + code.value_or(QString());
                        const auto sends = c.sends.find(code.value_or(QString()));
                        for (const QString& command :
                             sends == c.sends.end() ? QStringList() : sends->second) {
                            const CommandInbox::Command next = parsed(command);
                            receiver->receive(next.name, next.object ? QVariantList{*next.object}
                                                                     : QVariantList{});
                        }
                    },
                .selectMicrophone =
                    [&](const std::optional<QString>& uid, bool start) {
                        done << QStringLiteral("selectMic ") + uid.value_or(QString()) +
                                    (start ? QString() : QStringLiteral(" without a start"));
                    },
                .requestPermission = record("requestPermission")});
        receiver->receive(QStringLiteral("selectLang"), {QStringLiteral("a")});
        ASSERT_TRUE(waitUntil(
            [&] { return done.size() >= c.done.size() && !receiver->hasWaitingCommands(); }));
        waitUntil([] { return false; }, 50);
        EXPECT_EQ(done, c.done);
    }
}

} // namespace
