import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components

// A key field: masked unless `revealed`, with the eye button that switches
// it. Both forms show the same text, so switching keeps what was typed.
RowLayout {
    id: keyRow

    property alias value: field.value
    property alias placeholderText: field.placeholderText
    property alias accessibleName: field.accessibleName
    property bool revealed
    property string eyeIcon
    property string eyeToolTip
    readonly property alias field: field
    signal edited(string text)
    signal submitted
    // The field was left or Return pressed: the key as typed is final.
    signal editingFinished
    signal toggleReveal

    spacing: 6
    Layout.fillWidth: true

    FollowingTextField {
        id: field
        objectName: "keyField"
        echoMode: keyRow.revealed ? TextInput.Normal : TextInput.Password
        passwordCharacter: "\u2022"
        onEdited: text => keyRow.edited(text)
        onSubmitted: keyRow.submitted()
        onEditingFinished: keyRow.editingFinished()
    }
    PlainButton {
        objectName: "eyeButton"
        implicitWidth: 22
        implicitHeight: 22
        toolTip: keyRow.eyeToolTip
        onClicked: keyRow.toggleReveal()

        contentItem: Icon {
            name: keyRow.eyeIcon
            size: 14
            color: Theme.bodyText
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }
}
