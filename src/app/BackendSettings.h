#pragma once

#include "app/AppStateFields.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

// Which engines the program uses and how it reaches them: the speech
// recogniser (the offline model or a remote transcription service) and the
// language model (a local Ollama daemon or a cloud chat service). Read from
// the preferences and the desktop's key vault at start-up; each setter stores
// what it sets (keys in the vault, off the main thread) and tells the rest
// of the program what must follow. Owned by the application state; main
// thread only.
class BackendSettings final : public QObject {
    Q_OBJECT

public:
    using ASRBackend = AppStateFields::ASRBackend;
    using LLMBackend = AppStateFields::LLMBackend;

    QM_PROPERTY(ASRBackend, asrBackend, AsrBackend)
    QM_PROPERTY(QString, remoteASRURL, RemoteASRURL)
    QM_PROPERTY(QString, remoteASRModel, RemoteASRModel)
    QM_PROPERTY(QString, remoteASRKey, RemoteASRKey)
    QM_PROPERTY(LLMBackend, backend, Backend)
    QM_PROPERTY(QString, ollamaModel, OllamaModel)
    QM_PROPERTY(QString, cloudBaseURL, CloudBaseURL)
    QM_PROPERTY(QString, deepSeekKey, DeepSeekKey)
    QM_PROPERTY(QString, deepSeekModel, DeepSeekModel)
    QM_PROPERTY(bool, deepSeekThinking, DeepSeekThinking)
    QM_PROPERTY(QString, deepSeekEffort, DeepSeekEffort)

public:
    // What a changed setting needs of the rest of the program.
    struct Hooks {
        std::function<void(const QString&)> showNotice;
        // The recogniser back end changed (the offline model's status
        // matters only for the local one).
        std::function<void(ASRBackend)> asrBackendChosen;
        // A running session starts again with the recogniser as now set.
        std::function<void()> restartCapture;
        // A connection test's result no longer speaks for the settings.
        std::function<void()> clearLLMTest;
        std::function<void()> clearASRTest;
        // The language-model client is built again from the settings.
        std::function<void()> rebuildLLMClient;
        // Asks whether the cloud service answers, or the daemon what it has.
        std::function<void()> checkCloudAvailability;
        std::function<void()> refreshOllama;
    };

    explicit BackendSettings(Hooks hooks, QObject* parent = nullptr);

    // What the preferences and the vault hold, or the defaults.
    void readStored();

    void setASRBackend(ASRBackend backend);
    // The remote-transcription fields store what was typed, untrimmed; a
    // typed change hides the last test's result. The new values take effect
    // when the next session builds its recogniser.
    void setRemoteASRURL(const QString& url);
    void setRemoteASRModel(const QString& model);
    // Sets the key and stores it in the vault.
    void setRemoteASRKey(const QString& key);
    // A key as it is being typed: in use at once, stored when the editing
    // ends (storeEditedKeys), so a key typed in full is written once.
    void editRemoteASRKey(const QString& key);
    // A preset row of the remote-transcription form: stores both values and
    // restarts a running session; the key stays, and a shown test result
    // only while the address is the same.
    void applyRemoteASRPreset(const QString& url, const QString& model);

    void setLLMBackend(LLMBackend backend);
    void setOllamaModel(const QString& model);
    // The model the daemon's side chose (a pull ended, or the first listing
    // of a daemon no model was chosen for): stored, and nothing follows.
    void storeOllamaModel(const QString& model);
    void setCloudBaseURL(const QString& url);
    void setDeepSeekKey(const QString& key);
    void editDeepSeekKey(const QString& key);
    // Writes each key edited since it was last stored to the vault, once
    // (off the main thread; a failed write says so in the notice).
    void storeEditedKeys();
    // The exit: waits, at most until `deadline`, for key writes under way.
    static bool waitForKeyWrites(std::chrono::steady_clock::time_point deadline);
    void setDeepSeekModel(const QString& model);
    void setDeepSeekThinking(bool thinking);
    void setDeepSeekEffort(const QString& effort);

    // Whether the cloud address can be used: empty (the vendor's endpoint)
    // or an http(s) URL with a host. Any other text is refused by the
    // client, never replaced by the default.
    bool isCloudAddressUsable() const;

private:
    void cloudSettingChanged();
    void storeSecret(const QString& value, const QString& account);

    const Hooks hooks_;
    bool cloudKeyEdited_ = false;
    bool remoteKeyEdited_ = false;
};
