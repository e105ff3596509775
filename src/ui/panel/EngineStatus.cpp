/*
 * Words the footer chip from a snapshot of the engines' state. factsOf() copies what is needed out
 * of the live objects, and text() joins the speech engine's label, an error mark and the language
 * model's state. The checks for that last part run in order and the first obstacle found is the
 * one named.
 */
#include "ui/panel/EngineStatus.h"
#include "app/BackendSettings.h"
#include "app/LanguageModel.h"

#include "app/FieldTables.h"
#include "app/LiveIntake.h"
#include "app/OllamaController.h"
#include "llm/OllamaClient.h"

namespace EngineStatus {

// Only a present recogniser failure counts here; speech lost earlier, which also raises the
// banner, does not mark the chip.
Facts factsOf(const BackendSettings& backends, const LanguageModel& languageModel,
              const OllamaController& ollama, const LiveIntake& live) {
    return {
        .asrBackend = backends.asrBackend(),
        .llmBackend = backends.backend(),
        .llmAvailable = languageModel.available(),
        .ollamaDaemonRunning = ollama.daemonRunning(),
        .ollamaModel = backends.ollamaModel(),
        .ollamaInstalledModels = ollama.installedModels(),
        .cloudAddressUsable = backends.isCloudAddressUsable(),
        .recognizerFailing = live.recognizerFailure().has_value(),
        .llmFailing = languageModel.failing(),
    };
}

namespace {

// Each result begins with " · ", which separates it from the engine word in text() and is where
// twoLines() breaks. On the cloud side a failed request comes before availability: with a usable
// address, llmFailing true and llmAvailable false, the chip reports the failed request and not the
// key.
QString suffix(const Facts& facts) {
    if (facts.llmBackend == StateEnums::LLMBackend::DeepSeek) {
        if (!facts.cloudAddressUsable) {
            return QStringLiteral(" · AI地址无效");
        }
        if (facts.llmFailing) {
            return QStringLiteral(" · AI请求失败");
        }
        return facts.llmAvailable ? QStringLiteral(" · 云端AI就绪")
                                  : QStringLiteral(" · 待配AI密钥");
    }
    // The daemon first, then the model; availability decides only when both
    // are there.
    if (!facts.ollamaDaemonRunning) {
        return QStringLiteral(" · Ollama未启动");
    }
    if (!OllamaClient::isModelInstalled(facts.ollamaModel, facts.ollamaInstalledModels)) {
        return QStringLiteral(" · 待下AI模型");
    }
    if (facts.llmFailing) {
        return QStringLiteral(" · AI请求失败");
    }
    return facts.llmAvailable ? QStringLiteral(" · 本地AI就绪") : QStringLiteral(" · AI暂不可用");
}

} // namespace

// For the label "远程听写", a failing recogniser and an available cloud model this gives "远程听写出错 ·
// 云端AI就绪".
QString text(const Facts& facts) {
    const QString engine = FieldTables::labelOf(FieldTables::asrBackends, facts.asrBackend);
    return engine + (facts.recognizerFailing ? QStringLiteral("出错") : QString()) + suffix(facts);
}

// replace() changes the string in place, hence the copy. It replaces each " · ", so text without
// one stays on one line.
QString twoLines(const QString& text) {
    QString lines = text;
    return lines.replace(QStringLiteral(" · "), QStringLiteral("\n"));
}

} // namespace EngineStatus
