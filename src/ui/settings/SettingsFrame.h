#pragma once

#include "app/DomainSettings.h"
#include "app/OllamaController.h"
#include "app/StateEnums.h"
#include "app/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the settings window's frame shows beside the active tab: the sidebar
// rows, the term count of the domain row, and tab selection.
class SettingsFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The windows, which hold the active tab; the term list the domain row
    // counts; the Ollama status the general tab refreshes.
    Q_PROPERTY(WindowController* windows READ windows WRITE setWindows NOTIFY windowsChanged)
    Q_PROPERTY(DomainSettings* domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(OllamaController* ollama READ ollama WRITE setOllama NOTIFY ollamaChanged)
    // Each row: tab, name, subtitle, icon.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The domain row's capsule: the number of term-list lines, empty for none.
    Q_PROPERTY(QString termCountText READ termCountText NOTIFY termCountTextChanged)

public:
    explicit SettingsFrame(QObject* parent = nullptr) : QObject(parent) {}

    WindowController* windows() const { return windows_; }
    void setWindows(WindowController* windows);
    Q_SIGNAL void windowsChanged();
    DomainSettings* domain() const { return domain_; }
    void setDomain(DomainSettings* domain);
    Q_SIGNAL void domainChanged();
    OllamaController* ollama() const { return ollama_; }
    void setOllama(OllamaController* ollama);
    Q_SIGNAL void ollamaChanged();

    static QVariantList tabs();
    QString termCountText() const;
    Q_SIGNAL void termCountTextChanged();

    // Selects the tab, also when it is already selected; the general tab also
    // refreshes the Ollama status (its outcome shows in the AI row's dot).
    void selectTab(StateEnums::SettingsTab tab);
    Q_INVOKABLE void selectTab(int tab) { selectTab(StateEnums::SettingsTab(tab)); }

private:
    QPointer<WindowController> windows_;
    QPointer<DomainSettings> domain_;
    QPointer<OllamaController> ollama_;
};
