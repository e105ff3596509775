// Saved sessions and summaries as stored JSON. Laws: whatever decodes,
// encoded again (indented for history files, compact for the draft), decodes
// to the same value; a summary likewise through its JSON object. Lone
// surrogates included: the writer escapes them.
#include "FuzzSupport.h"

#include "data/JsonCoding.h"
#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    if (const auto session = SavedSession::decode(bytes); session) {
        FUZZ_CHECK(SavedSession::decode(session->encode(true)) == *session);
        FUZZ_CHECK(SavedSession::decode(session->encode(false)) == *session);
        session->displayTitle();
    }

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (const auto summary = SessionSummary::fromJson(document.object())) {
        const QByteArray encoded =
            JsonCoding::encodeDocument(QJsonDocument(summary->toJson()), QJsonDocument::Indented);
        FUZZ_CHECK(SessionSummary::fromJson(QJsonDocument::fromJson(encoded).object()) == *summary);
    }
    return 0;
}
