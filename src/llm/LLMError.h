#pragma once

#include "data/JsonCoding.h"
#include "platform/HttpClient.h"

#include <QString>

#include <variant>

// The cloud chat-completions client's own failures.
struct DeepSeekError {
    enum class Kind {
        NoKey,          // the API key is empty; nothing was sent
        BadResponse,    // a status other than 200, a body of the wrong shape, an empty answer
        InvalidAddress, // the configured address is not an http(s) URL; nothing was sent
    };
    Kind kind = Kind::BadResponse;
    int status = 0;    // BadResponse: the reply's status when that was the fault
    QString address{}; // InvalidAddress: as the user typed it

    QString description() const;
    // The case decides; the status and the address only add detail.
    bool operator==(const DeepSeekError& other) const { return kind == other.kind; }
};

// The Ollama client's own failures.
struct OllamaError {
    enum class Kind {
        PullFailed,  // the pull was refused, or the server reported an error while pulling
        BadResponse, // a chat reply of the wrong status or shape, an empty answer, an empty name
    };
    Kind kind = Kind::BadResponse;
    QString message{}; // PullFailed only
    int status = 0;    // BadResponse: the chat reply's status when that was the fault

    QString description() const;
    bool operator==(const OllamaError& other) const {
        return kind == other.kind && message == other.message;
    }
};

// A reply the service gave that answers something else than what was asked:
// a "correction" that is another sentence, a paragraph, several lines or
// JSON. The service
// failed the request as surely as with an error status.
struct RefusedReply {
    enum class Kind {
        Length,           // outside half to twice the sent text's length
        Distance,         // more of the sent text changed than a correction changes
        TooLong,          // the sent text or the reply too long to be compared at all
        Framing,          // wrapped in framing (JSON of several strings) that holds no one sentence
        LineBreak,        // a line break the sent text did not have
        ControlCharacter, // another control character the sent text did not have
    };
    Kind kind = Kind::Distance;
    qsizetype sent = 0;    // Length: the sent text's length; Distance: its units
    qsizetype replied = 0; // Length: the reply's length; Distance: the changes allowed

    QString description() const;
    bool operator==(const RefusedReply& other) const { return kind == other.kind; }
};

// What a language-model request can fail with: the transport's error (a
// cancellation included), the JSON reader's (a reply that is not JSON, or not
// of the expected shape), the client's own, or the caller's refusal of the
// reply.
struct LLMError {
    using Cause =
        std::variant<HttpClient::Error, JsonDecodeError, DeepSeekError, OllamaError, RefusedReply>;
    Cause cause;

    // True when the caller's stop token ended the request; never shown as a
    // failure.
    bool isCancellation() const;
    QString description() const;

    template <typename T> const T* as() const { return std::get_if<T>(&cause); }
};
