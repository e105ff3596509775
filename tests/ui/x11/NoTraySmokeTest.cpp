// A desktop without a tray (with-desktop.sh without trayer): the panel lives
// in its window and stays on screen whatever asks for the tray's popup, and a
// second launch of the real program brings that window back.
#include "AppStateTestAccess.h"
#include "X11Desktop.h"
#include "app/BackendSettings.h"
#include "app/LiveIntake.h"
#include "app/SessionWorkers.h"
#include "app/WindowController.h"
#include "support/QtPrinters.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"
#include "ui/support/ShellFixture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

namespace {

using namespace X11Desktop;
using Mode = AppState::WindowMode;

bool desktopWithoutTray() {
    return hostsThisProgram() && !QSystemTrayIcon::isSystemTrayAvailable();
}

QString focusedWindow() {
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed();
}

QQuickItem* itemNamed(QQuickWindow* window, const char* name) {
    for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
        if (item->objectName() == QLatin1String(name)) {
            return item;
        }
    }
    return nullptr;
}

class WithoutATray : public ShellFixture<> {
protected:
    void SetUp() override {
        if (!desktopWithoutTray()) {
            GTEST_SKIP() << "needs an X desktop without a tray (Xvfb, openbox, xdotool, xprop)";
        }
        // The tray asked for, as the program asks for it.
        makeWithShell({.useTray = true});
    }
    bool panelOnScreen() const {
        return window && window->isVisible() && window->isExposed() &&
               shell->detached()->window() == window &&
               state->windows()->windowMode() != Mode::Popover;
    }

    QQuickWindow* window = nullptr;
};

TEST_F(WithoutATray, ThePanelStaysInItsWindowWhateverAsksForThePopup) {
    ASSERT_TRUE(state->windows()->trayMissing());
    ASSERT_NE(shell->detached(), nullptr) << "the panel did not open in its window";
    window = shell->detached()->window();
    ASSERT_TRUE(waitUntil([&] { return panelOnScreen(); }));
    QQuickItem* toPopup = itemNamed(window, "toPopoverButton");
    ASSERT_NE(toPopup, nullptr);
    EXPECT_FALSE(toPopup->isVisible()) << "the panel offers the tray it cannot go to";

    // The general tab's option, clicked with the pointer.
    state->windows()->openSettings(AppState::SettingsTab::General);
    QQuickWindow* settings =
        dynamic_cast<SettingsWindowManager*>(state->windows()->windowManager())->window();
    ASSERT_TRUE(waitUntil([&] { return settings->isExposed(); }));
    QQuickItem* option = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (option = itemNamed(settings, "windowMode0")) && option->width() > 0; }));
    EXPECT_FALSE(option->isEnabled());
    EXPECT_TRUE(itemNamed(settings, "windowModeNote")->isVisible());
    click(option->mapToGlobal(QPointF(option->width() / 2, option->height() / 2)).toPoint());
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(panelOnScreen());

    // The pin command and the panel menu's entry keep the window too.
    state->windows()->toggleDetachedWindow();
    EXPECT_TRUE(panelOnScreen());
    state->windows()->setWindowMode(Mode::Popover);
    EXPECT_TRUE(panelOnScreen());

    // A click on another program's window leaves it on screen, where the
    // tray's popup would have hidden.
    QProcess other;
    other.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+40+500"),
                                             QStringLiteral("another program")});
    std::optional<Window> otherWindow;
    ASSERT_TRUE(waitUntil([&] {
        const auto windows = visibleWindows(QStringLiteral("xmessage"));
        otherWindow = windows.isEmpty() ? std::nullopt : std::optional(windows.constFirst());
        return otherWindow.has_value();
    }));
    click(otherWindow->geometry.topLeft() + QPoint(10, 10));
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(panelOnScreen());
    other.kill();
    other.waitForFinished();
}

// Finds speech in every buffer but its last tenth of a second and answers
// once its gate is open: the last sentence of a stopped session takes as
// long as the test says.
class HeldRecognizer final : public ASREngine {
public:
    std::vector<SpeechSpan> detectSpeech(std::span<const float> samples) override {
        return {{0.05, std::max(0.05, double(samples.size()) / 16000.0 - 0.1)}};
    }
    std::expected<std::vector<ASRSegment>, Error> transcribe(std::span<const float>,
                                                             std::stop_token) override {
        gate.pass();
        return std::vector<ASRSegment>{{QStringLiteral("最后一句话"), 0.0f, {}}};
    }
    void setForcedLanguage(const std::optional<QString>&) override {}
    void setHotwords(const QStringList&) override {}

    TestGate gate;
};

// Closing the window would end the program while it records: it asks
// first. Going on is the default (Esc); stopping by keyboard (Left, Return)
// finishes the last sentence, then quits. Idle, a close quits at once.
TEST_F(WithoutATray, ClosingTheWindowWhileRecordingAsksAndStoppingFinishesTheLastSentence) {
    window = shell->detached()->window();
    ASSERT_TRUE(waitUntil([&] { return panelOnScreen(); }));
    auto engine = std::make_shared<HeldRecognizer>();
    state->backends()->setASRBackend(AppState::ASRBackend::Remote);
    harness.recognizers->nextRemote = engine;
    state->session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    QFuture<void> started = state->start();
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    ASSERT_EQ(state->session()->phase(), AppState::Phase::Running);
    state->workers().ring->write(std::vector<float>(32000, 0.1f));
    engine->gate.close();

    // A popup, not an item of the window's own.
    QObject* question = window->findChild<QObject*>(QStringLiteral("quitConfirmation"));
    ASSERT_NE(question, nullptr);
    const auto asking = [&] { return question->property("opened").toBool(); };
    window->close();
    ASSERT_TRUE(waitUntil(asking)) << "the close did not ask";
    EXPECT_TRUE(panelOnScreen());
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !question->property("visible").toBool(); }));
    EXPECT_EQ(state->session()->phase(), AppState::Phase::Running);
    EXPECT_TRUE(panelOnScreen());

    window->close();
    ASSERT_TRUE(waitUntil(asking));
    bool quitAsked = false;
    QMetaObject::Connection quitting =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitAsked = true; });
    // The program's loop, which the stop and quit end; a test that hangs
    // ends it too.
    QTimer::singleShot(300, [] {
        key(QStringLiteral("Left"));
        key(QStringLiteral("Return"));
    });
    QTimer::singleShot(800, [&] {
        EXPECT_EQ(state->session()->phase(), AppState::Phase::Idle);
        EXPECT_TRUE(state->live()->finishingSpeech()) << "quit before the last sentence was in";
        engine->gate.open();
    });
    QTimer::singleShot(15000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the program did not quit";
    QObject::disconnect(quitting);
    EXPECT_TRUE(quitAsked);
    ASSERT_EQ(state->session()->transcript().count(), 1);
    EXPECT_EQ(state->session()->transcript().at(0).text, QStringLiteral("最后一句话"));
}

TEST(ProgramWithoutATray, ASecondLaunchBringsTheRunningPanelWindowBack) {
    if (!desktopWithoutTray()) {
        GTEST_SKIP() << "needs an X desktop without a tray (Xvfb, openbox, xdotool, xprop)";
    }
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    const auto panel = [] {
        for (const Window& window : visibleWindows(QStringLiteral("quillmere"))) {
            if (window.geometry.width() >= 360 && window.geometry.height() >= 420) {
                return std::optional(window);
            }
        }
        return std::optional<Window>();
    };
    std::optional<Window> shown;
    ASSERT_TRUE(waitUntil([&] { return (shown = panel()).has_value(); }, 15000))
        << "the panel's window did not open";

    run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), shown->id});
    ASSERT_TRUE(waitUntil([&] { return !panel().has_value(); })) << "the window did not minimise";

    QProcess second;
    second.start(QStringLiteral(QUILLMERE_PROGRAM), {});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const auto back = panel();
        return back && back->id == shown->id && focusedWindow() == back->id;
    })) << "the running instance's window did not come back to the front";
    EXPECT_EQ(program.state(), QProcess::Running);

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));
}

} // namespace
