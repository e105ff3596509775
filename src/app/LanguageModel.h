#pragma once

#include "app/LLMAccess.h"
#include "app/StateField.h"
#include "llm/LLMError.h"

#include <QObject>

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>

struct AppEnvironment;
class BackendSettings;
class LLMClient;
class OllamaController;

// The language-model client the program uses: built from the back-end
// settings, built again whenever they change, and whether it can be used
// now (its settings are complete, the service answered, the daemon has the
// model). Owned by the application state; main thread only.
class LanguageModel final : public QObject {
    Q_OBJECT
    // What the last report about the client in use said.
    QM_PROPERTY(bool, available, Available)
    // The last request to the client in use failed (a correction the
    // service refused, timed out, answered with nothing usable at all or
    // with a reply no line may take).
    QM_PROPERTY(bool, failing, Failing)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)

public:
    // What a new client needs of the rest of the program.
    struct Hooks {
        // A rebuild replaced the client (the running explainer follows).
        std::function<void()> clientReplaced;
        // Fires when the program ends: a check under way stops.
        std::stop_token quit{};
    };

    LanguageModel(const AppEnvironment& environment, const BackendSettings& settings,
                  const OllamaController& ollama, Hooks hooks, QObject* parent = nullptr);
    ~LanguageModel() override;

    // A client from the settings as they are now.
    std::shared_ptr<const LLMClient> makeClient() const;
    // The client in use; none only where the environment makes none.
    std::shared_ptr<const LLMClient> client() const { return client_; }
    // Bumped by every rebuild, so that availability reports about a replaced
    // client can be told apart and dropped.
    quint64 generation() const { return generation_; }
    bool isReady() const;
    Q_SIGNAL void readyChanged();

    void rebuild();
    // Applies an availability report about the client of `generation`.
    void applyAvailability(bool available, quint64 generation);
    // The three above, for a part that asks the model.
    LLMAccess access();
    // A listing of the daemon just taken says whether the selected model can
    // be used; it speaks for the client only while the daemon is the back end.
    void applyDaemonListing(bool usable);
    // Asks the cloud service, on a worker, whether it answers the client in use.
    void checkCloudAvailability();
    // How a request to `client` ended: a failure marks the client in use as
    // failing until a request succeeds or the client is rebuilt. Reports
    // about a replaced client, and cancellations, say nothing.
    void noteRequestOutcome(const std::shared_ptr<const LLMClient>& client,
                            const std::expected<QString, LLMError>& outcome);

private:
    friend class AppStateTestAccess;

    const AppEnvironment& environment_;
    const BackendSettings& settings_;
    const OllamaController& ollama_;
    const Hooks hooks_;
    std::shared_ptr<const LLMClient> client_;
    quint64 generation_ = 0;
};
