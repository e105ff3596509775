// The main panel's frame: empty with the guide, a running session, listening
// and starting, every banner (a failing recogniser and an engine that could
// not start among them), the last sentence being finished after a stop, a
// running export over a saved session, and the update band, in the popup and
// the detached window.
#include "AppFakes.h"
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/LiveIntake.h"
#include "audio/LocalASRModelManager.h"
#include "update/AppReleaseManifest.h"

namespace {

using Phase = AppState::Phase;

// The panel refreshes the model flags and the devices whenever it shows, so
// the scenes set what those refreshes read rather than the flags.
void installModel(AppState& state) {
    // Nothing is written to disk. The list of files the model consists of is replaced by an empty
    // one, so a refresh finds no file missing. Setting the installed flag directly would not last,
    // as the refresh on showing the panel would work it out again.
    state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
}

// Puts the same list in two places: in the fake capture layer, which the refresh asks when the
// panel shows, and in the controller, which holds it until then. With the controller alone, the
// refresh would replace the scene's devices by the fake's own.
void useDevices(AppState& state, std::vector<AudioInputDevice> devices) {
    // The environment holds its captures by a general type, and the device list belongs to the
    // fake, hence the cast. With another implementation the cast gives null and just the
    // controller's list is set.
    if (auto* captures = dynamic_cast<FakeCaptures*>(state.environment().captures.get())) {
        captures->devices = devices;
    }
    state.audioCapture()->assignInputDevices(devices, AppStateTestAccess::key());
}

// Selects the cloud backend, gives it a key and marks the language model as available.
// Availability is assigned by hand instead of being found out by asking the service. A scene that
// wants one of these different changes it after this call.
void cloudReady(AppState& state) {
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk-scene"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
}

// One fixed day for all scenes, so the pictures do not change from run to run. QDateTime takes the
// date and time as local time, so the clock reads the hour and minute given here in whatever time
// zone the tests run.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute));
}

// Four lines from 10:01 to 10:04, the two speakers taking turns. Scenes that add more continue
// from there, with lost speech at 10:05 and a later sentence at 10:06, so this must be called
// first for the transcript to stay in time order.
void addLines(AppState& state) {
    const struct {
        int minute;
        const char* speaker;
        const char* text;
    } lines[] = {
        {1, "对方", "今天我们先过一下推理服务的延迟问题，主要是 KV Cache 的命中率。"},
        {2, "我", "上周把批大小调到 32 以后，P99 降了大约四成。"},
        {3, "对方", "那 vLLM 和 TensorRT-LLM 的对比结果出来了吗？"},
        {4, "我", "出来了，长上下文下 vLLM 的吞吐更稳定，短请求两者差不多。"},
    };
    // The table holds raw UTF-8, so both the text and the speaker go through fromUtf8. The speaker
    // is given by its written label and turned into a Speaker by fromText, so the labels have to
    // be ones that function knows.
    for (const auto& line : lines) {
        state.session()->transcript().append(
            TranscriptLine{.text = QString::fromUtf8(line.text),
                           .speaker = Speaker::fromText(QString::fromUtf8(line.speaker)),
                           .date = at(10, line.minute)});
    }
}

// A line standing for speech the recogniser gave up, and the band's count;
// the recogniser is the remote one the band names.
void addLostSpeech(AppState& state) {
    state.backends()->assignAsrBackend(AppState::ASRBackend::Remote, AppStateTestAccess::key());
    state.backends()->assignRemoteASRURL(QStringLiteral("https://asr.example.com/v1"),
                                         AppStateTestAccess::key());
    // The unrecognized flag is what sets this entry apart from a spoken line; the text merely
    // describes the gap. The interval in it, 10:05:12 to 10:05:19, lies within the minute given as
    // the line's date.
    state.session()->transcript().append(TranscriptLine{
        .text =
            QStringLiteral("（10:05:12–10:05:19 的语音未能识别：远程 ASR 服务返回错误（HTTP 503）："
                           "model is loading, try again later）"),
        .speaker = {.kind = Speaker::Kind::Self},
        .date = at(10, 5),
        .unrecognized = true});
    // The count is assigned, not derived from the transcript, so it has to match the single
    // unrecognized line appended above. Appending a second such line would call for a 2 here.
    state.live()->assignLostSpeech(1, AppStateTestAccess::key());
    state.live()->assignLostSpeechReason(
        QStringLiteral("远程 ASR 服务返回错误（HTTP 503）：model is loading, try again later"),
        AppStateTestAccess::key());
}

// The first card has an expansion and the second has none, so both forms of a term card are in the
// picture.
void addTerms(AppState& state) {
    state.session()->terms().append({
        TermCard{.term = QStringLiteral("KV Cache"),
                 .expansion = QStringLiteral("Key-Value Cache"),
                 .explanation = QStringLiteral("大模型推理时缓存已算过的注意力键值，避免重复计算，以显存换速度。")},
        TermCard{.term = QStringLiteral("P99"),
                 .explanation = QStringLiteral("99% 的请求都不超过的延迟，用来衡量长尾表现。")},
    });
}

// The session is built in memory and returned; nothing here stores it. Its lines, at 9:01 and
// 9:02, follow its start at 9:00, and their speakers are left at the default. The id is new on
// each call, so two calls never stand for the same session. The long title tests how the header
// copes with one.
SavedSession savedMeeting() {
    SavedSession session;
    session.id = QUuid::createUuid();
    session.date = at(9, 0);
    session.title = QStringLiteral("周会：推理服务延迟复盘与下季度容量规划");
    session.source = QStringLiteral("系统音频");
    session.lines = {{.text = QStringLiteral("先看上周的延迟曲线。"), .date = at(9, 1)},
                     {.text = QStringLiteral("容量还要再加两台机器。"), .date = at(9, 2)}};
    return session;
}

// The parse result is dereferenced without a check, so the argument must be a valid semantic
// version, such as "2.4.0" or "2.4.0-beta.1". The download address is under a top-level name
// reserved for never resolving. The optional second download and the checksum are left out.
AppReleaseManifest release(const char* version) {
    return {.version = *SemanticVersion::parse(QString::fromLatin1(version)),
            .downloadURL = QUrl(QStringLiteral("https://example.invalid/q.dmg")),
            .fullDownloadURL = std::nullopt,
            .releaseNotes = {},
            .expectedSHA256 = std::nullopt};
}

// The seeds run before the window is shown, and showing the panel starts its refreshes. Whatever a
// refresh recomputes must therefore be set at its source, through installModel and useDevices,
// while the rest is assigned directly. Phases are assigned as well: no scene here starts a session
// to reach one.
const bool added = Screenshots::add({
    {.name = QStringLiteral("panel-empty"),
     .window = Screenshots::Window::Popup,
     .seed = [](AppState& state) { installModel(state); }},
    {.name = QStringLiteral("panel-running"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             useDevices(state, {{.id = 1, .uid = "builtin", .name = "内置麦克风"},
                                {.id = 2, .uid = "usb", .name = "USB 麦克风"}});
             // The uid has to be that of the second device listed above, so the chosen microphone
             // is found in the list and can be shown by its name.
             state.session()->assignSource(AudioSource::systemAndMic("usb"), AppStateTestAccess::key());
             state.domain()->assignUserTerms({QStringLiteral("vLLM"),
                                              QStringLiteral("TensorRT-LLM"),
                                              QStringLiteral("KV Cache <= kv 开始")},
                                             AppStateTestAccess::key());
             state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
             addLines(state);
             addTerms(state);
             // The sentence still being recognised is kept apart from the transcript, so it is set
             // on its own and comes on top of the four finished lines. Its speaker is written into
             // the text in brackets.
             state.live()->assignInterimText(QStringLiteral("[对方] 下一步我们看一下显存"),
                                             AppStateTestAccess::key());
         }},
    // Recording with nothing said yet, and a start still under way: the
    // listening card's spinner and the start button's.
    {.name = QStringLiteral("panel-listening"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             // The same Running phase as the scene above, but without any lines or interim text:
             // that absence is what makes the panel show its listening card.
             state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-starting"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             state.session()->assignPhase(Phase::Starting, AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-banners-permissions"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             // installModel is not called here, because the prompt set below is about an offline
             // model that has yet to be fetched. The missing permission needs two settings, the
             // phase and the flag saying that the microphone is concerned.
             state.session()->assignPhase(Phase::NeedsPermission, AppStateTestAccess::key());
             state.session()->assignNeedsMicPermission(true, AppStateTestAccess::key());
             state.offlineModel()->setNeedsPrompt(true);
         }},
    {.name = QStringLiteral("panel-banners-notices"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             // From here on the seed piles up an available update, a notice, a deleted line that
             // can be restored and a failure, to picture the banners stacked. The version has a
             // pre-release part, which makes its label longer.
             AppStateTestAccess::setUpdateState(state, UpdateUIState::available(release("2.4.0-beta.1")));
             state.session()->assignNotice(QStringLiteral("已完成自动安装与重启，当前已运行 Quillmere "
                                               "v2.4.0！这条提示很长，会在横条里换行显示，"
                                               "关闭按钮留在右上角。"),
                                AppStateTestAccess::key());
             addLines(state);
             // The snapshot takes its session id from the state, so it belongs to the session on
             // show and not to some other one. Index 1 is the second place in the transcript,
             // counted from zero.
             AppStateTestAccess::setLastDeletedLine(
                 state, DeletedTranscriptLineSnapshot{
                            .line = TranscriptLine{.text = QStringLiteral("删掉的一句"),
                                                   .date = at(10, 5)},
                            .index = 1,
                            .sessionID = state.session()->currentSessionID()});
             state.session()->assignPhase(Phase::Failed,
                               QStringLiteral("无法连接声音服务器，系统声音无法录制。"),
                               AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-banners-suggestion"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             addLines(state);
             // 118.4 of 228 MB is 0.519, given as 0.52. The text is not parsed for it, so the two
             // numbers have to be changed together.
             AppStateTestAccess::setModelDownload(
                 state, true,
                 QStringLiteral("正在下载 model.int8.onnx（镜像 2/3）… 118.4 MB / 228 MB"), 0.52);
             // Both terms are long, so the suggestion is pictured where its text needs the most
             // room.
             AppStateTestAccess::setPendingTermSuggestion(
                 state, TermCorrectionSuggestion{
                            .wrongTerm = QStringLiteral("特搜肉阿尔替艾勒艾勒艾姆推理框架"),
                            .correctedTerm = QStringLiteral("TensorRT-LLM 推理框架（英伟达）")});
         }},
    // The band names the remote service: the session recognises with it.
    {.name = QStringLiteral("panel-recognizer-failing"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                AppStateTestAccess::key());
             state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
             addLines(state);
             addLostSpeech(state);
             // The failure is set in addition to the lost speech, with the same wording that
             // addLostSpeech uses as its reason: here the recogniser is still failing while the
             // session runs.
             state.live()->assignRecognizerFailure(
                 QStringLiteral(
                     "远程 ASR 服务返回错误（HTTP 503）：model is loading, try again later"),
                 AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-speech-lost"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
             addLines(state);
             addLostSpeech(state);
             // A sentence recognised after the gap, at 10:06, and no recogniser failure assigned:
             // the service has recovered, and what remains is the note of what was lost.
             state.session()->transcript().append(
                 TranscriptLine{.text = QStringLiteral("好，那下周把长上下文的压测报告补上。"),
                                .speaker = {.kind = Speaker::Kind::Peer},
                                .date = at(10, 6)});
         }},
    {.name = QStringLiteral("panel-engine-start-failed"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             // The Failed phase alone also covers other causes, such as the sound server in the
             // notices scene. This flag marks the failure as the engine's, and the message passed
             // with the phase says what is wrong with it.
             state.session()->assignEngineStartFailed(true, AppStateTestAccess::key());
             state.session()->assignPhase(
                 Phase::Failed,
                 QStringLiteral(
                     "自定义 ASR 服务地址未填写：请在「设置 → 音频与转写」的「接口地址」中填写"),
                 AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-finishing-last-sentence"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             addLines(state);
             // No phase is assigned, so the session is not running: the flag alone says that the
             // last sentence is still being worked on after the stop.
             state.live()->assignFinishingSpeech(true, AppStateTestAccess::key());
         }},
    {.name = QStringLiteral("panel-export-progress"),
     .window = Screenshots::Window::Detached,
     .seed =
         [](AppState& state) {
             installModel(state);
             // Has to be set in the seed, because the runner reads it when it shows the detached
             // window: true gives the floating mode, false the normal one.
             AppStateTestAccess::setDetachedAlwaysOnTop(state, true);
             state.openHistorySession(savedMeeting());
             // A bare handle stands for the export, with no work behind it, so the panel sees an
             // export under way that doesn't advance or end. The progress text is set separately
             // for the same reason.
             AppStateTestAccess::setExportTask(state, TaskHandle::make());
             AppStateTestAccess::setExportProgressText(state,
                                                       QStringLiteral("AI 正在分段总结（2/5）…"));
         }},
    {.name = QStringLiteral("panel-update"),
     .window = Screenshots::Window::Detached,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::available(release("2.4.0")));
             state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
             addLines(state);
         }},
    // A cloud address the client refuses: the footer's chip names it.
    {.name = QStringLiteral("panel-ai-address-invalid"),
     .window = Screenshots::Window::Popup,
     .seed =
         [](AppState& state) {
             installModel(state);
             cloudReady(state);
             // Comes after cloudReady, which leaves a key and an available model in place, so the
             // address is the one thing wrong with the cloud settings.
             state.backends()->assignCloudBaseURL(QStringLiteral("not a url"),
                                                  AppStateTestAccess::key());
             addLines(state);
         }},
});

} // namespace
