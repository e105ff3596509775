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
// Under banners, the empty term pane (its hint only says what the quick
// start says too) folds its body away while the quick start shows, so that
// the guide's last step, the one that starts the first session, is in view.
Item {
    id: split

    required property PanelController controller
    required property Item panel
    // Whether banners take room above the split.
    property bool bannersAbove: false
    readonly property bool termsGiveWay: bannersAbove && panel.termsExpanded && transcript.showsGuide
                                         && controller.session.termsModel.count === 0
    // Everything but the two lists, as laid out at the desktop's font size.
    readonly property real chrome: transcript.headingHeight + (panel.termsExpanded ? handle.implicitHeight : 0)
                                   + divider.implicitHeight + terms.headerHeight
    readonly property real minimumHeight: PanelRules.minimumSplitHeight(panel.termsExpanded, panel.termsHeight, chrome)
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
            Layout.fillWidth: true
            Layout.fillHeight: false
        }
    }
}
