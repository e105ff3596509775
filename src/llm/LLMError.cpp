#include "llm/LLMError.h"

QString DeepSeekError::description() const {
    switch (kind) {
    case Kind::NoKey:
        return QStringLiteral("未填写 DeepSeek API Key");
    case Kind::BadResponse:
        break;
    }
    return QStringLiteral("DeepSeek 返回异常");
}

QString OllamaError::description() const {
    switch (kind) {
    case Kind::PullFailed:
        return QStringLiteral("模型拉取失败：") + message;
    case Kind::BadResponse:
        break;
    }
    return QStringLiteral("Ollama 返回异常");
}

bool LLMError::isCancellation() const {
    const auto* transport = as<HttpClient::Error>();
    return transport != nullptr && transport->kind == HttpClient::Error::Kind::Cancelled;
}

QString LLMError::description() const {
    return std::visit([](const auto& e) { return e.description(); }, cause);
}
