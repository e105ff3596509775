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
    ScrollBar.vertical: ScrollBar {
        policy: scroller.contentHeight > scroller.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }

    Item {
        id: holder
        width: scroller.width
        height: childrenRect.height
    }
}
