#pragma once

#include "audio/ASREngine.h"

#include <QString>

#include <expected>
#include <memory>

// Builds the session's recognition engine. Both calls block (model files are
// opened); run them off the main thread. Errors are the engine's description.
class RecognizerFactory {
public:
    using Result = std::expected<std::shared_ptr<ASREngine>, QString>;
    virtual ~RecognizerFactory() = default;
    virtual Result makeRemote(const QString& endpoint, const QString& apiKey, const QString& model,
                              const QString& vadModelPath) = 0;
    virtual Result loadLocal(const QString& modelPath, const QString& tokensPath,
                             const QString& vadModelPath) = 0;
};
