import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// The main panel. Its hosts make it with `state` and `fillsWindow` (false in
// the tray popup, where it is exactly 360 × 520; true in the detached window,
// which it fills, at least 360 × 420). `shown` follows whether its window is
// on screen.
Rectangle {
    id: panel

    required property AppState state
    required property bool fillsWindow
    property bool shown: false

    implicitWidth: 360
    implicitHeight: fillsWindow ? 420 : 520
    color: Theme.windowBackground

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight + 15
            color: Theme.barBackground

            RowLayout {
                id: header
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 9
                anchors.bottomMargin: 6
                spacing: 7

                BrandIcon {
                    size: 19
                    showActiveDot: true
                }
                Text {
                    text: "Quillmere"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.strongText
                    Layout.fillWidth: true
                }
            }
        }
        Divider {
            Layout.fillWidth: true
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
