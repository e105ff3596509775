import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quillmere.Components

// A text field over one value of the state. Every keystroke goes out as
// `edited`; the state may take it as typed or adjust it (a trimmed or
// ignored name), and the field leaves what the user is typing alone. A
// change made elsewhere (a preset, a pull, another window) shows at once,
// and leaving the field shows the state's value again.
TextField {
    id: field

    // The state's value; bind it.
    property string value
    // What a screen reader calls the field: its label where it has one,
    // else its placeholder.
    property string accessibleName
    signal edited(string text)
    // Return.
    signal submitted

    property bool typing: false

    // Not a binding: the state may adjust what is typed (trim it, ignore a
    // blank), and a binding would put that back under the user's cursor.
    Component.onCompleted: {
        text = value;
        describeMasked();
    }
    font.pointSize: Theme.points(11)
    color: Theme.strongText
    placeholderTextColor: Theme.mutedText
    selectionColor: Theme.primaryTint
    selectedTextColor: "white"
    selectByMouse: true
    leftPadding: 7
    rightPadding: 7
    topPadding: 4
    bottomPadding: 4
    Layout.fillWidth: true
    readonly property string spokenName: accessibleName.length > 0 ? accessibleName : placeholderText
    Accessible.name: spokenName
    // Qt Quick gives a screen reader no name for a masked field, only its
    // description, which it fills with the placeholder once complete and at
    // every change of it: a masked field's description is its name then.
    function describeMasked() {
        if (echoMode !== TextInput.Normal)
            Accessible.description = spokenName;
    }
    onEchoModeChanged: Qt.callLater(describeMasked)
    onPlaceholderTextChanged: Qt.callLater(describeMasked)
    onSpokenNameChanged: describeMasked()

    onTextEdited: {
        typing = true;
        edited(text);
        typing = false;
    }
    onValueChanged: {
        if (!typing && text !== value)
            text = value;
    }
    onActiveFocusChanged: {
        if (!activeFocus && text !== value)
            text = value;
    }
    onAccepted: submitted()

    background: Rectangle {
        implicitWidth: 160
        radius: 5
        color: Theme.dark ? Theme.windowBackground : "white"
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.accentBorder : Theme.neutralBorder
    }
    FocusRing {
        cornerRadius: 5
    }
}
