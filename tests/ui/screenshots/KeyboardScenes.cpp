// The windows as a keyboard user meets them: the focus ring on a toolbar
// button, a banner's button, a transcript row and an editor's pill, on the
// sidebar, an option card and a preset chip of the settings, and the audio
// tab as the panel's "改用云端语音接口" leaves it.
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/LineEditing.h"
#include "app/OfflineModelController.h"
#include "app/WindowController.h"
#include "audio/LocalASRModelManager.h"

#include <QMetaObject>

namespace {

using Phase = AppState::Phase;
using Tab = AppState::SettingsTab;
using Screenshots::named;
using Screenshots::pressKey;
using Screenshots::tabTo;

void lines(AppState& state) {
    state.environment().modelFiles = std::vector<LocalASRModelManager::ModelFile>{};
    state.session()->assignSource(AudioSource::system(), AppStateTestAccess::key());
    const char* texts[] = {"今天我们先过一下推理服务的延迟问题，主要是 KV Cache 的命中率。",
                           "上周把批大小调到 32 以后，P99 降了大约四成。",
                           "那 vLLM 和 TensorRT-LLM 的对比结果出来了吗？"};
    int minute = 0;
    for (const char* text : texts) {
        state.session()->transcript().append(
            TranscriptLine{.text = QString::fromUtf8(text),
                           .speaker = {.kind = Speaker::Kind::Peer},
                           .date = QDateTime(QDate(2026, 3, 14), QTime(10, ++minute))});
    }
}

// Tab to `name`, then `keys` in turn.
std::function<void(QQuickWindow&)> keys(const char* name, std::vector<int> then = {}) {
    return [name = QString::fromLatin1(name), then](QQuickWindow& window) {
        tabTo(window, name);
        for (const int key : then) {
            pressKey(window, key);
        }
    };
}

const bool added = Screenshots::add({
    {.name = QStringLiteral("keyboard-panel-toolbar"),
     .window = Screenshots::Window::Popup,
     .seed = lines,
     .prepare = keys("historyButton")},
    // First run: the model card's download button.
    {.name = QStringLiteral("keyboard-panel-banner"),
     .window = Screenshots::Window::Popup,
     .prepare = keys("downloadModelButton")},
    // The arrows reached the second line of the transcript.
    {.name = QStringLiteral("keyboard-panel-row"),
     .window = Screenshots::Window::Popup,
     .seed = lines,
     .prepare = keys("transcriptList", {Qt::Key_Down, Qt::Key_Down})},
    // Return opened the line's editor; Shift+Tab went back to its save pill.
    {.name = QStringLiteral("keyboard-line-editor"),
     .window = Screenshots::Window::Popup,
     .seed = lines,
     .prepare =
         [](QQuickWindow& window) {
             keys("transcriptList", {Qt::Key_Down, Qt::Key_Return})(window);
             waitUntil([] { return false; }, 150);
             pressKey(window, Qt::Key_Backtab, Qt::ShiftModifier);
         }},
    {.name = QStringLiteral("keyboard-settings-sidebar"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::Audio); },
     .prepare = keys("tabRow1")},
    {.name = QStringLiteral("keyboard-settings-option"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::Audio); },
     .prepare = keys("captureCard1")},
    {.name = QStringLiteral("keyboard-settings-domain"),
     .window = Screenshots::Window::Settings,
     .seed = [](AppState& state) { state.windows()->openSettings(Tab::Domain); },
     .prepare = keys("category2")},
    // The panel's "改用云端语音接口" after a failed model download: the remote
    // engine chosen, its form in view, the keyboard in its first empty field.
    {.name = QStringLiteral("settings-audio-remote-from-panel"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             state.backends()->assignRemoteASRURL(QString(), AppStateTestAccess::key());
             state.backends()->setASRBackend(AppState::ASRBackend::Remote);
             state.windows()->openSettings(Tab::Audio,
                                           WindowController::SettingsSection::RemoteEngine);
         }},
});

} // namespace
