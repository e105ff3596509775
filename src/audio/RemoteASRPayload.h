#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <span>
#include <utility>
#include <vector>

// The bytes of a transcription upload and the reading of its reply, shared by
// OpenAI-compatible endpoints and whisper.cpp servers.
namespace RemoteASRPayload {

// One mono 16-bit PCM WAV file, little-endian, 44 header bytes. Samples are
// clamped to [-32767, 32767] and rounded half away from zero.
QByteArray makeWAV(std::span<const float> samples, int sampleRate);

struct FormField {
    QByteArray name;
    QByteArray value;
};

// multipart/form-data with CRLF line ends: the text fields in order, then one
// file part, then the closing boundary.
QByteArray multipartBody(const QByteArray& boundary, const std::vector<FormField>& fields,
                         const QByteArray& fileField, const QByteArray& fileName,
                         const QByteArray& contentType, const QByteArray& data);

// The "text" (else "result") string of a JSON object reply, otherwise the
// whole body as UTF-8 (empty when it is not UTF-8); special markers removed
// and trimmed.
QString parseTranscript(const QByteArray& body);

// What an error reply says in words: of a JSON object, the "message" of its
// "error" object, else an "error", "message" or "detail" string; else a
// body of one line of plain text. White space run together, cut to `limit`
// user-perceived characters with "…". None for markup, other JSON, or a
// body that says nothing.
std::optional<QString> errorMessage(const QByteArray& body, qsizetype limit);

// Removes every "<|...|>" marker (language, emotion, event tags).
QString stripSpecialTags(const QString& text);

// The body as UTF-8 text, or none when it is not valid UTF-8.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

} // namespace RemoteASRPayload
