/*
 * Compares, runs and prints the commands that menu rows carry as values. A command's kind decides
 * which of its other fields count, so equality, run() and describe() each branch on the kind and
 * leave the rest unread. run() looks up the part for that kind among the weak pointers it is given
 * and makes one call on it. A kind that is added has to be worked into all three, and into the
 * name table in describe().
 */
#include "ui/panel/PanelCommand.h"

#include "app/AudioCapture.h"
#include "app/DesktopLinks.h"
#include "app/ExportController.h"
#include "app/LiveSession.h"
#include "app/LoginSwitch.h"
#include "app/UpdateController.h"
#include "app/WindowController.h"
#include "ui/components/HelpManual.h"

#include <QMetaEnum>

namespace {

// The enumerator's name comes from Qt's meta-object data, so E must be an enum registered with Qt.
// A value without an enumerator gives an empty string.
template <typename E> QString keyOf(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

} // namespace

bool operator==(const PanelCommand& a, const PanelCommand& b) {
    using Kind = PanelCommand::Kind;
    // Past this test a.kind stands for both sides.
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case Kind::SetWindowMode:
        return a.mode == b.mode;
    case Kind::OpenSettings:
        return a.tab == b.tab;
    case Kind::SetSource:
        return a.source == b.source;
    case Kind::SetLanguage:
        return a.language == b.language;
    // These kinds carry no value. A new kind that does needs its own case, or two commands with
    // different values would compare equal.
    default:
        return true;
    }
}

void PanelCommand::run(const Parts& on) const {
    // The part the command acts on, when the panel was given it.
    const auto with = [](const auto& part, auto&& act) {
        // A QPointer turns null when its object is destroyed, so this also covers a part that died
        // after the menu was built.
        if (part) {
            act(*part);
        }
    };
    switch (kind) {
    case Kind::None:
        break;
    case Kind::SetWindowMode:
        with(on.windows, [this](WindowController& windows) { windows.setWindowMode(mode); });
        break;
    case Kind::OpenSettings:
        with(on.windows, [this](WindowController& windows) { windows.openSettings(tab); });
        break;
    case Kind::CheckForUpdates:
        with(on.update, [](UpdateController& update) { (void)update.checkForUpdates(true, true); });
        break;
    case Kind::OpenHelpManual:
        // A failure to open it is not reported.
        if (const auto url = HelpManual::url()) {
            with(on.desktop, [&url](DesktopLinks& desktop) { desktop.open(*url); });
        }
        break;
    case Kind::ToggleLaunchAtLogin:
        with(on.login, [](LoginSwitch& login) { login.toggle(); });
        break;
    case Kind::Quit:
        // Calling an empty std::function throws, so a host that gave none is passed over.
        if (on.quit) {
            on.quit();
        }
        break;
    case Kind::SetSource:
        with(on.session, [this](LiveSession& session) { session.setSource(source); });
        break;
    case Kind::RefreshInputDevices:
        with(on.audioCapture, [](AudioCapture& capture) { (void)capture.refreshInputDevices(); });
        break;
    case Kind::SetLanguage:
        with(on.session, [this](LiveSession& session) { session.setLanguage(language); });
        break;
    case Kind::ExportHTML:
        with(on.exports, [](ExportController& exports) { exports.exportStructuredHTML(); });
        break;
    case Kind::CopyMarkdown:
        with(on.exports, [](ExportController& exports) { exports.copyMarkdownToClipboard(); });
        break;
    }
}

QString describe(const PanelCommand& command) {
    using Kind = PanelCommand::Kind;
    // Indexed by the number of the kind, so the order must be that of Kind: SetSource is 7 and
    // reads names[7]. A kind inserted in one list alone would shift the names or read past the
    // end.
    static const char* const names[] = {"None",
                                        "SetWindowMode",
                                        "OpenSettings",
                                        "CheckForUpdates",
                                        "OpenHelpManual",
                                        "ToggleLaunchAtLogin",
                                        "Quit",
                                        "SetSource",
                                        "RefreshInputDevices",
                                        "SetLanguage",
                                        "ExportHTML",
                                        "CopyMarkdown"};
    QString text = QString::fromLatin1(names[int(command.kind)]);
    switch (command.kind) {
    case Kind::SetWindowMode:
        return text + '(' + keyOf(command.mode) + ')';
    case Kind::OpenSettings:
        return text + '(' + keyOf(command.tab) + ')';
    case Kind::SetSource:
        // With an empty deviceUID the comma and space remain, as in "SetSource(System, )".
        return text + '(' + keyOf(command.source.kind) + ", " + command.source.deviceUID + ')';
    case Kind::SetLanguage:
        return text + '(' + keyOf(command.language) + ')';
    default:
        return text;
    }
}
