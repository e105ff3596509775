import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The footer: the engine and AI status chip at the left; at the right the
// export menu (only with something to export) and the one large button,
// which starts and stops a session, or goes back to live mode while a
// saved session is shown.
RowLayout {
    id: row

    required property PanelController controller
    readonly property FooterModel footer: controller.footer

    spacing: 8

    // The export pill drops its word (its tool tip still says it) before
    // the status chip would be cut: "本地听写 · Ollama未启动" reads whole.
    readonly property real exportFullWidth: exportIcon.implicitWidth + exportRow.spacing + exportWord.implicitWidth + 17
    readonly property bool exportCompact: exportPill.visible
        && chip.implicitWidth + exportFullWidth + startStop.implicitWidth + 3 * spacing + 4 > width
    // Where even the pill's icon alone leaves the status no room on one
    // line (a larger desktop font), it takes two, the engine above the
    // language model, rather than being cut. Measured on its own, not from
    // the chip, whose width follows this choice.
    Text {
        id: oneLineStatus
        visible: false
        text: row.footer.engineStatus
        font: engineStatusText.font
    }
    readonly property real chipOneLineWidth: Math.ceil(oneLineStatus.implicitWidth) + dot.implicitWidth
        + chevron.implicitWidth + 2 * chipRow.spacing + 17
    readonly property bool statusTwoLines: chipOneLineWidth + (exportPill.visible ? exportIcon.implicitWidth + 17 : 0)
        + startStop.implicitWidth + 3 * spacing + 4 > width

    PlainButton {
        id: chip
        objectName: "aiStatusChip"
        toolTip: row.footer.chipToolTip
        // Read as the status it shows; what a press does is its tool tip.
        Accessible.name: row.footer.engineStatus
        Accessible.description: row.footer.chipToolTip
        onClicked: row.footer.pressChip()
        focusRadius: row.statusTwoLines ? 9 : height / 2
        Layout.minimumWidth: 0
        Layout.preferredWidth: Math.ceil(implicitWidth)
        Layout.maximumWidth: Math.ceil(implicitWidth)
        Layout.fillWidth: true

        contentItem: Rectangle {
            implicitWidth: chipRow.implicitWidth + 17
            implicitHeight: chipRow.implicitHeight + 8
            radius: row.statusTwoLines ? 9 : height / 2
            color: row.footer.recognizerFailing ? Theme.errorFill : Theme.cardFill
            border.width: 1
            border.color: row.footer.recognizerFailing ? Theme.errorText : Theme.neutralBorder

            RowLayout {
                id: chipRow
                anchors.fill: parent
                anchors.leftMargin: 8.5
                anchors.rightMargin: 8.5
                spacing: 5

                Rectangle {
                    id: dot
                    objectName: "llmDot"
                    implicitWidth: 6.5
                    implicitHeight: 6.5
                    radius: 3.25
                    color: row.footer.llmReady ? Theme.success : Theme.warning
                }
                Text {
                    id: engineStatusText
                    objectName: "engineStatus"
                    // Read as one sentence however it is laid out.
                    Accessible.name: row.footer.engineStatus
                    text: row.statusTwoLines ? row.footer.engineStatusLines : row.footer.engineStatus
                    font.pointSize: Theme.points(TextStyle.caption2)
                    font.weight: Font.Medium
                    color: row.footer.recognizerFailing ? Theme.errorText : Theme.strongText
                    elide: Text.ElideRight
                    maximumLineCount: row.statusTwoLines ? 2 : 1
                    Layout.minimumWidth: 0
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.fillWidth: true
                }
                Icon {
                    id: chevron
                    name: "chevron.right"
                    size: 8
                    font.weight: Font.Bold
                    color: Theme.mutedText
                }
            }
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.minimumWidth: 4
    }
    MenuPill {
        id: exportPill
        objectName: "exportMenu"
        visible: row.footer.exportMenuShown
        // Dimmed and closed while an export runs.
        enabled: row.footer.exportMenuEnabled
        source: row.controller.exportMenu
        Accessible.name: "导出"
        focusRadius: 6
        label: Rectangle {
            implicitWidth: exportRow.implicitWidth + 17
            implicitHeight: exportRow.implicitHeight + 9
            radius: 6
            color: Theme.cardFill
            border.width: 1
            border.color: Theme.neutralBorder

            Row {
                id: exportRow
                anchors.centerIn: parent
                spacing: 3.5
                readonly property color ink: exportPill.enabled ? Theme.strongText : Theme.mutedText

                Icon {
                    id: exportIcon
                    name: "square.and.arrow.up"
                    size: 10.5
                    font.weight: Font.Bold
                    color: exportRow.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    id: exportWord
                    Accessible.name: text
                    visible: !row.exportCompact
                    text: "导出"
                    font.pointSize: Theme.points(11)
                    font.weight: Font.Medium
                    color: exportRow.ink
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            // No tool tip over the open menu.
            ToolTipArea {
                text: exportPill.menu.visible ? "" : "导出智能网页纪要或复制 Markdown"
            }
        }
    }
    PrimaryButton {
        id: startStop
        objectName: "startStopButton"
        focusPolicy: Qt.TabFocus
        text: row.footer.startStopTitle
        tintColor: row.footer.tint
        onClicked: row.footer.pressStartStop()

        contentItem: Row {
            spacing: 4

            Spinner {
                visible: row.footer.startStopLeading === "spinner"
                size: 12
                ink: startStop.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                visible: row.footer.startStopLeading === "stop" || row.footer.startStopLeading === "mic"
                name: row.footer.startStopLeading === "stop" ? "stop.fill" : "mic.and.signal.meter.fill"
                size: 11
                font.weight: Font.Bold
                color: startStop.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                Accessible.name: text
                text: startStop.text
                font.pointSize: Theme.points(startStop.look.fontSize)
                font.weight: startStop.look.fontWeight
                color: startStop.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
