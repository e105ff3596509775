import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The history popover's content: the saved sessions. This stand-in shows
// only the header; the browser itself replaces it.
//
// From the panel it reads and writes `showHistory` (false closes the
// popover), `historyQuery`, `renamingSessionID` and `renameDraft`.
ColumnLayout {
    id: browser

    required property AppState state
    required property Item panel

    spacing: 0
    implicitWidth: 320

    Text {
        text: "历史会话（" + browser.state.historyModel.count + "）"
        font.pointSize: Theme.points(12.5)
        font.weight: Font.Bold
        color: Theme.strongText
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 10
        Layout.bottomMargin: 6
    }
}
