/*
 * Loads the local recognition engine in the background and gives it up on request. Callers that
 * arrive during a load join its waiters and share the result, and a generation number keeps an
 * engine whose load began before a release from being stored.
 */
#include "app/AppState.h"

#include "app/MainThreadPost.h"
#include "app/OfflineModelController.h"
#include "app/WorkerRelease.h"
#include "audio/ASREngine.h"
#include "platform/LongJobs.h"

#include <QPromise>

void AppState::releaseOfflineEngine() {
    ++workers_->offlineEngineGeneration;
    releaseOffMainThread(std::move(workers_->localEngine));
}

QFuture<RecognizerFactory::Result> AppState::loadOfflineEngine() {
    auto waiter = std::make_shared<QPromise<RecognizerFactory::Result>>();
    waiter->start();
    const QFuture<RecognizerFactory::Result> loaded = waiter->future();
    workers_->offlineLoadWaiters.push_back(std::move(waiter));
    // Only the first waiter starts a load; later ones are answered by the one under way.
    if (workers_->offlineLoadWaiters.size() > 1) {
        return loaded;
    }
    const quint64 generation = workers_->offlineEngineGeneration;
    const auto load = LongJobs::run(
        [factory = env_->recognizers,
         modelFile = offlineModel_->modelPath(QStringLiteral("sensevoice/model.int8.onnx")),
         tokens = offlineModel_->modelPath(QStringLiteral("sensevoice/tokens.txt")),
         vadModel = offlineModel_->modelPath(QStringLiteral("ggml-silero-v6.2.0.bin"))] {
            return factory->loadLocal(modelFile, tokens, vadModel);
        });
    continueOnMainThread(this, load, [this, generation](const RecognizerFactory::Result& engine) {
        // Kept whether or not a start still wants it: the next one uses it.
        if (engine && generation == workers_->offlineEngineGeneration) {
            workers_->localEngine = *engine;
        }
        // The list is emptied before anyone is answered, so a request made in response starts a
        // new load. Failures and engines from an older generation are passed on too.
        for (const auto& waiting : std::exchange(workers_->offlineLoadWaiters, {})) {
            waiting->addResult(engine);
            waiting->finish();
        }
    });
    return loaded;
}
