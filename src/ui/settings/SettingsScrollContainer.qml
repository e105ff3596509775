import QtQuick
import QtQuick.Controls.Basic

// The vertical scroll view around a tab's column, with a visible scroll bar.
Flickable {
    id: scroller

    default property alias content: holder.data

    clip: true
    contentWidth: width
    contentHeight: holder.childrenRect.height
    boundsBehavior: Flickable.StopAtBounds
    // Shown, and kept shown, only while the column is taller than the view.
    ScrollBar.vertical: ScrollBar {
        policy: ScrollBar.AlwaysOn
        visible: scroller.contentHeight > scroller.height
    }

    Item {
        id: holder
        width: scroller.width
        height: childrenRect.height
    }
}
