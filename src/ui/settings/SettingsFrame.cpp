#include "ui/settings/SettingsFrame.h"
#include "app/DomainSettings.h"

#include "app/OllamaController.h"
#include "app/WindowController.h"
#include "ui/settings/SettingsTabs.h"
#include "ui/settings/StateBoundModel.h"

#include <QVariantMap>

void SettingsFrame::setState(AppState* state) {
    if (!switchState(state_, state, this)) {
        return;
    }
    if (state_) {
        connect(state_->domain(), &DomainSettings::userTermsChanged, this,
                &SettingsFrame::termCountTextChanged);
    }
    Q_EMIT stateChanged();
    Q_EMIT termCountTextChanged();
}

QVariantList SettingsFrame::tabs() {
    QVariantList rows;
    for (const SettingsTabs::Info& info : SettingsTabs::all()) {
        rows.push_back(QVariantMap{
            {QStringLiteral("tab"), int(info.tab)},
            {QStringLiteral("name"), QString::fromUtf8(info.name)},
            {QStringLiteral("subtitle"), QString::fromUtf8(info.subtitle)},
            {QStringLiteral("icon"), QString::fromLatin1(info.icon)},
        });
    }
    return rows;
}

QString SettingsFrame::termCountText() const {
    if (!state_ || state_->domain()->userTerms().isEmpty()) {
        return {};
    }
    return QString::number(state_->domain()->userTerms().size());
}

void SettingsFrame::selectTab(AppState::SettingsTab tab) {
    if (!state_) {
        return;
    }
    state_->windows()->selectSettingsTab(tab);
    if (tab == AppState::SettingsTab::General) {
        (void)state_->ollama()->refresh();
    }
}
