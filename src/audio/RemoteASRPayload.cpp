/*
 * Turns audio samples into a WAV file in memory, wraps a file and text fields into a form upload,
 * and reads the reply as either a transcript or an error message. Both readers try JSON first and
 * fall back to the body as strict UTF-8 text, so a reply that is neither yields nothing. No state
 * is kept between calls, and the functions need no set order.
 */
#include "audio/RemoteASRPayload.h"

#include "data/JsonCoding.h"
#include "data/TextGraphemes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <cstdint>

namespace RemoteASRPayload {

namespace {

// Writes the low byte first whatever the machine's byte order, and moves the caller's pointer on,
// so successive calls lay out the file in order.
void putU16(char*& out, std::uint16_t value) {
    *out++ = char(value & 0xff);
    *out++ = char((value >> 8) & 0xff);
}

void putU32(char*& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        *out++ = char((value >> shift) & 0xff);
    }
}

// The array type admits only four-letter tags; the terminating null is not written.
void putTag(char*& out, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) {
        *out++ = tag[i];
    }
}

std::int16_t toPCM16(float sample) {
    if (sample >= 1.0f) {
        return 32767;
    }
    if (sample < -1.0f) {
        return -32767;
    }
    // NaN fails both comparisons above and gets here; lround() has no defined result for it.
    if (std::isnan(sample)) {
        return 0;
    }
    return std::int16_t(std::lround(double(sample) * 32767.0));
}

} // namespace

QByteArray makeWAV(std::span<const float> samples, int sampleRate) {
    const auto n = std::uint32_t(samples.size());
    // The bytes start uninitialised, so the writes below must add up to exactly 44 header bytes
    // plus two per sample.
    QByteArray wav(qsizetype(44 + 2 * std::size_t(n)), Qt::Uninitialized);
    char* out = wav.data();
    putTag(out, "RIFF");
    // Counts what follows this field, that is the file less its first 8 bytes: 16000 samples give
    // 32000 data bytes and 32036 here.
    putU32(out, 36 + 2 * n);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    putU32(out, 16);
    putU16(out, 1); // PCM
    putU16(out, 1); // mono
    putU32(out, std::uint32_t(sampleRate));
    putU32(out, std::uint32_t(sampleRate) * 2);
    putU16(out, 2);
    putU16(out, 16);
    putTag(out, "data");
    putU32(out, 2 * n);
    for (const float sample : samples) {
        putU16(out, std::uint16_t(toPCM16(sample)));
    }
    return wav;
}

// Names and values go in unescaped, and the boundary must not occur in any value or in the data,
// because the receiver splits the body there.
QByteArray multipartBody(const QByteArray& boundary, const std::vector<FormField>& fields,
                         const QByteArray& fileField, const QByteArray& fileName,
                         const QByteArray& contentType, const QByteArray& data) {
    const QByteArray crlf = "\r\n";
    QByteArray body;
    for (const FormField& field : fields) {
        body += "--" + boundary + crlf;
        body += "Content-Disposition: form-data; name=\"" + field.name + "\"" + crlf;
        body += crlf;
        body += field.value + crlf;
    }
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"" + fileField + "\"; filename=\"" + fileName +
            "\"" + crlf;
    body += "Content-Type: " + contentType + crlf;
    body += crlf;
    body += data;
    // The leading line break belongs to the delimiter, so the file's bytes arrive unchanged.
    body += crlf + "--" + boundary + "--" + crlf;
    return body;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens on conversion to QString, so hasError() means something only after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString stripSpecialTags(const QString& text) {
    static const QRegularExpression marker(QStringLiteral("<\\|[^|>]+?\\|>"));
    QString stripped = text;
    stripped.remove(marker);
    return stripped;
}

QString parseTranscript(const QByteArray& body) {
    QString text;
    bool found = false;
    const QJsonDocument json = JsonCoding::parseDocument(body);
    if (json.isObject()) {
        const QJsonObject object = json.object();
        for (const QLatin1String key : {QLatin1String("text"), QLatin1String("result")}) {
            // An empty string counts as found, so a silent recording gives an empty transcript,
            // not the raw JSON.
            if (object.value(key).isString()) {
                text = object.value(key).toString();
                found = true;
                break;
            }
        }
    }
    if (!found) {
        text = decodeUtf8(body).value_or(QString());
    }
    // Markers go first, since removing one can expose a space: "<|en|> hi" becomes "hi".
    return stripSpecialTags(text).trimmed();
}

std::optional<QString> errorMessage(const QByteArray& body, qsizetype limit) {
    QString message;
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (json.isObject()) {
        const QJsonObject object = json.object();
        // When "error" is a string, toObject() gives an empty object and the message stays empty
        // for the loop below to fill.
        message = object.value(QLatin1String("error"))
                      .toObject()
                      .value(QLatin1String("message"))
                      .toString();
        for (const QLatin1String key :
             {QLatin1String("error"), QLatin1String("message"), QLatin1String("detail")}) {
            if (message.trimmed().isEmpty()) {
                message = object.value(key).toString();
            }
        }
    } else if (json.isNull()) {
        // A few words of plain text say it as well; markup or data does not.
        message = decodeUtf8(body).value_or(QString()).trimmed();
        // The line break test has to precede simplified(), which would turn breaks into spaces.
        if (message.startsWith(QLatin1Char('<')) || message.startsWith(QLatin1Char('{')) ||
            message.startsWith(QLatin1Char('[')) || message.contains(QLatin1Char('\n'))) {
            message.clear();
        }
    }
    message = message.simplified();
    if (message.isEmpty()) {
        return std::nullopt;
    }
    if (TextGraphemes::cutAfter(message, limit)) {
        message = TextGraphemes::left(message, limit) + QStringLiteral("…");
    }
    return message;
}

} // namespace RemoteASRPayload
