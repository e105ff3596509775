#pragma once

#include "llm/LLMError.h"

#include <gtest/gtest.h>

#include <QString>

#include <expected>
#include <string>

// The API key every cloud-client test uses; the test environment checks after
// each test that it never reached the session log.
inline constexpr const char* testApiKey = "sk-quillmere-test-7d41c0";

// What a request came to, in a form a table of cases can name.
enum class Outcome {
    Ok,
    Cancelled,
    Transport,
    NotJSON,
    Decode,
    NoKey,
    BadResponse,
    PullFailed,
    InvalidAddress
};

inline const char* name(Outcome o) {
    switch (o) {
    case Outcome::Ok:
        return "Ok";
    case Outcome::Cancelled:
        return "Cancelled";
    case Outcome::Transport:
        return "Transport";
    case Outcome::NotJSON:
        return "NotJSON";
    case Outcome::Decode:
        return "Decode";
    case Outcome::NoKey:
        return "NoKey";
    case Outcome::BadResponse:
        return "BadResponse";
    case Outcome::PullFailed:
        return "PullFailed";
    case Outcome::InvalidAddress:
        return "InvalidAddress";
    }
    return "?";
}

inline Outcome outcomeOf(const LLMError& e) {
    if (e.isCancellation()) {
        return Outcome::Cancelled;
    }
    if (e.as<HttpClient::Error>()) {
        return Outcome::Transport;
    }
    if (const auto* json = e.as<JsonDecodeError>()) {
        return json->kind == JsonDecodeError::Kind::InvalidJSON ? Outcome::NotJSON
                                                                : Outcome::Decode;
    }
    if (const auto* d = e.as<DeepSeekError>()) {
        switch (d->kind) {
        case DeepSeekError::Kind::NoKey:
            return Outcome::NoKey;
        case DeepSeekError::Kind::InvalidAddress:
            return Outcome::InvalidAddress;
        case DeepSeekError::Kind::BadResponse:
            break;
        }
        return Outcome::BadResponse;
    }
    const auto* o = e.as<OllamaError>();
    return o->kind == OllamaError::Kind::PullFailed ? Outcome::PullFailed : Outcome::BadResponse;
}

template <typename T> Outcome outcomeOf(const std::expected<T, LLMError>& result) {
    return result ? Outcome::Ok : outcomeOf(result.error());
}

// The whole session log, or empty when nothing was written.
QString sessionLogText();
