#pragma once

#include "app/RecognizerFactory.h"

// The two real engines: the remote transcription service and the offline
// SenseVoice model.
class LiveRecognizerFactory final : public RecognizerFactory {
public:
    Result makeRemote(const QString& endpoint, const QString& apiKey, const QString& model,
                      const QString& vadModelPath) override;
    Result loadLocal(const QString& modelPath, const QString& tokensPath,
                     const QString& vadModelPath) override;
};
