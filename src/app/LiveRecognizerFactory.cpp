/*
 * Makes a recognition engine, remote or offline, and returns it as a shared ASREngine; when
 * creation fails, the caller gets only the error's description as text.
 */
#include "app/LiveRecognizerFactory.h"

#include "audio/RemoteASREngine.h"
#include "audio/SenseVoiceEngine.h"

RecognizerFactory::Result LiveRecognizerFactory::makeRemote(const QString& endpoint,
                                                            const QString& apiKey,
                                                            const QString& model,
                                                            const QString& vadModelPath) {
    auto engine = RemoteASREngine::create(endpoint, apiKey, model, vadModelPath);
    if (!engine) {
        return std::unexpected(engine.error().description());
    }
    // The pointer is moved out of the local result, so what is returned no longer depends on
    // `engine`, and callers see only the base type.
    return std::shared_ptr<ASREngine>(std::move(*engine));
}

RecognizerFactory::Result LiveRecognizerFactory::loadLocal(const QString& modelPath,
                                                           const QString& tokensPath,
                                                           const QString& vadModelPath) {
    auto engine = SenseVoiceEngine::loadNow(modelPath, tokensPath, vadModelPath);
    if (!engine) {
        return std::unexpected(engine.error().description());
    }
    return std::shared_ptr<ASREngine>(std::move(*engine));
}
