pragma Singleton
import QtQuick

// The panel's text sizes (Theme.points scales them to the desktop's font), named after the text styles its regions
// are drawn in. Chinese text needs a little more than the smallest styles
// of other desktops to stay legible, so caption is 11 and caption 2 is 10.
QtObject {
    readonly property real headline: 13
    readonly property real subheadline: 12
    readonly property real caption: 11
    readonly property real caption2: 10
}
