#pragma once

#include "AppFakes.h"
#include "ScriptedLLMClient.h"
#include "app/AppState.h"
#include "platform/InMemorySecretStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFuture>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

// Runs the event loop until `predicate` holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

template <typename T> bool waitFor(const QFuture<T>& future, int timeoutMs = 5000) {
    return waitUntil([&] { return future.isFinished(); }, timeoutMs);
}

// One application state on fakes, with a data folder, settings file, cache
// and secret store of its own (XDG_* point into a fresh temporary folder for
// the harness's life). Seed files and preferences first, then make().
class AppHarness {
public:
    AppHarness();
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // Builds the state; `adjust` may change the environment first (the
    // defaults: every seam faked, background work off, the clock below).
    AppState& make(const std::function<void(AppEnvironment&)>& adjust = {});
    AppState& state() { return *state_; }
    // Drops the state (the draft queue is drained first).
    void destroy();

    QString dataDir() const;  // <XDG_DATA_HOME>/Quillmere
    QString home() const { return dir_.path(); }

    // The clock the state reads; starts at a fixed local time.
    QDateTime now;
    void advance(double seconds) { now = now.addMSecs(qint64(seconds * 1000.0)); }

    // Every client the state makes answers through this one model.
    std::shared_ptr<ScriptedLLMClient> llm = std::make_shared<ScriptedLLMClient>();
    std::vector<LLMClientSettings> clientsMade;

    std::shared_ptr<FakeCaptures> captures = std::make_shared<FakeCaptures>();
    std::shared_ptr<FakeRecognizers> recognizers = std::make_shared<FakeRecognizers>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeSaveDialog> saveDialog = std::make_shared<FakeSaveDialog>();
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();

private:
    QTemporaryDir dir_;
    QByteArray savedEnv_[3];
    std::unique_ptr<AppState> state_;
};
