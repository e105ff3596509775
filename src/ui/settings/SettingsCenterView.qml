import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The settings window's whole content: the sidebar, a one-pixel divider and
// the active tab. Only the active tab's view exists; switching tabs makes
// the next one anew.
Rectangle {
    id: view

    required property AppState state

    implicitWidth: 840
    implicitHeight: 620
    color: Theme.windowBackground

    SettingsFrame {
        id: frame
        windows: view.state.windows
        domain: view.state.domain
        ollama: view.state.ollama
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        SettingsSidebar {
            frame: frame
            activeTab: view.state.windows.activeSettingsTab
            aiReady: view.state.languageModel.ready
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
                switch (view.state.windows.activeSettingsTab) {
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
            state: view.state
        }
    }
    Component {
        id: aiTab
        AISettingsTab {
            backends: view.state.backends
            connectionTests: view.state.connectionTests
            ollama: view.state.ollama
        }
    }
    Component {
        id: domainTab
        DomainConfigView {
            state: view.state
        }
    }
    Component {
        id: generalTab
        GeneralSettingsTab {
            windows: view.state.windows
            backends: view.state.backends
            login: view.state.login
            desktop: view.state.desktop
            update: view.state.update
        }
    }
}
