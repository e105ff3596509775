#include "ui/panel/PanelController.h"
#include "app/AudioCapture.h"

#include "app/LineEditing.h"
#include "app/OfflineModelController.h"
#include "app/OllamaController.h"
#include "ui/components/MenuEntry.h"
#include "ui/panel/BannerModel.h"
#include "ui/panel/ExportControls.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/PanelMenus.h"
#include "ui/panel/ToolbarModel.h"

#include <QMetaObject>

namespace {

// The rows as the kit's menus take them; a chosen row runs its command on
// the state, if the state is still there.
std::vector<MenuEntry> menuRows(AppState* state, const std::vector<PanelMenus::Entry>& entries) {
    std::vector<MenuEntry> rows;
    rows.reserve(entries.size());
    for (const PanelMenus::Entry& entry : entries) {
        if (entry.isSeparator) {
            rows.push_back(MenuEntry::separator());
            continue;
        }
        rows.push_back(MenuEntry{.title = entry.title,
                                 .isChecked = entry.isChecked,
                                 .isSeparator = false,
                                 .action =
                                     [state = QPointer<AppState>(state), command = entry.command] {
                                         if (state) {
                                             command.run(*state);
                                         }
                                     },
                                 .isEnabled = entry.isEnabled});
    }
    return rows;
}

} // namespace

PanelController::PanelController(QObject* parent)
    : QObject(parent), banners_(new BannerModel(this)), toolbar_(new ToolbarModel(this)),
      footer_(new FooterModel(this)) {
    const auto menu = [this](std::function<std::vector<PanelMenus::Entry>(const AppState&)> build) {
        return new FunctionMenuSource(
            [this, build = std::move(build)] {
                return state_ ? menuRows(state_, build(*state_)) : std::vector<MenuEntry>{};
            },
            this);
    };
    moreMenu_ = menu([](const AppState& s) { return PanelMenus::more(PanelMenus::moreFactsOf(s)); });
    sourceMenu_ = menu([](const AppState& s) {
        return PanelMenus::source(s.session()->source(), s.audioCapture()->inputDevices());
    });
    languageMenu_ = menu([](const AppState& s) { return PanelMenus::language(s.session()->language()); });
    // The pill is dimmed while an export runs; a press that still arrives
    // opens nothing.
    exportMenu_ = menu([](const AppState& s) {
        return ExportControls::of(s).exportMenuEnabled ? PanelMenus::exportMenu() : std::vector<PanelMenus::Entry>{};
    });
}

PanelController::~PanelController() = default;

void PanelController::setState(AppState* state) {
    if (state_ == state) {
        return;
    }
    disconnect(editingConnection_);
    state_ = state;
    banners_->attach(state);
    toolbar_->attach(state);
    footer_->attach(state);
    if (state_) {
        editingConnection_ = connect(state_->editing(), &LineEditing::lineIDChanged, this,
                                     &PanelController::editingLineIDChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT editingLineIDChanged();
}

QString PanelController::editingLineID() const {
    if (!state_ || !state_->editing()->lineID()) {
        return {};
    }
    return state_->editing()->lineID()->toString(QUuid::WithoutBraces);
}

void PanelController::panelShown() {
    if (!state_) {
        return;
    }
    state_->offlineModel()->refreshStatus();
    (void)state_->audioCapture()->refreshInputDevices();
    // Not kept: it finishes on its own even when the panel is hidden again.
    QMetaObject::invokeMethod(
        state_,
        [state = state_] {
            if (state) {
                (void)state->ollama()->refresh();
            }
        },
        Qt::QueuedConnection);
}

void PanelController::panelHidden() {
    if (state_) {
        state_->editing()->commitOpen();
    }
}
