import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The general tab: who the program is, the update card, the window and
// start-up preferences with the data folder, and the privacy statements with
// the licence sheet.
SettingsScrollContainer {
    id: tabView

    required property WindowController windows
    required property BackendSettings backends
    required property LoginSwitch login
    required property DesktopLinks desktop
    required property UpdateController update
    readonly property alias licencesOpen: licences.visible

    GeneralTab {
        id: general
        windows: tabView.windows
        backends: tabView.backends
        login: tabView.login
        desktop: tabView.desktop
    }

    SettingsTabStack {
        width: tabView.width

        // Header.
        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            Icon {
                name: "waveform.badge.magnifyingglass"
                size: 32
                font.weight: Font.Bold
                color: Theme.accentText
            }
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Text {
                    Accessible.name: text
                    text: "Quillmere"
                    font.pointSize: Theme.points(16)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    objectName: "versionLine"
                    Accessible.name: text
                    text: general.versionLine
                    font.pointSize: Theme.points(10)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }

        SoftwareUpdateCard {
            update: tabView.update
            desktop: tabView.desktop
            Layout.fillWidth: true
        }

        SettingsCard {
            title: "通用与窗口偏好"
            subtitle: "选择主窗口层级行为、开机自启与本地数据目录"
            Layout.fillWidth: true

            // A positioner, not a layout: the wrapped line's height follows
            // its width at once.
            Column {
                id: modeBlock
                spacing: 6
                Layout.fillWidth: true
                Text {
                    Accessible.name: text
                    text: "主窗口显示方式"
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Bold
                    color: Theme.strongText
                }
                Text {
                    Accessible.name: text
                    text: "「独立窗口」像普通软件一样正常切换层级；「置顶窗口」悬浮在最前，适合边看视频或开会边对照查看"
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    width: modeBlock.width
                }
                RowLayout {
                    spacing: 8
                    width: modeBlock.width
                    WindowModeOption {
                        objectName: "windowMode0"
                        option: general.windowModes[0]
                        onClicked: general.chooseWindowMode(option.mode)
                    }
                    WindowModeOption {
                        objectName: "windowMode1"
                        option: general.windowModes[1]
                        onClicked: general.chooseWindowMode(option.mode)
                    }
                    WindowModeOption {
                        objectName: "windowMode2"
                        option: general.windowModes[2]
                        onClicked: general.chooseWindowMode(option.mode)
                    }
                }
                Text {
                    objectName: "windowModeNote"
                    Accessible.name: text
                    visible: text.length > 0
                    text: general.windowModeNote
                    font.pointSize: Theme.points(10.5)
                    color: Theme.bodyText
                    wrapMode: Text.Wrap
                    width: modeBlock.width
                }
            }
            Rectangle {
                color: Theme.divider
                implicitHeight: 1
                Layout.fillWidth: true
                Layout.topMargin: 3
                Layout.bottomMargin: 3
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Text {
                        Accessible.name: text
                        text: "登录桌面时自动启动 Quillmere"
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Medium
                        color: Theme.strongText
                    }
                    Text {
                        Accessible.name: text
                        text: "在系统托盘静默待命，随时点击即可记录会议或伴读视频"
                        font.pointSize: Theme.points(10.5)
                        color: Theme.bodyText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                Switch {
                    id: loginSwitch
                    objectName: "launchAtLoginSwitch"
                    Accessible.name: "登录桌面时自动启动 Quillmere"
                    checked: general.launchAtLogin
                    onToggled: general.toggleLaunchAtLogin()
                    indicator: Rectangle {
                        implicitWidth: 34
                        implicitHeight: 20
                        x: loginSwitch.leftPadding
                        y: (loginSwitch.height - height) / 2
                        radius: height / 2
                        color: loginSwitch.checked ? Theme.primaryTint : Theme.neutralFill
                        border.width: 1
                        border.color: loginSwitch.checked ? Theme.primaryTint : Theme.neutralBorder
                        Rectangle {
                            x: loginSwitch.checked ? parent.width - width - 2 : 2
                            y: 2
                            width: parent.height - 4
                            height: width
                            radius: width / 2
                            color: "white"
                            border.width: 1
                            border.color: Qt.rgba(0, 0, 0, 0.12)
                            Behavior on x {
                                NumberAnimation {
                                    duration: 120
                                }
                            }
                        }
                    }
                    FocusRing {
                        target: loginSwitch.indicator
                        focusItem: loginSwitch
                        cornerRadius: height / 2
                    }
                    // The login item decides; after a refusal the switch
                    // goes back to what it is.
                    Connections {
                        target: general
                        function onLaunchAtLoginChanged() {
                            loginSwitch.checked = Qt.binding(() => general.launchAtLogin);
                        }
                    }
                }
            }
            Rectangle {
                color: Theme.divider
                implicitHeight: 1
                Layout.fillWidth: true
                Layout.topMargin: 2
                Layout.bottomMargin: 2
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 3
                    Layout.fillWidth: true
                    Text {
                        Accessible.name: text
                        text: "本地数据存储目录"
                        font.pointSize: Theme.points(10.5)
                        font.weight: Font.Medium
                        color: Theme.strongText
                    }
                    Text {
                        Accessible.name: text
                        text: "所有历史会话、自动草稿、自定义词表与运行日志均保存在您的电脑本地"
                        font.pointSize: Theme.points(10.5)
                        color: Theme.bodyText
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                SecondaryButton {
                    objectName: "openDataFolderButton"
                    compact: true
                    text: "在文件管理器中打开"
                    onClicked: general.openDataFolder()
                }
            }
        }

        SettingsCard {
            title: "隐私保护"
            subtitle: "本地优先设计，守护会议与工作隐私"
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 7
                Layout.fillWidth: true
                Repeater {
                    model: general.privacyNotes
                    RowLayout {
                        required property var modelData
                        spacing: 6
                        Layout.fillWidth: true
                        Icon {
                            name: modelData.icon
                            size: 11
                            color: Theme.bodyText
                            Layout.alignment: Qt.AlignTop
                        }
                        Text {
                            Accessible.name: text
                            text: modelData.text
                            font.pointSize: Theme.points(10.5)
                            color: Theme.bodyText
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 2
                Item {
                    Layout.fillWidth: true
                }
                LinkText {
                    objectName: "licencesButton"
                    text: "第三方软件许可"
                    fontSize: 10
                    muted: true
                    onClicked: licences.open()
                }
            }
        }
    }

    ThirdPartyLicensesSheet {
        id: licences
        text: general.licenceText
    }
}
