// The domain and general tabs in their main states, and the licence sheet.
// A seed opens the settings window on its tab and then works the tab as a
// user would, through the objects the tab's view made.
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/LoginSwitch.h"
#include "app/WindowController.h"

#include "data/DataFolder.h"
#include "data/ScenePrompt.h"
#include "data/UserTerms.h"
#include "ui/settings/DomainDraft.h"
#include "ui/shell/SettingsWindowManager.h"
#include "update/AppReleaseManifest.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>

namespace {

using Tab = AppState::SettingsTab;

template <typename T> T* inSettings(AppState& state, const char* name = nullptr) {
    auto* manager = dynamic_cast<SettingsWindowManager*>(state.windows()->windowManager());
    QQuickWindow* window = manager ? manager->window() : nullptr;
    if (window == nullptr) {
        return nullptr;
    }
    return name ? window->findChild<T*>(QString::fromLatin1(name)) : window->findChild<T*>();
}

AppReleaseManifest release() {
    return {.version = *SemanticVersion::parse(QStringLiteral("1.4.0")),
            .downloadURL = QUrl(QStringLiteral("https://updates.example/Quillmere-1.4.0.dmg")),
            .fullDownloadURL = std::nullopt,
            .releaseNotes = QStringLiteral("· 术语卡片支持一键加入词库\n· 修复长会议导出时偶发的章节错位\n"
                                           "完整说明：https://updates.example/notes/1.4.0"),
            .expectedSHA256 = std::nullopt};
}

// What the update card may offer: a service to ask, and whether this
// machine can install (stand-in tools that exist; none as on Linux).
void updateCapabilities(AppState& state, bool configured, bool canInstall) {
    AppEnvironment& env = state.environment();
    env.updateServiceBaseURL =
        configured ? std::optional(QUrl(QStringLiteral("https://updates.example"))) : std::nullopt;
    const QString tool =
        canInstall ? QStringLiteral("/bin/true") : QStringLiteral("/nonexistent/tool");
    env.installerTools.hdiutil = env.installerTools.ditto = env.installerTools.codesign = tool;
}

// Two entries in the list, the domain tab open on them with the presets shut.
DomainDraft* onTwoTerms(AppState& state) {
    state.domain()->assignUserTerms({QStringLiteral("ChatGPT <= 拆特 GPT"), QStringLiteral("Claude")},
                                    AppStateTestAccess::key());
    state.windows()->openSettings(Tab::Domain);
    auto* draft = inSettings<DomainDraft>(state);
    if (draft != nullptr) {
        draft->setPresetsExpanded(false);
    }
    return draft;
}

const bool added = Screenshots::add({
    // Two presets stacked, one pack taken in whole, its result in the banner.
    {.name = QStringLiteral("settings-domain-presets"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             const auto& presets = ScenePrompt::presets();
             state.domain()->assignScenePrompt(presets.at(0).prompt + QStringLiteral("\n") +
                                                   presets.at(1).prompt,
                                               AppStateTestAccess::key());
             state.domain()->assignUserTerms(
                 {QStringLiteral("Kubernetes <= 酷伯内提斯"), QStringLiteral("vLLM")},
                 AppStateTestAccess::key());
             state.windows()->openSettings(Tab::Domain);
             if (auto* draft = inSettings<DomainDraft>(state)) {
                 draft->setPresetsExpanded(true);
                 draft->importPresetTerms(presets.at(0).id);
             }
         }},
    // The scene text open, a long term list searched, a term being typed.
    {.name = QStringLiteral("settings-domain-terms"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             state.domain()->assignScenePrompt(
                 QStringLiteral("每周平台组例会：讨论推理网关 LiteLLM 的灰度、GPU 排期与"
                                "向量检索召回率；参会人常用缩写 SLO、P99。"),
                 AppStateTestAccess::key());
             state.domain()->assignUserTerms(ScenePrompt::presets().at(0).sampleTerms,
                                             AppStateTestAccess::key());
             state.windows()->openSettings(Tab::Domain);
             if (auto* draft = inSettings<DomainDraft>(state)) {
                 draft->setPresetsExpanded(false);
                 draft->setPromptExpanded(true);
                 draft->setChipListExpanded(true);
                 draft->setTermSearchQuery(QStringLiteral("l"));
                 draft->setNewTermInput(QStringLiteral("OpenRouter"));
                 draft->setNewAliasInput(QStringLiteral("open router, 欧喷肉特"));
             }
         }},
    // The list exported: the result shows under the file buttons.
    {.name = QStringLiteral("settings-domain-exported"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             if (auto* draft = onTwoTerms(state)) {
                 QDir().mkpath(DataFolder::path());
                 draft->exportTermFile(QUrl::fromLocalFile(
                     QDir(DataFolder::path()).filePath(QStringLiteral("Quillmere-术语词库.txt"))));
             }
         }},
    // A search that finds nothing, with an empty scene text.
    {.name = QStringLiteral("settings-domain-nomatch"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             if (auto* draft = onTwoTerms(state)) {
                 draft->setTermSearchQuery(QStringLiteral("Gemini"));
             }
         }},
    // The term list on disk is in GBK: the save writes nothing over it and
    // says why.
    {.name = QStringLiteral("settings-domain-save-refused"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             QFile list(UserTerms::filePath());
             if (list.open(QIODevice::WriteOnly)) {
                 list.write("Kafka <= \xBF\xA8\xB7\xF2\xBF\xA8\n");
             }
             list.close();
             state.domain()->assignUserTerms({QStringLiteral("Kafka <= 卡夫卡")},
                                             AppStateTestAccess::key());
             state.windows()->openSettings(Tab::Domain);
             if (auto* draft = inSettings<DomainDraft>(state)) {
                 draft->setPresetsExpanded(false);
                 draft->setNewTermInput(QStringLiteral("vLLM"));
                 draft->saveDraft(true);
             }
         }},
    {.name = QStringLiteral("settings-general-downloading"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             AppStateTestAccess::setWindowMode(state, AppState::WindowMode::Floating);
             state.login()->assignLaunchAtLogin(true, AppStateTestAccess::key());
             updateCapabilities(state, true, true);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::downloading(release(), 0.985));
             state.windows()->openSettings(Tab::General);
         }},
    // A desktop without a tray: the popup is dimmed and the note says why.
    {.name = QStringLiteral("settings-general-no-tray"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             AppStateTestAccess::setTrayMissing(state, true);
             AppStateTestAccess::setWindowMode(state, AppState::WindowMode::Normal);
             state.windows()->openSettings(Tab::General);
         }},
    {.name = QStringLiteral("settings-general-checking"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             updateCapabilities(state, true, true);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::checking());
             state.windows()->openSettings(Tab::General);
         }},
    // As on Linux: nothing can be installed, the download page is the offer.
    {.name = QStringLiteral("settings-general-available"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             updateCapabilities(state, true, false);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::available(release()));
             state.windows()->openSettings(Tab::General);
         }},
    {.name = QStringLiteral("settings-general-available-installable"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             updateCapabilities(state, true, true);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::available(release()));
             state.windows()->openSettings(Tab::General);
         }},
    // A build without an update service says so and checks nothing.
    {.name = QStringLiteral("settings-general-noservice"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             updateCapabilities(state, false, false);
             state.windows()->openSettings(Tab::General);
         }},
    {.name = QStringLiteral("settings-general-failed"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             updateCapabilities(state, true, false);
             AppStateTestAccess::setUpdateState(state, UpdateUIState::failed(QStringLiteral(
                 "无法连接官方更新服务（连接超时：Connection timed out after 8001 milliseconds），"
                 "请检查网络连接后重试。")));
             state.windows()->openSettings(Tab::General);
         }},
    // The whole tab, down to the privacy card, which says where the audio
    // goes with the engine chosen: kept on the machine, or sent to the
    // remote service named.
    {.name = QStringLiteral("settings-general-privacy-local"),
     .window = Screenshots::Window::Qml,
     .seed = [](AppState& state) { state.windows()->selectSettingsTab(Tab::General); },
     .qml = QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Gallery/SettingsTallWindow.qml")),
     .size = QSize(840, 1120)},
    {.name = QStringLiteral("settings-general-privacy-remote"),
     .window = Screenshots::Window::Qml,
     .seed =
         [](AppState& state) {
             state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                AppStateTestAccess::key());
             state.backends()->assignRemoteASRURL(QStringLiteral("https://api.siliconflow.cn/v1"),
                                                  AppStateTestAccess::key());
             state.windows()->selectSettingsTab(Tab::General);
         },
     .qml = QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Gallery/SettingsTallWindow.qml")),
     .size = QSize(840, 1120)},
    {.name = QStringLiteral("settings-licences"),
     .window = Screenshots::Window::Settings,
     .seed =
         [](AppState& state) {
             state.windows()->openSettings(Tab::General);
             if (auto* sheet = inSettings<QObject>(state, "licencesSheet")) {
                 QMetaObject::invokeMethod(sheet, "open");
             }
         }},
});

} // namespace
