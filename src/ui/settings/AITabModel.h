#pragma once

#include "app/BackendSettings.h"
#include "app/ConnectionTests.h"
#include "ui/settings/ChoiceMenuRow.h"
#include "ui/settings/PartBoundModel.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <span>
#include <vector>

// What the AI tab shows and does apart from the Ollama card: the two back-end
// cards, the cloud card (provider presets, key, address, model, thinking and
// effort) and the connection-test row that ends either second card. Its one
// state of its own is whether the key is shown in clear; it starts hidden
// each time the tab is shown.
class AITabModel : public PartBoundModel {
    Q_OBJECT
    QML_ELEMENT
    // The stored back ends with the cloud's settings; the connection test.
    Q_PROPERTY(BackendSettings* backends READ backends WRITE setBackends NOTIFY backendsChanged)
    Q_PROPERTY(ConnectionTests* connectionTests READ connectionTests WRITE setConnectionTests NOTIFY
                   connectionTestsChanged)
    // Each tile: icon, title, caption.
    Q_PROPERTY(QVariantList taskTiles READ taskTiles CONSTANT)
    // Each card: backend, icon, badge, title, caption.
    Q_PROPERTY(QVariantList backendCards READ backendCards CONSTANT)
    // Each preset: id, name, tag, baseURL, defaultModel.
    Q_PROPERTY(QVariantList cloudPresets READ cloudPresets CONSTANT)
    Q_PROPERTY(QString defaultCloudURL READ defaultCloudURL CONSTANT)
    Q_PROPERTY(QString keyPlaceholder READ keyPlaceholder CONSTANT)
    // The index of the chip that the address selects, or -1.
    Q_PROPERTY(int selectedPreset READ selectedPreset NOTIFY changed)
    Q_PROPERTY(bool showsThinkingRow READ showsThinkingRow NOTIFY changed)
    Q_PROPERTY(QString effortTitle READ effortTitle NOTIFY changed)
    // The effort menu, built from the stored level each time it opens.
    Q_PROPERTY(MenuSource* effortMenu READ effortMenu CONSTANT)
    Q_PROPERTY(bool revealKey READ revealKey WRITE setRevealKey NOTIFY revealKeyChanged)
    Q_PROPERTY(QString eyeIcon READ eyeIcon NOTIFY revealKeyChanged)
    Q_PROPERTY(QString eyeToolTip READ eyeToolTip NOTIFY revealKeyChanged)
    // visible, text, icon, tone (see ConnectionTestLine).
    Q_PROPERTY(QVariantMap testLine READ testLine NOTIFY changed)

public:
    // A chip of the cloud card: fills in the address and a recommended model.
    struct CloudProviderPreset {
        const char* id;
        const char* name; // UTF-8
        const char* tag;  // UTF-8
        const char* baseURL;
        const char* defaultModel;
    };
    // An entry of the effort menu.
    struct EffortLevel {
        const char* title; // UTF-8
        const char* value;
    };

    explicit AITabModel(QObject* parent = nullptr);
    ~AITabModel() override { finishKeyEdit(); }

    BackendSettings* backends() const { return backends_; }
    void setBackends(BackendSettings* backends);
    Q_SIGNAL void backendsChanged();
    ConnectionTests* connectionTests() const { return connectionTests_; }
    void setConnectionTests(ConnectionTests* connectionTests);
    Q_SIGNAL void connectionTestsChanged();

    static QVariantList taskTiles();
    static QVariantList backendCards();
    static std::span<const CloudProviderPreset> cloudPresetTable();
    static QVariantList cloudPresets();
    static QString defaultCloudURL();
    static QString keyPlaceholder();
    int selectedPreset() const;
    bool showsThinkingRow() const;
    QString effortTitle() const;
    MenuSource* effortMenu() const { return effortMenu_; }
    bool revealKey() const { return revealKey_; }
    void setRevealKey(bool reveal);
    Q_SIGNAL void revealKeyChanged();
    QString eyeIcon() const;
    QString eyeToolTip() const;
    QVariantMap testLine() const;

    // Also when it is already the back end (the state ignores that).
    Q_INVOKABLE void selectBackend(StateEnums::LLMBackend backend);
    // Address and model from the preset, and the test result cleared; the
    // key stays.
    Q_INVOKABLE void applyCloudPreset(int index);
    // Every keystroke goes to the state as typed and clears a shown test
    // result, so that it never stands under changed settings. The key goes
    // to the vault once its editing ends (the field left, Return, the tab
    // or window closed).
    Q_INVOKABLE void editKey(const QString& text);
    Q_INVOKABLE void finishKeyEdit();
    Q_INVOKABLE void editBaseURL(const QString& text);
    Q_INVOKABLE void editModel(const QString& text);
    Q_INVOKABLE void setThinking(bool thinking);
    Q_INVOKABLE void setEffort(const QString& effort);
    Q_INVOKABLE void testConnection();

    // The rules.
    // The preset whose base URL equals the address with leading and trailing
    // slashes and spaces removed, ignoring case; -1 for none.
    static int presetMatching(const QString& baseURL);
    // Whether the address names the DeepSeek API's domain anywhere.
    static bool showsThinkingRow(const QString& baseURL);
    static std::span<const EffortLevel> effortLevels();
    // "低" for low, "最高" for max, "高" for anything else.
    static QString effortTitle(const QString& effort);
    // The three levels, the stored one checked (none for any other value);
    // a row selects its level's value.
    static std::vector<ChoiceMenuRow> effortMenuRows(const QString& effort);

private:
    void follow() override;
    // Both parts are there to read and to change.
    bool ready() const { return backends_ && connectionTests_; }

    QPointer<BackendSettings> backends_;
    QPointer<ConnectionTests> connectionTests_;

    MenuSource* effortMenu_ = nullptr;
    bool revealKey_ = false;
};
