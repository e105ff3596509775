// The views on a desktop whose font is larger than the machine's (11 pt at
// 96 dpi, a common desktop default, or 9 pt at 120 dpi; and 9 pt at 144 dpi),
// the detached window pinned while a
// session runs, a tool tip, the Ollama card re-detecting, and the domain
// tab's presets in a window the size of a screen.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/LiveIntake.h"
#include "app/WindowController.h"

#include "audio/LocalASRModelManager.h"
#include "data/ScenePrompt.h"
#include "ui/settings/DomainDraft.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>

namespace {

using Phase = AppState::Phase;
using Tab = AppState::SettingsTab;

// In pixels, points × dpi / 72: 11 pt at 96 dpi is 14.67, rounded to 15, and 9 pt at 120 dpi is
// exactly 15, so one scene stands for both desktops.
constexpr qreal largerFont = 15;  // 11 pt
// 9 × 144 / 72 = 18.
constexpr qreal largestFont = 18; // 9 pt at 144 dpi

// Searches depth first and returns the first match, `root` itself included. A null `root` comes
// straight back as null, so callers test only the result. It follows visual children, which
// reaches items whose QObject parent lies elsewhere.
QQuickItem* named(QQuickItem* root, const QString& name) {
    if (root == nullptr || root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = named(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Leaves nothing for the panel to ask for: with an empty list of model files no download is
// outstanding, and the language model has a backend, a key and is marked available.
void ready(AppState& state) {
    state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    state.backends()->assignBackend(AppState::LLMBackend::DeepSeek, AppStateTestAccess::key());
    state.backends()->assignDeepSeekKey(QStringLiteral("sk-scene"), AppStateTestAccess::key());
    state.languageModel()->assignAvailable(true, AppStateTestAccess::key());
}

// A session in mid-flow, built by assigning the state directly rather than by starting one.
// `ready` comes first so that no setup banner takes room from the transcript.
void running(AppState& state) {
    ready(state);
    state.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    state.session()->assignPhase(Phase::Running, AppStateTestAccess::key());
    const char* lines[] = {"今天我们先过一下推理服务的延迟问题，主要是 KV Cache 的命中率。",
                           "上周把批大小调到 32 以后，P99 降了大约四成。",
                           "那 vLLM 和 TensorRT-LLM 的对比结果出来了吗？"};
    // Incremented before use, so the lines are stamped 10:01, 10:02 and 10:03. Fixed dates keep
    // the picture the same from run to run.
    int minute = 0;
    for (const char* text : lines) {
        state.session()->transcript().append(
            TranscriptLine{.text = QString::fromUtf8(text),
                           .speaker = {.kind = Speaker::Kind::Peer},
                           .date = QDateTime(QDate(2026, 3, 14), QTime(10, ++minute))});
    }
    state.session()->terms().append({TermCard{
        .term = QStringLiteral("KV Cache"),
        .expansion = QStringLiteral("Key-Value Cache"),
        .explanation = QStringLiteral("大模型推理时缓存已算过的注意力键值，以显存换速度。")}});
    // The sentence still being spoken is held apart from the transcript, so it is assigned here
    // and not appended as a fourth line.
    state.live()->assignInterimText(QStringLiteral("下一步我们看一下显存占用和"),
                                    AppStateTestAccess::key());
}

void pinnedRunning(AppState& state) {
    running(state);
    AppStateTestAccess::setDetachedAlwaysOnTop(state, true);
}

// Takes the scene by value, so the shared constant stays as it is and can be listed at several
// sizes. The suffix keeps the names apart: "popup-live" becomes "popup-live-larger-font".
Screenshots::Scene larger(Screenshots::Scene scene) {
    scene.name += QStringLiteral("-larger-font");
    scene.desktopFontPixels = largerFont;
    return scene;
}

Screenshots::Scene largest(Screenshots::Scene scene) {
    scene.name += QStringLiteral("-largest-font");
    scene.desktopFontPixels = largestFont;
    return scene;
}

// The scenes used at more than one size. They must stay above `added`, whose initialiser copies
// them: globals in one file are initialised from top to bottom.
const Screenshots::Scene firstRun{.name = QStringLiteral("popup-first-run"),
                                  .window = Screenshots::Window::Popup};
const Screenshots::Scene live{
    .name = QStringLiteral("popup-live"), .window = Screenshots::Window::Popup, .seed = running};
const Screenshots::Scene pinned{.name = QStringLiteral("detached-pinned-running"),
                                .window = Screenshots::Window::Detached,
                                .seed = pinnedRunning};
const Screenshots::Scene audioTab{
    .name = QStringLiteral("settings-audio"),
    .window = Screenshots::Window::Settings,
    .seed = [](AppState& state) { state.windows()->openSettings(Tab::Audio); }};
const Screenshots::Scene domainTab{
    .name = QStringLiteral("settings-domain"),
    .window = Screenshots::Window::Settings,
    .seed = [](AppState& state) { state.windows()->openSettings(Tab::Domain); }};

// Only selects the tab, since the scene that uses this seed brings its own window through `.qml`.
// The prompt is the first preset's text.
void presetsOpen(AppState& state) {
    state.domain()->assignScenePrompt(ScenePrompt::presets().at(0).prompt,
                                      AppStateTestAccess::key());
    state.windows()->selectSettingsTab(Tab::Domain);
}

// The initialiser registers the scenes as the program loads, so nothing here has to be called by
// name.
const bool added = Screenshots::add({
    larger(firstRun),
    largest(firstRun),
    live,
    larger(live),
    largest(live),
    pinned,
    larger(pinned),
    largest(pinned),
    larger(audioTab),
    largest(audioTab),
    larger(domainTab),
    largest(domainTab),
    // A pointer resting on the settings button.
    {.name = QStringLiteral("panel-tooltip"),
     .window = Screenshots::Window::Popup,
     .seed = ready,
     .prepare =
         [](QQuickWindow& window) {
             // Without the button the scene is still taken, only with no tool tip.
             if (QQuickItem* button =
                     named(window.contentItem(), QStringLiteral("settingsButton"))) {
                 // The button's centre in scene coordinates, which are also the window's own, so
                 // the same point serves as local and scene position below.
                 const QPointF at = button->mapToScene({button->width() / 2, button->height() / 2});
                 QMouseEvent move(QEvent::MouseMove, at, at, window.mapToGlobal(at), Qt::NoButton,
                                  Qt::NoButton, Qt::NoModifier);
                 // Delivered before the call returns, so the event can live on the stack. The
                 // condition that follows is never true, which makes the wait last its full 500 ms
                 // while events keep being handled.
                 QGuiApplication::sendEvent(&window, &move);
                 // Past the tool tip's delay.
                 waitUntil([] { return false; }, 500);
             }
         }},
    // "重新检测" pressed: the card says it is checking.
    {.name = QStringLiteral("settings-ai-ollama-checking"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             state.backends()->assignBackend(AppState::LLMBackend::Local,
                                             AppStateTestAccess::key());
             state.windows()->openSettings(Tab::AI);
         },
     .prepare =
         [](QQuickWindow& window) {
             // Done in `prepare`, not in the seed, because the button exists only once the window
             // has been built.
             if (QQuickItem* refresh =
                     named(window.contentItem(), QStringLiteral("ollamaRefresh"))) {
                 // Emits the button's signal by name, so its handler runs without a pointer
                 // position or a press and release.
                 QMetaObject::invokeMethod(refresh, "clicked");
             }
         }},
    // The presets section open in a window the size of a screen.
    {.name = QStringLiteral("settings-domain-presets-wide"),
     .window = Screenshots::Window::Qml,
     .seed = presetsOpen,
     .qml = QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Gallery/SettingsTallWindow.qml")),
     .size = QSize(1600, 1000),
     .prepare =
         [](QQuickWindow& window) {
             // Found by type through QObject parents, as the draft is no visual item and the
             // search by name above would miss it.
             if (auto* draft = window.findChild<DomainDraft*>()) {
                 draft->setPresetsExpanded(true);
             }
         }},
});

} // namespace
