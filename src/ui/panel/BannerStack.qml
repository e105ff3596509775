import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The banners between the header and the transcript, in the fixed order the
// banner model also lists them (BannerSlots); each slot is named after its
// banner.
//
// The ten slots stay in the layout for the panel's life and load their banner
// only while it shows. Banners that came and went as delegates would leave
// the layout while the tray popup is hidden, where nothing polishes it; Qt
// 6.4 then lays out the removed (and by then deleted) item on the window's
// first resize, before any polish, and crashes.
ColumnLayout {
    id: stack

    required property PanelController controller
    readonly property BannerModel banners: controller.banners

    // The slot of the banner that came last: the news of what the user just
    // did (a notice, a saved session opened), to be scrolled into view where
    // the banners above leave it no room.
    property Item newest: null

    spacing: 0

    component BannerSlot: Loader {
        required property string name
        objectName: name
        active: stack.banners.slotNames.indexOf(name) >= 0
        visible: active
        Layout.fillWidth: true
        onLoaded: stack.newest = this
    }

    BannerSlot {
        name: "screenPermission"
        sourceComponent: screenPermissionBanner
    }
    BannerSlot {
        name: "micPermission"
        sourceComponent: micPermissionBanner
    }
    BannerSlot {
        name: "localModel"
        sourceComponent: localModelBanner
    }
    BannerSlot {
        name: "update"
        sourceComponent: updateBanner
    }
    BannerSlot {
        name: "notice"
        sourceComponent: noticeBanner
    }
    BannerSlot {
        name: "undoDelete"
        sourceComponent: undoDeleteBanner
    }
    BannerSlot {
        name: "termSuggestion"
        sourceComponent: termSuggestionBanner
    }
    BannerSlot {
        name: "error"
        sourceComponent: errorBanner
    }
    BannerSlot {
        name: "recognizerFailure"
        sourceComponent: recognizerFailureBanner
    }
    BannerSlot {
        name: "historyReview"
        sourceComponent: historyReviewBanner
    }
    BannerSlot {
        name: "exportProgress"
        sourceComponent: exportProgressBanner
    }

    Component {
        id: screenPermissionBanner
        PermissionBanner {
            message: stack.banners.screenPermissionMessage
            onGrant: stack.banners.grantScreenRecording()
            onOpenSettings: PermissionHelpers.openScreenCaptureSettings()
            onRestart: stack.controller.relaunch()
        }
    }
    Component {
        id: micPermissionBanner
        PermissionBanner {
            message: stack.banners.micPermissionMessage
            onGrant: stack.banners.grantMicrophone()
            onOpenSettings: PermissionHelpers.openMicrophoneSettings()
            onRestart: stack.controller.relaunch()
        }
    }
    Component {
        id: localModelBanner
        LocalModelCard {
            banners: stack.banners
        }
    }
    Component {
        id: updateBanner
        UpdateBand {
            banners: stack.banners
        }
    }
    Component {
        id: noticeBanner
        NoticeBand {
            banners: stack.banners
        }
    }
    Component {
        id: undoDeleteBanner
        UndoDeleteBand {
            banners: stack.banners
        }
    }
    Component {
        id: termSuggestionBanner
        TermSuggestionBand {
            banners: stack.banners
        }
    }
    Component {
        id: errorBanner
        ErrorBand {
            banners: stack.banners
        }
    }
    Component {
        id: recognizerFailureBanner
        RecognizerFailureBand {
            banners: stack.banners
        }
    }
    Component {
        id: historyReviewBanner
        HistoryReviewCard {
            banners: stack.banners
        }
    }
    Component {
        id: exportProgressBanner
        ExportProgressCard {
            banners: stack.banners
        }
    }
}
