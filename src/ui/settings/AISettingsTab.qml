import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Settings

// The AI tab. Its cards go into the column below; until then it shows the
// tab's heading.
SettingsScrollContainer {
    id: tabView

    required property AppState state

    SettingsFrame {
        id: names
    }

    SettingsTabStack {
        width: tabView.width

        Text {
            text: names.tabs[1].name
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Theme.strongText
        }
        Text {
            text: names.tabs[1].subtitle
            font.pixelSize: 11
            color: Theme.bodyText
        }
    }
}
