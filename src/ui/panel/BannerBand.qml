import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// A banner drawn as a band across the panel's whole width: its row of
// content inside insets of 12 left and right and 6 above and below.
Rectangle {
    id: band

    default property alias content: row.data
    property alias spacing: row.spacing

    implicitHeight: row.implicitHeight + 12
    color: Theme.infoFill

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 6
    }
}
