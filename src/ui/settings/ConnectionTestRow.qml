import QtQuick
import QtQuick.Layouts
import Quillmere.Components

// The language-model test that ends the AI tab's second card, for either
// back end: the button (a spinner while the test runs, and disabled then),
// and the outcome or the hint.
RowLayout {
    id: testRow

    property string buttonTitle
    property bool inFlight
    property var line: ({})
    signal test

    spacing: 10
    Layout.fillWidth: true

    PrimaryButton {
        id: button
        objectName: "llmTestButton"
        compact: true
        text: testRow.buttonTitle
        enabled: !testRow.inFlight
        onClicked: testRow.test()

        contentItem: Row {
            spacing: 5
            opacity: button.look.labelOpacity

            MiniSpinner {
                objectName: "testSpinner"
                visible: testRow.inFlight
                size: 11
                color: button.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                visible: !testRow.inFlight
                name: "bolt.horizontal.circle.fill"
                size: button.look.fontSize + 2
                color: button.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                Accessible.name: text
                text: button.text
                font.pointSize: Theme.points(button.look.fontSize)
                font.weight: button.look.fontWeight
                color: button.look.label
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    TestResultLabel {
        objectName: "llmTestLine"
        line: testRow.line
        fontSize: 11
        Layout.fillWidth: true
    }
}
