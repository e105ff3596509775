#pragma once

#include "app/AppState.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the settings window's frame shows beside the active tab: the sidebar
// rows, the term count of the domain row, and tab selection.
class SettingsFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppState* state READ state WRITE setState NOTIFY stateChanged)
    // Each row: tab, name, subtitle, icon.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    // The domain row's capsule: the number of term-list lines, empty for none.
    Q_PROPERTY(QString termCountText READ termCountText NOTIFY termCountTextChanged)

public:
    explicit SettingsFrame(QObject* parent = nullptr) : QObject(parent) {}

    AppState* state() const { return state_; }
    void setState(AppState* state);
    Q_SIGNAL void stateChanged();
    static QVariantList tabs();
    QString termCountText() const;
    Q_SIGNAL void termCountTextChanged();

    // Selects the tab, also when it is already selected; the general tab also
    // refreshes the Ollama status (its outcome shows in the AI row's dot).
    void selectTab(AppState::SettingsTab tab);
    Q_INVOKABLE void selectTab(int tab) { selectTab(AppState::SettingsTab(tab)); }

private:
    QPointer<AppState> state_;
};
