import QtQuick
import Quillmere.Components

// The small capsule beside an option's title: accent text on a tinted fill
// when the option is selected, secondary text on a faint fill otherwise.
Rectangle {
    property string text
    property bool selected

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 3
    radius: height / 2
    color: {
        const base = selected ? Theme.primaryTint : Theme.windowBackground;
        return Qt.rgba(base.r, base.g, base.b, selected ? 0.2 : 0.6);
    }

    Text {
        id: label
        Accessible.name: text
        anchors.centerIn: parent
        text: parent.text
        font.pointSize: Theme.points(10.5)
        font.weight: Font.Bold
        color: parent.selected ? Theme.accentText : Theme.bodyText
    }
}
