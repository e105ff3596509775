#pragma once

#include "AppHarness.h"
#include "support/LoopbackServer.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <mutex>

// What the audio and AI tabs' Qt Quick tests seed and watch: the state's
// fields that other parts of the program change, the scripted language
// model, the vault, and two loopback servers the state's real clients talk
// to. One speaks Ollama (model list and a pull that the test moves on step
// by step) and answers transcription probes once the test releases them;
// the other is a model mirror that accepts a download and never answers.
class EngineTabsFixture : public QObject {
    Q_OBJECT

public:
    EngineTabsFixture();
    ~EngineTabsFixture() override;

    // For the harness's environment, before the state is made.
    QUrl ollamaURL() const { return http_.url(); }
    QUrl mirrorURL() const { return mirror_.url(QStringLiteral("/mirror")); }
    void attach(AppHarness& harness) { harness_ = &harness; }

    // Back to the settings of a fresh state, with nothing running.
    Q_INVOKABLE void reset();

    // Fields that the panel, a command or another window change.
    Q_INVOKABLE void setDevices(const QVariantList& uidAndNamePairs);
    // What the sound server lists from now on; the state's list stays.
    Q_INVOKABLE void setListedDevices(const QVariantList& uidAndNamePairs);
    // How often the sound server was asked for its devices.
    Q_INVOKABLE int listings() const;
    Q_INVOKABLE void setSource(int kind, const QString& uid);
    Q_INVOKABLE void setRemoteURL(const QString& url);
    Q_INVOKABLE void setCloudBaseURL(const QString& url);
    Q_INVOKABLE void setCloudKey(const QString& key);
    // The offline model's mirror: one where nothing listens, or the one
    // that accepts the request and never answers.
    Q_INVOKABLE void setMirrorDead(bool dead);
    // What the last status refresh found; the server lists the same models.
    Q_INVOKABLE void setOllama(bool running, const QStringList& installed, const QString& model);
    Q_INVOKABLE void setLlmTestResult(bool ok, const QString& message);

    // The transcription endpoint at the Ollama server's address, whose
    // probes wait for releaseTranscription().
    Q_INVOKABLE QString transcriptionURL() const;
    Q_INVOKABLE void releaseTranscription();
    // The pull: "pulling manifest" at once, then 42 of 100 on advancePull().
    Q_INVOKABLE void advancePull();

    // The scripted language model holds its corrections until released.
    Q_INVOKABLE void holdLlmReplies();
    Q_INVOKABLE bool releaseLlmReply(bool ok);
    Q_INVOKABLE int llmCorrections() const;

    Q_INVOKABLE QString vaultEntry(const QString& account) const;
    // How many times the vault was written to, failed writes too.
    Q_INVOKABLE int vaultWrites() const;
    Q_INVOKABLE QString notice() const;

private:
    AppState& state() const { return harness_->state(); }
    // Waits in a server handler until `done` holds or the fixture closes.
    void waitFor(const std::function<bool()>& done) const;

    AppHarness* harness_ = nullptr;
    LoopbackServer http_;
    LoopbackServer mirror_;
    std::atomic<bool> closing_{false};
    std::atomic<int> pullStage_{0};
    std::atomic<int> transcriptionReleases_{0};
    std::atomic<int> transcriptionsAnswered_{0};
    std::mutex mutex_;
    QStringList serverModels_;
};
