#include "llm/LLMError.h"

namespace {

// The client's own message, and why when a status says more than it does.
QString withStatus(const QString& message, int status) {
    if (status == 0) {
        return message;
    }
    return message + QStringLiteral("（") + HttpClient::statusText(status) + QStringLiteral("）");
}

} // namespace

QString DeepSeekError::description() const {
    switch (kind) {
    case Kind::NoKey:
        return QStringLiteral("未填写 DeepSeek API Key");
    case Kind::InvalidAddress:
        return QStringLiteral("AI 接口地址无效（") + address.trimmed() +
               QStringLiteral("），请填写 http:// 或 https:// 开头的完整地址，或留空使用默认服务");
    case Kind::BadResponse:
        break;
    }
    return withStatus(QStringLiteral("DeepSeek 返回异常"), status);
}

QString OllamaError::description() const {
    switch (kind) {
    case Kind::PullFailed:
        return QStringLiteral("模型拉取失败：") + message;
    case Kind::BadResponse:
        break;
    }
    return withStatus(QStringLiteral("Ollama 返回异常"), status);
}

QString RefusedReply::description() const {
    switch (kind) {
    case Kind::Length:
        return QStringLiteral("AI 回复长度不符（原句 %1 字，回复 %2 字）").arg(sent).arg(replied);
    case Kind::TooLong:
        return QStringLiteral("句子过长，无法核对 AI 回复");
    case Kind::Framing:
        return QStringLiteral("AI 回复不是一句修正后的句子");
    case Kind::LineBreak:
        return QStringLiteral("AI 回复含有原句没有的换行");
    case Kind::ControlCharacter:
        return QStringLiteral("AI 回复含有原句没有的控制字符");
    case Kind::Distance:
        break;
    }
    return QStringLiteral("AI 回复与原句相差太大（原句 %1 个字词，改动超过 %2 处）")
        .arg(sent)
        .arg(replied);
}

bool LLMError::isCancellation() const {
    const auto* transport = as<HttpClient::Error>();
    return transport != nullptr && transport->kind == HttpClient::Error::Kind::Cancelled;
}

QString LLMError::description() const {
    return std::visit([](const auto& e) { return e.description(); }, cause);
}
