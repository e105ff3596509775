// Saved sessions and summaries as stored JSON. Laws: whatever decodes,
// encoded again (indented for history files, compact for the draft), decodes
// to the same value; a summary likewise through its JSON object. Lone
// surrogates included: the writer escapes them. The history index's reader
// takes exactly what decodes, and gives what the decoded session gives, or
// decoding's reason for refusing it.
#include "FuzzSupport.h"

#include "data/HistoryDigest.h"
#include "data/JsonCoding.h"
#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const auto digest = HistoryDigest::read(bytes);
    if (const auto session = SavedSession::decode(bytes); session) {
        FUZZ_CHECK(SavedSession::decode(session->encode(true)) == *session);
        FUZZ_CHECK(SavedSession::decode(session->encode(false)) == *session);
        session->displayTitle();
        FUZZ_CHECK(digest && *digest == HistoryDigest::of(*session));
    } else {
        FUZZ_CHECK(!digest && digest.error() == session.error().description());
    }

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (const auto summary = SessionSummary::fromJson(document.object())) {
        const QByteArray encoded =
            JsonCoding::encodeDocument(QJsonDocument(summary->toJson()), QJsonDocument::Indented);
        FUZZ_CHECK(SessionSummary::fromJson(QJsonDocument::fromJson(encoded).object()) == *summary);
    }
    return 0;
}
