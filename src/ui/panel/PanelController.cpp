#include "ui/panel/PanelController.h"

#include "ui/panel/BannerModel.h"
#include "ui/panel/FooterModel.h"
#include "ui/panel/ScrollFollow.h"
#include "ui/panel/TermsSplit.h"
#include "ui/panel/ToolbarModel.h"

#include <QMetaObject>

PanelController::PanelController(QObject* parent)
    : QObject(parent), banners_(new BannerModel(this)), toolbar_(new ToolbarModel(this)),
      footer_(new FooterModel(this)) {}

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
        editingConnection_ =
            connect(state_, &AppStateFields::editingLineIDChanged, this, &PanelController::editingLineIDChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT editingLineIDChanged();
}

QString PanelController::editingLineID() const {
    if (!state_ || !state_->editingLineID()) {
        return {};
    }
    return state_->editingLineID()->toString(QUuid::WithoutBraces);
}

void PanelController::panelShown() {
    if (!state_) {
        return;
    }
    state_->refreshLocalASRModelStatus();
    (void)state_->refreshInputDevices();
    // Not kept: it finishes on its own even when the panel is hidden again.
    QMetaObject::invokeMethod(
        state_,
        [state = state_] {
            if (state) {
                (void)state->refreshOllamaStatus();
            }
        },
        Qt::QueuedConnection);
}

void PanelController::panelHidden() {
    if (state_ && state_->editingLineID()) {
        state_->commitEdit(false);
    }
}

double PanelController::maxTermsHeight(double splitHeight) {
    return TermsSplit::maxTermsHeight(splitHeight);
}

double PanelController::clampTermsHeight(double termsHeight, double delta, double maximum) {
    return TermsSplit::clampTermsHeight(termsHeight, delta, maximum);
}

double PanelController::shownTermsHeight(double termsHeight, double maximum) {
    return TermsSplit::shownTermsHeight(termsHeight, maximum);
}

bool PanelController::atBottom(double contentHeight, double scrolled, double viewHeight) {
    return ScrollFollow::atBottom(contentHeight, scrolled, viewHeight);
}
