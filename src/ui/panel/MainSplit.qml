import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The transcript above, the term pane below, and between them (while the
// term pane is unfolded) the handle that sets the term list's height. The
// term list never takes more than the cap this split's height allows; a
// stored height above the cap is drawn at the cap and comes back when the
// split grows again. The banners above leave the split `minimumHeight`.
//
// Under banners, the term pane folds its body away (its header stays, and
// unfolds it again on a click): while the quick start shows and no card
// exists (its hint only says what the guide says too), so that the guide's
// last step, the one that starts the first session, is in view; and while
// the banners would not fit whole beside a list tall enough for a card, so
// that their buttons are in view and no card shows cut in two.
Item {
    id: split

    required property PanelController controller
    required property Item panel
    // Whether banners take room above the split, how high they are whole,
    // and the height the banners and the split share.
    property bool bannersAbove: false
    property real bannersHeight: 0
    property real sharedHeight: 0
    // The user unfolded the term list while it gave way; until the banners
    // go, or the list is folded.
    property bool termsKeptOpen: false
    readonly property bool termsGiveWay: PanelRules.termsGiveWay(bannersAbove, panel.termsExpanded, termsKeptOpen,
                                                                 transcript.showsGuide
                                                                 && controller.session.termsModel.count === 0,
                                                                 bannersHeight, sharedHeight, panel.termsHeight,
                                                                 chrome, cardRoom)
    // A card whole at the list's end, its footer below it.
    readonly property real cardRoom: terms.newestCardHeight > 0 ? terms.newestCardHeight + 6 : 0
    onBannersAboveChanged: {
        if (!bannersAbove)
            termsKeptOpen = false;
    }
    Connections {
        target: split.panel
        function onTermsExpandedChanged() {
            if (!split.panel.termsExpanded)
                split.termsKeptOpen = false;
        }
    }
    // Everything but the two lists, as laid out at the desktop's font size.
    readonly property real chrome: transcript.headingHeight + (panel.termsExpanded ? handle.implicitHeight : 0)
                                   + divider.implicitHeight + terms.headerHeight
    readonly property real minimumWithTerms: PanelRules.minimumSplitHeight(panel.termsExpanded, panel.termsHeight, chrome)
    // A list that gives way takes no room, nor do its handle and the space
    // above it.
    readonly property real minimumHeight: termsGiveWay
                                          ? PanelRules.minimumSplitHeight(false, panel.termsHeight,
                                                                          chrome - handle.implicitHeight - terms.spacing)
                                          : minimumWithTerms
    readonly property real maxTermsHeight: PanelRules.maxTermsHeight(height, chrome)
    readonly property real shownTermsHeight: PanelRules.shownTermsHeight(panel.termsHeight, maxTermsHeight)
    readonly property alias transcript: transcript
    readonly property alias terms: terms
    readonly property alias handle: handle

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TranscriptSection {
            id: transcript
            session: split.controller.session
            live: split.controller.live
            editing: split.controller.editing
            backends: split.controller.backends
            panel: split.panel
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }
        TermsResizeHandle {
            id: handle
            objectName: "termsResizeHandle"
            visible: split.panel.termsExpanded && !split.termsGiveWay
            Layout.fillWidth: true
            onDragged: delta => split.panel.termsHeight = PanelRules.clampTermsHeight(split.panel.termsHeight, delta,
                                                                                     split.maxTermsHeight)
        }
        Divider {
            id: divider
            Layout.fillWidth: true
        }
        TermsSection {
            id: terms
            session: split.controller.session
            domain: split.controller.domain
            panel: split.panel
            bodyHeight: split.shownTermsHeight
            givingWay: split.termsGiveWay
            onKeepOpenRequested: split.termsKeptOpen = true
            Layout.fillWidth: true
            Layout.fillHeight: false
        }
    }
}
