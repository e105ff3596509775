import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The offer to bring back a deleted line.
BannerBand {
    id: band

    required property BannerModel banners

    color: Theme.warmFill

    Icon {
        name: "arrow.uturn.backward.circle.fill"
        size: TextStyle.caption
        color: Theme.warning
    }
    Text {
        Accessible.name: text
        text: "已删除 1 句转写记录"
        font.pointSize: Theme.points(TextStyle.caption)
        color: Theme.strongText
        elide: Text.ElideRight
        maximumLineCount: 1
        Layout.minimumWidth: 0
        Layout.fillWidth: true
    }
    ChipButton {
        objectName: "undoButton"
        text: "撤销恢复"
        onClicked: band.banners.undoDelete()
    }
    DismissButton {
        objectName: "dismissUndo"
        onClicked: band.banners.dismissUndo()
    }
}
