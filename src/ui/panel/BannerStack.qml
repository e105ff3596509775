import QtQuick
import QtQuick.Layouts
import Quillmere.Components
import Quillmere.Panel

// The banners between the header and the transcript, in the order the
// banner model lists them; each is named after its slot.
ColumnLayout {
    id: stack

    required property PanelController controller
    readonly property BannerModel banners: controller.banners

    spacing: 0

    Repeater {
        id: slots
        objectName: "bannerSlots"
        model: stack.banners.slotNames

        delegate: Loader {
            required property string modelData
            objectName: modelData
            Layout.fillWidth: true
            sourceComponent: {
                switch (modelData) {
                case "screenPermission":
                    return screenPermissionBanner;
                case "micPermission":
                    return micPermissionBanner;
                case "localModel":
                    return localModelBanner;
                case "update":
                    return updateBanner;
                case "notice":
                    return noticeBanner;
                case "undoDelete":
                    return undoDeleteBanner;
                case "termSuggestion":
                    return termSuggestionBanner;
                case "error":
                    return errorBanner;
                case "historyReview":
                    return historyReviewBanner;
                case "exportProgress":
                    return exportProgressBanner;
                }
                return null;
            }
        }
    }

    Component {
        id: screenPermissionBanner
        PermissionBanner {
            message: stack.banners.screenPermissionMessage
            onGrant: stack.banners.grantScreenRecording()
            onOpenSettings: PermissionHelpers.openScreenCaptureSettings()
            onRestart: PermissionHelpers.relaunch(stack.controller.state)
        }
    }
    Component {
        id: micPermissionBanner
        PermissionBanner {
            message: stack.banners.micPermissionMessage
            onGrant: stack.banners.grantMicrophone()
            onOpenSettings: PermissionHelpers.openMicrophoneSettings()
            onRestart: PermissionHelpers.relaunch(stack.controller.state)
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
