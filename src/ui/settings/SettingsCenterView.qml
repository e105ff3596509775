import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The settings window's whole content: the sidebar, a one-pixel divider and
// the active tab. Only the active tab's view exists; switching tabs makes
// the next one anew.
Rectangle {
    id: view

    // The parts the sidebar and the tabs show; each tab is handed only its
    // own.
    required property WindowController windows
    required property LiveSession session
    required property AudioCapture audioCapture
    required property BackendSettings backends
    required property ConnectionTests connectionTests
    required property OfflineModelController offlineModel
    required property OllamaController ollama
    required property LanguageModel languageModel
    required property DomainSettings domain
    required property LoginSwitch login
    required property DesktopLinks desktop
    required property UpdateController update

    implicitWidth: 840
    implicitHeight: 620
    color: Theme.windowBackground

    SettingsFrame {
        id: frame
        windows: view.windows
        domain: view.domain
        ollama: view.ollama
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SettingsSidebar {
            frame: frame
            activeTab: view.windows.activeSettingsTab
            aiReady: view.languageModel.ready
            Layout.preferredWidth: 204
            Layout.fillHeight: true
        }
        Divider {
            Layout.fillHeight: true
        }
        Loader {
            id: detail
            objectName: "settingsDetail"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (view.windows.activeSettingsTab) {
                case StateEnums.AI:
                    return aiTab;
                case StateEnums.Domain:
                    return domainTab;
                case StateEnums.General:
                    return generalTab;
                default:
                    return audioTab;
                }
            }
        }
    }

    Component {
        id: audioTab
        AudioSettingsTab {
            session: view.session
            audioCapture: view.audioCapture
            backends: view.backends
            connectionTests: view.connectionTests
            offlineModel: view.offlineModel
            windows: view.windows
        }
    }
    Component {
        id: aiTab
        AISettingsTab {
            backends: view.backends
            connectionTests: view.connectionTests
            ollama: view.ollama
        }
    }
    Component {
        id: domainTab
        DomainConfigView {
            domain: view.domain
            session: view.session
            desktop: view.desktop
        }
    }
    Component {
        id: generalTab
        GeneralSettingsTab {
            windows: view.windows
            backends: view.backends
            login: view.login
            desktop: view.desktop
            update: view.update
        }
    }
}
