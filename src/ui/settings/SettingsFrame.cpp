/*
 * Hands tab selection to the window controller and turns the tab table and the domain's term list
 * into values for the sidebar. Each setter announces a part only when rebindPart() reports a
 * change.
 */
#include "ui/settings/SettingsFrame.h"

#include "ui/components/PartSlot.h"
#include "ui/settings/SettingsTabs.h"

#include <QVariantMap>

void SettingsFrame::setWindows(WindowController* windows) {
    if (rebindPart(this, windows_, windows)) {
        Q_EMIT windowsChanged();
    }
}

void SettingsFrame::setDomain(DomainSettings* domain) {
    if (rebindPart(this, domain_, domain, [this](DomainSettings* part) {
            connect(part, &DomainSettings::userTermsChanged, this,
                    &SettingsFrame::termCountTextChanged);
        })) {
        Q_EMIT domainChanged();
        // The new part may hold another number of terms, so the count is read again at once,
        // without waiting for userTermsChanged.
        Q_EMIT termCountTextChanged();
    }
}

void SettingsFrame::setOllama(OllamaController* ollama) {
    if (rebindPart(this, ollama_, ollama)) {
        Q_EMIT ollamaChanged();
    }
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
    if (!domain_ || domain_->userTerms().isEmpty()) {
        return {};
    }
    return QString::number(domain_->userTerms().size());
}

void SettingsFrame::selectTab(StateEnums::SettingsTab tab) {
    if (!windows_) {
        return;
    }
    // Selection comes first and needs the windows; without them, choosing the general tab
    // refreshes nothing either.
    windows_->selectSettingsTab(tab);
    if (tab == StateEnums::SettingsTab::General && ollama_) {
        (void)ollama_->refresh();
    }
}
