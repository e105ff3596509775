#pragma once

#include "app/StateEnums.h"

#include <QString>
#include <QStringList>

class BackendSettings;
class LanguageModel;
class LiveIntake;
class OllamaController;

// The footer chip's text: which speech engine runs and whether the language
// model can be used, e.g. "本地听写 · Ollama未启动"; while the recogniser
// keeps failing the engine word says so ("远程听写出错"). The chip's dot
// follows LanguageModel::isReady() instead; the two are decided independently.
namespace EngineStatus {

struct Facts {
    StateEnums::ASRBackend asrBackend = StateEnums::ASRBackend::Local;
    StateEnums::LLMBackend llmBackend = StateEnums::LLMBackend::Local;
    bool llmAvailable = false;
    bool ollamaDaemonRunning = false;
    QString ollamaModel{};
    QStringList ollamaInstalledModels{};
    // An address the cloud client refuses sends nothing, whatever the key.
    bool cloudAddressUsable = true;
    bool recognizerFailing = false;
    // The last request to the language model failed.
    bool llmFailing = false;
};

Facts factsOf(const BackendSettings& backends, const LanguageModel& languageModel,
              const OllamaController& ollama, const LiveIntake& live);

QString text(const Facts& facts);
// The same text on two lines, for a footer too narrow for it on one: the
// engine word above, the language model's state below, the middle dot
// between them giving way to the line break.
QString twoLines(const QString& text);

} // namespace EngineStatus
