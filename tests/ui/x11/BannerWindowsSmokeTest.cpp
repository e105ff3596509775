// The panel's banners in the shell's real windows on a real X server: sets of
// banners that come and go while the tray popup is hidden, then the popup
// opening; and the same changes in a shown detached window that the window
// manager resizes. Every set ends stacked in its fixed order.
#include "AppStateTestAccess.h"
#include "X11Desktop.h"
#include "app/WindowController.h"
#include "support/QtPrinters.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/support/ShellFixture.h"
#include "update/AppReleaseManifest.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace X11Desktop;
using Phase = AppState::Phase;
using Step = std::function<void(AppState&)>;

// The parse result is dereferenced unchecked, so the argument must be a valid version string. The
// .invalid domain is reserved and never resolves, so this URL cannot reach a real download.
AppReleaseManifest release(const char* version) {
    AppReleaseManifest manifest;
    manifest.version = *SemanticVersion::parse(QString::fromLatin1(version));
    manifest.downloadURL = QUrl(QStringLiteral("https://example.invalid/Quillmere.dmg"));
    return manifest;
}

const Step announceUpdate = [](AppState& s) {
    AppStateTestAccess::setUpdateState(s, UpdateUIState::available(release("99.0.0")));
};
// Choosing the remote engine takes the model card away, since that card belongs to the built-in
// engine; localEngine brings it back.
const Step remoteEngine = [](AppState& s) {
    s.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
};
const Step localEngine = [](AppState& s) {
    s.backends()->assignAsrBackend(AppState::ASRBackend::Local, AppStateTestAccess::key());
};
const Step notice = [](AppState& s) {
    s.session()->assignNotice(QStringLiteral("一条提示，长到要在横条里换行显示才能看全的那种提示文字。"),
                   AppStateTestAccess::key());
};
const Step noNotice = [](AppState& s) { s.session()->assignNotice(std::nullopt, AppStateTestAccess::key()); };
// Raises the error banner through the session's phase; idle takes it down again by leaving that
// phase.
const Step failed = [](AppState& s) {
    s.session()->assignPhase(Phase::Failed, QStringLiteral("无法连接声音服务器。"), AppStateTestAccess::key());
};
const Step idle = [](AppState& s) { s.session()->assignPhase(Phase::Idle, AppStateTestAccess::key()); };
const Step micPermission = [](AppState& s) {
    s.session()->assignNeedsMicPermission(true, AppStateTestAccess::key());
};
const Step exporting = [](AppState& s) {
    AppStateTestAccess::setExportProgressText(s, QStringLiteral("AI 正在分段总结（2/5）…"));
};
const Step suggestion = [](AppState& s) {
    AppStateTestAccess::setPendingTermSuggestion(
        s, TermCorrectionSuggestion{.wrongTerm = QStringLiteral("Light M"),
                                    .correctedTerm = QStringLiteral("LiteLLM")});
};
// The session id is read when the step runs, not when the table is built, so the deleted line
// belongs to the session the state holds at that moment.
const Step deletion = [](AppState& s) {
    AppStateTestAccess::setLastDeletedLine(
        s,
        DeletedTranscriptLineSnapshot{.line = TranscriptLine{.text = QStringLiteral("删掉的一句")},
                                      .index = 0,
                                      .sessionID = s.session()->currentSessionID()});
};
const Step undoGone = [](AppState& s) { AppStateTestAccess::setLastDeletedLine(s, std::nullopt); };

// One test parameter: the changes to make and the banners that must remain after the last of them.
struct BannerSet {
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    // Applied one after another, each given time to settle; the state starts
    // with the built-in engine and no model, so the model card shows.
    std::vector<Step> steps;
    // Object names from top to bottom. The comparison is exact, so a missing, extra or misplaced
    // banner fails.
    QStringList shown;
};

// The steps are copied in here during static initialisation, so they must stay defined above this
// table. The expected order does not follow the order of arrival: in ManyComeAndSomeGo,
// micPermission is set third yet stands first. There the notice has been withdrawn, and the
// suggestion is absent because the undo offer holds it back; in the last set undoGone removes that
// offer and termSuggestion appears.
const BannerSet sets[] = {
    {"UpdateAnnouncedUnderTheModelCard", {announceUpdate}, {"localModel", "update"}},
    {"ModelCardReturnsAboveTheUpdate",
     {remoteEngine, announceUpdate, localEngine},
     {"localModel", "update"}},
    {"ManyComeAndSomeGo",
     {notice, failed, micPermission, exporting, announceUpdate, noNotice, deletion, suggestion},
     {"micPermission", "localModel", "update", "undoDelete", "error", "exportProgress"}},
    {"SuggestionFollowsTheUndoOffer",
     {remoteEngine, suggestion, deletion, notice, undoGone, idle},
     {"notice", "termSuggestion"}},
};

class BannersInRealWindows : public ShellFixture<::testing::TestWithParam<BannerSet>> {
protected:
    void SetUp() override {
        if (!hostsThisProgram()) {
            GTEST_SKIP() << whyNoDesktop;
        }
        // With the tray: the popup opens under its icon, as the user opens it.
        makeWithShell({.useTray = true});
    }

    // Settling after each step lets the views act on every change in turn. Without it, a notice
    // set and then withdrawn could pass without its banner ever being built.
    void applySteps() {
        for (const Step& step : GetParam().steps) {
            step(*state);
            settle();
        }
    }

    // What the program's event loop does between two changes, including
    // deleting what the views dropped (a bare processEvents leaves that).
    static void settle() {
        // The condition is never true, so this runs the event loop for the whole time given.
        waitUntil([] { return false; }, 30);
        // The null receiver means every object with a pending deleteLater. The wait that follows
        // lets the views react to those deletions.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([] { return false; }, 10);
    }

    // The banners the window shows, top to bottom; each must sit right under
    // the one before it with a height of its own.
    static QStringList stacked(QQuickWindow* window) {
        QQuickItem* stack = nullptr;
        for (QQuickItem* item : window->findChildren<QQuickItem*>()) {
            if (item->objectName() == QLatin1String("bannerStack")) {
                stack = item;
            }
        }
        if (stack == nullptr) {
            // This failure does not stop the test, but it still marks it failed, so the empty list
            // returned cannot pass for a stack that is rightly empty.
            ADD_FAILURE() << "no banner stack";
            return {};
        }
        std::vector<QQuickItem*> shown;
        // Direct children only; those without a name, hidden or with no height do not count as
        // banners.
        for (QQuickItem* item : stack->childItems()) {
            if (!item->objectName().isEmpty() && item->isVisible() && item->height() > 0) {
                shown.push_back(item);
            }
        }
        // Child order need not match position on screen, so the banners are sorted by where they
        // really sit.
        std::sort(shown.begin(), shown.end(),
                  [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList names;
        // The lower edge of the banners seen so far. With heights 40 and 60, the tops must be 0
        // and 40 and the stack 100 high; any gap or overlap fails.
        qreal bottom = 0;
        for (QQuickItem* item : shown) {
            EXPECT_DOUBLE_EQ(item->y(), bottom)
                << item->objectName().toStdString() << " is not right under the "
                << "banner before it";
            EXPECT_DOUBLE_EQ(item->width(), stack->width()) << item->objectName().toStdString();
            bottom = item->y() + item->height();
            names << item->objectName();
        }
        // With no banners this requires a height of 0, so an empty stack must take no room.
        EXPECT_DOUBLE_EQ(stack->height(), bottom);
        return names;
    }

    // This program's icon in the tray: its small window there.
    static std::optional<Window> trayIcon() {
        // Stays empty if no icon turns up before the wait ends. The 64 pixel limit on both sides
        // tells the icon from the program's larger windows.
        std::optional<Window> found;
        waitUntil([&] {
            for (const Window& window : visibleWindows(QCoreApplication::applicationName())) {
                if (window.geometry.width() <= 64 && window.geometry.height() <= 64 &&
                    !window.geometry.isEmpty()) {
                    found = window;
                }
            }
            return found.has_value();
        });
        return found;
    }
};

TEST_P(BannersInRealWindows, ChangedWhileThePopupIsHiddenThenItOpens) {
    // Obtained before the steps, so the banners change inside an existing hidden window instead of
    // being built once from the final state.
    QQuickWindow* popup = shell->popup()->ensureWindow();
    ASSERT_NE(popup, nullptr);
    applySteps();
    const std::optional<Window> icon = trayIcon();
    ASSERT_TRUE(icon.has_value()) << "no tray icon";
    click(icon->geometry.center());
    ASSERT_TRUE(waitUntil([&] { return popup->isExposed(); })) << "the popup did not open";
    // Being exposed does not mean being laid out: positions and heights are reliable only after
    // the polish pass.
    ASSERT_TRUE(QQuickTest::qWaitForPolish(popup)) << "the popup was not laid out";
    EXPECT_EQ(stacked(popup), GetParam().shown);

    // Hidden again, everything goes, and back.
    shell->popup()->hide();
    // The same clearing serves every set, as clearing something never set does no harm. After
    // ManyComeAndSomeGo, undoGone lets the waiting suggestion through, and it stays until the
    // pending suggestion is cleared below.
    for (const Step& clear : {remoteEngine, noNotice, idle, undoGone}) {
        clear(*state);
        settle();
    }
    state->session()->assignNeedsMicPermission(false, AppStateTestAccess::key());
    AppStateTestAccess::setExportProgressText(*state, std::nullopt);
    AppStateTestAccess::setPendingTermSuggestion(*state, std::nullopt);
    AppStateTestAccess::setUpdateState(*state, UpdateUIState::idle());
    settle();
    shell->popup()->show(QRect());
    ASSERT_TRUE(waitUntil([&] { return popup->isExposed(); }));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(popup)) << "the popup was not laid out";
    EXPECT_EQ(stacked(popup), QStringList());
}

TEST_P(BannersInRealWindows, ChangedInAShownWindowThatTheWindowManagerResizes) {
    // Must come before the detached window is fetched, since this mode puts the panel there.
    state->windows()->setWindowMode(AppState::WindowMode::Normal);
    QQuickWindow* window = shell->detached()->window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->isExposed(); }));
    applySteps();
    const QString id = QString::number(window->winId());
    // The steps are not repeated: the same banners are laid out anew at each width, where wrapped
    // text can change their heights and so move all those below.
    for (const QSize size : {QSize(700, 900), QSize(360, 420), QSize(480, 640)}) {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("windowsize"), id, QString::number(size.width()),
             QString::number(size.height())});
        // The resize is only a request to the window manager, so the test waits until Qt reports
        // the new size.
        ASSERT_TRUE(waitUntil([&] { return window->size() == size; }))
            << "the window manager did not resize the window to " << size.width() << "x"
            << size.height();
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window)) << "the window was not laid out";
        EXPECT_EQ(stacked(window), GetParam().shown) << size.width() << "x" << size.height();
    }
}

// Both tests run once for each set, with the set's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Sets, BannersInRealWindows, ::testing::ValuesIn(sets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
