/*
 * Ties one panel to the application parts it works on. The constructor keeps weak pointers to the
 * parts, builds the banner, toolbar and footer models from them, and makes four menu sources that
 * hold functions rather than rows. When a menu asks for its rows, PanelMenus turns the present
 * state into entries and menuRows() binds each entry's command to the parts. The parts may go
 * before the controller does, so they are tested at each use.
 */
#include "ui/panel/PanelController.h"

#include "ui/panel/ExportControls.h"

#include <QMetaObject>

// The two functions are moved out of `parts`, while the pointers are copied, so the models and the
// connection below can still use them.
PanelController::PanelController(Parts parts, QObject* parent)
    : QObject(parent), session_(parts.session), live_(parts.live), editing_(parts.editing),
      backends_(parts.backends), domain_(parts.domain), history_(parts.history),
      exports_(parts.exports), windows_(parts.windows), update_(parts.update),
      offlineModel_(parts.offlineModel), ollama_(parts.ollama), languageModel_(parts.languageModel),
      audioCapture_(parts.audioCapture), login_(parts.login), desktop_(parts.desktop),
      relaunch_(std::move(parts.relaunch)), quit_(std::move(parts.quit)),
      banners_(new BannerModel({.session = parts.session,
                                .live = parts.live,
                                .backends = parts.backends,
                                .editing = parts.editing,
                                .offlineModel = parts.offlineModel,
                                .update = parts.update,
                                .exports = parts.exports,
                                .windows = parts.windows},
                               this)),
      toolbar_(new ToolbarModel({.session = parts.session,
                                 .audioCapture = parts.audioCapture,
                                 .domain = parts.domain,
                                 .history = parts.history,
                                 .exports = parts.exports,
                                 .windows = parts.windows},
                                this)),
      footer_(new FooterModel({.session = parts.session,
                               .live = parts.live,
                               .languageModel = parts.languageModel,
                               .backends = parts.backends,
                               .ollama = parts.ollama,
                               .exports = parts.exports,
                               .windows = parts.windows},
                              this)) {
    // The rows are built when the menu opens; a part gone by then (the
    // program on its way out) leaves the menu empty.
    const auto menu = [this](std::function<std::vector<PanelMenus::Entry>()> build) {
        // The wrapper gives the four menus one path: `build` yields plain entries, and menuRows()
        // makes them runnable. It captures the controller itself, so a source must not be asked
        // for rows after the controller is gone.
        return new FunctionMenuSource(
            [this, build = std::move(build)] { return menuRows(build()); }, this);
    };
    moreMenu_ = menu([this] {
        // moreFactsOf() takes references, so all three pointers are tested before they are
        // dereferenced; one missing part empties the whole menu.
        return windows_ && login_ && update_
                   ? PanelMenus::more(PanelMenus::moreFactsOf(*windows_, *login_, *update_))
                   : std::vector<PanelMenus::Entry>{};
    });
    sourceMenu_ = menu([this] {
        // The source and the device list are read when the rows are built, so the check mark shows
        // the choice of that moment.
        return session_ && audioCapture_
                   ? PanelMenus::source(session_->source(), audioCapture_->inputDevices())
                   : std::vector<PanelMenus::Entry>{};
    });
    languageMenu_ = menu([this] {
        return session_ ? PanelMenus::language(session_->language())
                        : std::vector<PanelMenus::Entry>{};
    });
    // The pill is dimmed while an export runs; a press that still arrives
    // opens nothing.
    exportMenu_ = menu([this] {
        return session_ && exports_ && ExportControls::of(*session_, *exports_).exportMenuEnabled
                   ? PanelMenus::exportMenu()
                   : std::vector<PanelMenus::Entry>{};
    });
    // Signal to signal: a change of the open line makes the view read editingLineID again. Without
    // an editing part the property stays empty and needs no signal.
    if (editing_) {
        connect(editing_, &LineEditing::lineIDChanged, this,
                &PanelController::editingLineIDChanged);
    }
}

PanelController::~PanelController() = default;

// Copies the weak pointers as they are now, so a command run later still notices a part that has
// gone since.
PanelCommand::Parts PanelController::commandParts() const {
    return {.windows = windows_,
            .update = update_,
            .login = login_,
            .desktop = desktop_,
            .session = session_,
            .audioCapture = audioCapture_,
            .exports = exports_,
            .quit = quit_};
}

std::vector<MenuEntry>
PanelController::menuRows(const std::vector<PanelMenus::Entry>& entries) const {
    std::vector<MenuEntry> rows;
    rows.reserve(entries.size());
    for (const PanelMenus::Entry& entry : entries) {
        if (entry.isSeparator) {
            rows.push_back(MenuEntry::separator());
            continue;
        }
        // The action holds its own copies of the parts and the command. It needs neither
        // `entries`, which ends with the menu's build, nor the controller when it runs.
        rows.push_back(
            MenuEntry{.title = entry.title,
                      .isChecked = entry.isChecked,
                      .isSeparator = false,
                      .action = [on = commandParts(), command = entry.command] { command.run(on); },
                      .isEnabled = entry.isEnabled,
                      .isCheckable = entry.isCheckable});
    }
    return rows;
}

QString PanelController::editingLineID() const {
    // Two cases give the empty text: no editing part, and no line open.
    if (!editing_ || !editing_->lineID()) {
        return {};
    }
    // Text compared with this must be written without braces too, or it will not match.
    return editing_->lineID()->toString(QUuid::WithoutBraces);
}

void PanelController::panelShown() {
    if (offlineModel_) {
        offlineModel_->refreshStatus();
    }
    if (audioCapture_) {
        (void)audioCapture_->refreshInputDevices();
    }
    // Not kept: it finishes on its own even when the panel is hidden again.
    if (ollama_) {
        // Queued, so the refresh starts from the event loop after panelShown() has returned. Qt
        // drops the call if the receiver is destroyed first.
        QMetaObject::invokeMethod(
            ollama_,
            [ollama = ollama_] {
                if (ollama) {
                    (void)ollama->refresh();
                }
            },
            Qt::QueuedConnection);
    }
}

void PanelController::panelHidden() {
    if (editing_) {
        // Called without asking whether a line is open; what to do then is left to commitOpen().
        editing_->commitOpen();
    }
}

void PanelController::relaunch() {
    // The host may give no function, and then the request does nothing.
    if (relaunch_) {
        relaunch_();
    }
}
