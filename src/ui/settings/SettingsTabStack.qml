import QtQuick
import QtQuick.Layouts

// A tab's column: its header and cards, 16 apart, with 16 around them.
Item {
    default property alias content: column.data

    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 16
    }
}
