// The panel's models over a real application state on fakes: they follow
// the state, including the task handles that have no signal of their own,
// and their controls reach the state's operations.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "app/LiveIntake.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/PanelController.h"
#include "ui/panel/ToolbarModel.h"
#include "ui/shell/PanelParts.h"
#include "update/AppReleaseManifest.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

using Phase = StateEnums::Phase;

// The fixed date keeps the lines independent of the clock. The id is left to the type's own
// default, so a test that needs it must keep the line it made.
TranscriptLine line(const QString& text) {
    return TranscriptLine{.text = text, .date = QDateTime(QDate(2026, 3, 14), QTime(9, 0))};
}

SavedSession savedSession() {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    // The text is padded with blanks on purpose: the history banner's title is expected to show it
    // trimmed.
    session.lines = {{.text = QStringLiteral("  第一句话  "), .date = session.date}};
    return session;
}

// The version must be one that parses, because the result is dereferenced without a check. Only
// the version differs between the manifests made here, so the update band can react to nothing
// else.
AppReleaseManifest release(const char* version) {
    return {.version = *SemanticVersion::parse(QString::fromLatin1(version)),
            .downloadURL = QUrl(QStringLiteral("https://example.invalid/q.dmg")),
            .fullDownloadURL = std::nullopt,
            .releaseNotes = {},
            .expectedSHA256 = std::nullopt};
}

// Each test changes the state, mostly through its assign methods or the test access, and reads the
// result from the controller's models. Members are destroyed in reverse order, so the controller
// goes before the harness that owns the state it watches; keep the controller declared last.
class PanelModels : public ::testing::Test {
protected:
    void SetUp() override {
        // The harness keeps ownership; this pointer is good only as long as the harness lives.
        state = &harness.make();
        // A model is installed, so the card stays away unless a test wants it.
        AppStateTestAccess::setModelInstalled(*state, true);
        // The controller comes last because its parts are taken from a finished state and from the
        // shell in that state's environment.
        controller = std::make_unique<PanelController>(
            panelPartsOf(state->viewParts(), state->environment().shell.get()));
    }
    // Lets the models settle what changed without a signal.
    static void settle() { QCoreApplication::processEvents(); }

    // Declared before the controller so that it is destroyed after it.
    AppHarness harness;
    AppState* state = nullptr;
    std::unique_ptr<PanelController> controller;
};

TEST_F(PanelModels, BannerSlotsFollowTheStateInOrder) {
    BannerModel& banners = *controller->banners();
    EXPECT_TRUE(banners.slotNames().isEmpty());

    // The four facts are set in exactly the reverse of the order expected below, so the list
    // proves that slots have fixed places and do not stack by arrival.
    AppStateTestAccess::setExportProgressText(*state, QStringLiteral("正在生成 HTML 文件…"));
    state->session()->assignViewingHistory(savedSession(), AppStateTestAccess::key());
    state->session()->assignPhase(Phase::Failed, QStringLiteral("找不到可捕获的显示器"),
                                  AppStateTestAccess::key());
    state->session()->assignNotice(QStringLiteral("已导出：会议.html"), AppStateTestAccess::key());
    EXPECT_EQ(banners.slotNames(),
              (QStringList{"notice", "error", "historyReview", "exportProgress"}));
    EXPECT_EQ(banners.errorText(), QStringLiteral("找不到可捕获的显示器"));
    EXPECT_EQ(banners.historyReviewTitle(), QStringLiteral("历史回看 · 第一句话"));
    EXPECT_EQ(banners.exportProgressText(), QStringLiteral("正在生成 HTML 文件…"));

    // Each banner leaves by its own route: the notice and the history through the model's
    // controls, the error when the phase leaves Failed. The export text is left set, so its slot
    // is the one that remains.
    banners.dismissNotice();
    EXPECT_FALSE(state->session()->notice().has_value());
    state->session()->assignPhase(Phase::Idle, AppStateTestAccess::key());
    banners.closeHistory();
    EXPECT_EQ(banners.slotNames(), (QStringList{"exportProgress"}));
}

TEST_F(PanelModels, UnrelatedChangesDoNotRedrawTheBanners) {
    // The spy is made after the fixture's setup, so it counts only what this test causes.
    QSignalSpy changed(controller->banners(), &BannerModel::changed);
    state->live()->assignInterimText(QStringLiteral("正在说"), AppStateTestAccess::key());
    state->session()->transcript().append(line(QStringLiteral("一句")));
    // Events are run before the zero is checked, so a redraw that was merely queued would be
    // counted too.
    settle();
    EXPECT_EQ(changed.count(), 0);
    state->session()->assignNotice(QStringLiteral("提示"), AppStateTestAccess::key());
    // No events are run here: a notice has to reach the banners within the assignment itself, and
    // with a single signal.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PanelModels, UndoOfferHidesTheSuggestionUntilItIsGone) {
    BannerModel& banners = *controller->banners();
    // The suggestion is set first and stays in the state throughout. The undo offer only covers
    // it, which is why it can appear below without being set again.
    AppStateTestAccess::setPendingTermSuggestion(*state,
                                                 TermCorrectionSuggestion{"Light M", "LiteLLM"});
    // The snapshot carries the line, its index 0 and the id of the session it was deleted from,
    // here the current one.
    AppStateTestAccess::setLastDeletedLine(
        *state, DeletedTranscriptLineSnapshot{line(QStringLiteral("删掉的")), 0,
                                              state->session()->currentSessionID()});
    EXPECT_EQ(banners.slotNames(), (QStringList{"undoDelete"}));
    banners.dismissUndo();
    EXPECT_EQ(banners.slotNames(), (QStringList{"termSuggestion"}));
    EXPECT_EQ(banners.suggestionText(), QStringLiteral("顺手记住「Light M → LiteLLM」？"));
    // Dismissing is a refusal: the slot empties and the suggested term must not end up among the
    // user's terms.
    banners.dismissSuggestion();
    EXPECT_TRUE(banners.slotNames().isEmpty());
    EXPECT_TRUE(state->domain()->userTerms().isEmpty());
}

TEST_F(PanelModels, ModelCardSeesADownloadTaskSetAfterItsStatus) {
    BannerModel& banners = *controller->banners();
    // The fixture marked the model as installed, so the card can only come from the running
    // download.
    AppStateTestAccess::setModelDownload(*state, true,
                                         QStringLiteral("正在准备下载离线语音引擎（228 MB）…"));
    // Without this the model may not have seen the task yet, since setting the handle sends no
    // signal.
    settle();
    EXPECT_EQ(banners.slotNames(), (QStringList{"localModel"}));
    EXPECT_TRUE(banners.modelDownloading());
    EXPECT_EQ(banners.modelStatus(), QStringLiteral("正在准备下载离线语音引擎（228 MB）…"));
    // No fraction was given with the download, so the bar shows its small starting value of 0.02
    // instead of standing empty.
    EXPECT_DOUBLE_EQ(banners.modelProgress(), 0.02);

    AppStateTestAccess::setModelDownload(*state, false);
    settle();
    EXPECT_TRUE(banners.slotNames().isEmpty());

    // The remote engine needs no model, installed or not.
    AppStateTestAccess::setModelInstalled(*state, false);
    EXPECT_EQ(banners.slotNames(), (QStringList{"localModel"}));
    EXPECT_FALSE(banners.modelDownloading());
    // The engine change is expected to hide the card at once, without running events, unlike the
    // change of a task handle.
    state->backends()->assignAsrBackend(StateEnums::ASRBackend::Remote, AppStateTestAccess::key());
    EXPECT_TRUE(banners.slotNames().isEmpty());
}

TEST_F(PanelModels, ExportMenuDimsWhileAnExportRunsWhicheverIsSetFirst) {
    FooterModel& footer = *controller->footer();
    EXPECT_FALSE(footer.exportMenuShown());
    state->session()->transcript().append(line(QStringLiteral("一句")));
    EXPECT_TRUE(footer.exportMenuShown());
    EXPECT_TRUE(footer.exportMenuEnabled());

    // The task is set before its text here, the opposite of the download test, so the menu cannot
    // rely on the text's signal arriving last.
    AppStateTestAccess::setExportTask(*state, TaskHandle::make());
    AppStateTestAccess::setExportProgressText(*state, QStringLiteral("正在准备 AI 结构化总结…"));
    settle();
    EXPECT_FALSE(footer.exportMenuEnabled());
    // Clearing goes text first, then handle. The last change is thus the silent one, and the menu
    // is enabled again only once events have run.
    AppStateTestAccess::setExportProgressText(*state, std::nullopt);
    AppStateTestAccess::setExportTask(*state, nullptr);
    settle();
    EXPECT_TRUE(footer.exportMenuEnabled());
}

TEST_F(PanelModels, UpdateBandGoesForTheDismissedVersionOnly) {
    BannerModel& banners = *controller->banners();
    AppStateTestAccess::setUpdateState(*state, UpdateUIState::available(release("2.3.0")));
    EXPECT_EQ(banners.slotNames(), (QStringList{"update"}));
    EXPECT_EQ(banners.updateTitle(), QStringLiteral("发现新版本 v2.3.0"));
    // The dismissal is tied to version 2.3.0. The state still holds that update, yet the band
    // goes.
    banners.dismissUpdate();
    EXPECT_TRUE(banners.slotNames().isEmpty());
    // A newer version, 2.3.1, does not match the dismissed one, so the band returns without
    // anything being reset.
    AppStateTestAccess::setUpdateState(*state, UpdateUIState::available(release("2.3.1")));
    EXPECT_EQ(banners.updateTitle(), QStringLiteral("发现新版本 v2.3.1"));
}

TEST_F(PanelModels, MicrophoneGrantHidesTheBannerAndRefusalSaysWhere) {
    BannerModel& banners = *controller->banners();
    state->session()->assignNeedsMicPermission(true, AppStateTestAccess::key());
    EXPECT_EQ(banners.slotNames(), (QStringList{"micPermission"}));

    // The fake permissions keep the callback instead of answering, so the test plays the user's
    // reply by calling it.
    banners.grantMicrophone();
    ASSERT_EQ(harness.permissions->pendingMicrophone.size(), 1u);
    harness.permissions->pendingMicrophone[0](false);
    EXPECT_EQ(state->session()->notice(),
              QStringLiteral("麦克风权限被拒绝，请在系统设置 → 声音 → 输入中开启后重启应用。"));
    // A refusal leaves the need for permission standing, so the banner stays and the notice joins
    // below it.
    EXPECT_EQ(banners.slotNames(), (QStringList{"micPermission", "notice"}));

    banners.grantMicrophone();
    // Answered callbacks stay in the fake's list, so the second request is the entry at index 1.
    ASSERT_EQ(harness.permissions->pendingMicrophone.size(), 2u);
    harness.permissions->pendingMicrophone[1](true);
    EXPECT_FALSE(state->session()->needsMicPermission());
    // Only the permission slot is checked, because the grant is not required to clear the notice
    // left by the refusal.
    EXPECT_FALSE(banners.slotNames().contains("micPermission"));
}

TEST_F(PanelModels, FooterReturnsToLiveAndItsKeyIsInertMeanwhile) {
    FooterModel& footer = *controller->footer();
    state->session()->assignViewingHistory(savedSession(), AppStateTestAccess::key());
    EXPECT_TRUE(footer.returnsToLive());
    EXPECT_EQ(footer.startStopTitle(), QStringLiteral("回到实时"));
    EXPECT_TRUE(footer.exportMenuShown()); // a saved session counts as content
    // The shortcut must neither close the saved session nor act on the live one while the history
    // is shown.
    footer.startStopShortcut();
    EXPECT_TRUE(state->session()->viewingHistory().has_value());
    // The same button press that would start a session only closes the history here: the title
    // afterwards offers to start, so nothing was started on the way.
    footer.pressStartStop();
    EXPECT_FALSE(state->session()->viewingHistory().has_value());
    EXPECT_EQ(footer.startStopTitle(), QStringLiteral("开始转写"));
    EXPECT_EQ(footer.startStopLeading(), QStringLiteral("mic"));
}

TEST_F(PanelModels, NewSessionNeedsContent) {
    ToolbarModel& toolbar = *controller->toolbar();
    EXPECT_FALSE(toolbar.newSessionEnabled());
    const QUuid before = state->session()->currentSessionID();
    // Called although the button is disabled: the operation itself has to refuse an empty session,
    // and the unchanged id shows that it did.
    toolbar.newSession();
    EXPECT_EQ(state->session()->currentSessionID(), before);

    state->session()->transcript().append(line(QStringLiteral("一句")));
    EXPECT_TRUE(toolbar.newSessionEnabled());
    // With one line present the call goes through: a new id, an empty transcript and, as a result,
    // a disabled button again.
    toolbar.newSession();
    EXPECT_NE(state->session()->currentSessionID(), before);
    EXPECT_TRUE(state->session()->transcript().isEmpty());
    EXPECT_FALSE(toolbar.newSessionEnabled());
}

TEST_F(PanelModels, HidingThePanelKeepsAnEmptiedEditsLineSilently) {
    // The line is kept so that its id can be used to begin the edit; the transcript's entry is
    // found by that id.
    const TranscriptLine kept = line(QStringLiteral("原来的句子"));
    state->session()->transcript().append(kept);
    ASSERT_TRUE(state->editing()->begin(kept.id));
    EXPECT_EQ(controller->editingLineID(), kept.id.toString(QUuid::WithoutBraces));
    // An emptied draft is the delicate case: taken literally, it would wipe the sentence or delete
    // the line.
    AppStateTestAccess::setEditingDraft(*state, QString());

    // Hiding ends the edit, drops the empty draft and keeps the original text, without raising a
    // notice.
    controller->panelHidden();
    EXPECT_FALSE(state->editing()->lineID().has_value());
    EXPECT_EQ(controller->editingLineID(), QString());
    EXPECT_EQ(state->session()->transcript().at(0).text, QStringLiteral("原来的句子"));
    EXPECT_FALSE(state->session()->notice().has_value());
}

TEST_F(PanelModels, PillsFollowSourceDevicesAndTerms) {
    ToolbarModel& toolbar = *controller->toolbar();
    state->audioCapture()->assignInputDevices(
        {{.id = 1, .uid = "a", .name = "内置麦克风"}, {.id = 2, .uid = "b", .name = "USB 麦克风"}},
        AppStateTestAccess::key());
    // The source stores only the uid "b"; the title looks up the device's name in the list and
    // shortens it, from "USB 麦克风" to "USB 麦".
    state->session()->assignSource(AudioSource::systemAndMic("b"), AppStateTestAccess::key());
    EXPECT_EQ(toolbar.sourceTitle(), QStringLiteral("系统+外部 · USB 麦"));
    EXPECT_TRUE(toolbar.sourceHighlighted());
    // Device b is still listed but is now the only one, and the title falls back to the general
    // wording without a name.
    state->audioCapture()->assignInputDevices({{.id = 2, .uid = "b", .name = "USB 麦克风"}},
                                              AppStateTestAccess::key());
    EXPECT_EQ(toolbar.sourceTitle(), QStringLiteral("系统 + 外部声音"));
    state->domain()->assignUserTerms({QStringLiteral("LiteLLM"), QStringLiteral("vLLM")},
                                     AppStateTestAccess::key());
    EXPECT_EQ(toolbar.sceneTitle(), QStringLiteral("词库 2 词"));
    EXPECT_TRUE(toolbar.sceneHighlighted());
    // Starting does not count as running for the pill, although the footer's button already offers
    // to stop in that phase.
    state->session()->assignPhase(Phase::Starting, AppStateTestAccess::key());
    EXPECT_FALSE(toolbar.runningPill());
    state->session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    EXPECT_TRUE(toolbar.runningPill());
}

// A panel made without its parts, or outliving them (the program on its way
// out), opens empty menus and its controls reach nothing; without parts it
// shows the empty look.
TEST(PanelWithoutParts, ShowsNothingAndReachesNothing) {
    // The first round gives the panel default parts; the second gives it real ones and then
    // destroys what they refer to.
    for (const bool partsGone : {false, true}) {
        SCOPED_TRACE(partsGone ? "parts gone" : "no parts");
        auto harness = std::make_unique<AppHarness>();
        PanelController::Parts parts;
        if (partsGone) {
            AppState& state = harness->make();
            parts = panelPartsOf(state.viewParts(), state.environment().shell.get());
        }
        auto panel = std::make_unique<PanelController>(parts);
        // Destroying the harness takes the state with it while the panel lives on, so from here on
        // every call works without a state.
        harness.reset();
        // The empty texts are required only of a panel that never had parts. One that outlived
        // them is held to the checks after this block.
        if (!partsGone) {
            EXPECT_TRUE(panel->banners()->slotNames().isEmpty());
            EXPECT_EQ(panel->footer()->engineStatus(), QString());
            EXPECT_EQ(panel->toolbar()->sourceTitle(), QString());
        }
        EXPECT_EQ(panel->editingLineID(), QString());
        for (MenuSource* menu :
             {panel->moreMenu(), panel->sourceMenu(), panel->languageMenu(), panel->exportMenu()}) {
            EXPECT_TRUE(menu->open().isEmpty());
        }
        // The calls below have no expectations of their own: the test is that each returns without
        // touching a state that is not there.
        BannerModel& banners = *panel->banners();
        banners.grantScreenRecording();
        banners.grantMicrophone();
        banners.downloadModel();
        banners.useRemoteEngine();
        banners.dismissNotice();
        banners.undoDelete();
        banners.closeHistory();
        banners.cancelExport();
        ToolbarModel& toolbar = *panel->toolbar();
        toolbar.newSession();
        toolbar.reloadHistory();
        toolbar.detach();
        toolbar.togglePin();
        toolbar.openSettings();
        FooterModel& footer = *panel->footer();
        footer.pressStartStop();
        footer.startStopShortcut();
        footer.pressChip();
        panel->panelShown();
        panel->panelHidden();
        panel->relaunch();
        // Runs whatever the calls queued while the panel still exists, so a late access to the
        // dead state would show up in this round.
        QCoreApplication::processEvents();
    }
}

} // namespace
