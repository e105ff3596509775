#pragma once

#include "app/LLMAccess.h"
#include "app/TranscriptTypes.h"

#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class BackendSettings;
class LLMClient;
class QElapsedTimer;

// The two connection tests of the settings window: one asks the language
// model to correct a fixed sentence, the other sends an empty upload to the
// remote transcription address. Each runs once at a time and keeps its
// result until a setting it speaks about changes. Main thread only.
class ConnectionTests final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool llmTestInFlight READ llmTestInFlight NOTIFY llmTestInFlightChanged)
    Q_PROPERTY(bool asrTestInFlight READ asrTestInFlight NOTIFY asrTestInFlightChanged)
    // Either test is running.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    // What the tests need of the rest of the program.
    struct Core {
        // The settings as they are when a test starts (back end, addresses,
        // keys, models).
        const BackendSettings& settings;
        // A client built from the settings as they are now, the generation
        // of the program's client at that moment, and an availability report
        // about the client of that generation.
        LLMAccess llm;
        // Asks the Ollama daemon again; afterwards the two readers below
        // tell what it said.
        std::function<QFuture<void>()> refreshOllamaStatus;
        std::function<bool()> ollamaDaemonRunning;
        std::function<QStringList()> ollamaInstalledModels;
        // Fired when the program ends: a running test stops asking.
        std::stop_token exitStop;
    };

    explicit ConnectionTests(Core core, QObject* parent = nullptr);
    ~ConnectionTests() override;

    bool llmTestInFlight() const { return llmTestInFlight_; }
    Q_SIGNAL void llmTestInFlightChanged();
    const std::optional<ConnectionTestResult>& llmTestResult() const { return llmTestResult_; }
    Q_SIGNAL void llmTestResultChanged();
    bool asrTestInFlight() const { return asrTestInFlight_; }
    Q_SIGNAL void asrTestInFlightChanged();
    const std::optional<ConnectionTestResult>& asrTestResult() const { return asrTestResult_; }
    Q_SIGNAL void asrTestResultChanged();
    bool isBusy() const { return llmTestInFlight_ || asrTestInFlight_; }
    Q_SIGNAL void busyChanged();

    // Each does nothing while its test runs; the future finishes once the
    // result is shown.
    QFuture<void> testLLMConnection();
    QFuture<void> testRemoteASRConnection();
    // A setting the result spoke about changed: the result no longer holds.
    void clearLLMResult() { assignLlmTestResult(std::nullopt); }
    void clearASRResult() { assignAsrTestResult(std::nullopt); }

private:
    // Tests and the screenshot program seed results through it.
    friend class AppStateTestAccess;

    QFuture<void> runLLMProbe(const QElapsedTimer& clock);
    void finishLLMTest(bool ok, const QString& message);
    void finishASRTest(bool ok, const QString& message);
    void assignLlmTestInFlight(bool inFlight);
    void assignLlmTestResult(const std::optional<ConnectionTestResult>& result);
    void assignAsrTestInFlight(bool inFlight);
    void assignAsrTestResult(const std::optional<ConnectionTestResult>& result);

    Core core_;
    bool llmTestInFlight_ = false;
    std::optional<ConnectionTestResult> llmTestResult_;
    bool asrTestInFlight_ = false;
    std::optional<ConnectionTestResult> asrTestResult_;
};
