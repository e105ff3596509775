// The language model's free-text replies: the JSON cut-out and the three
// reply payloads. Laws: the cut-out is a piece of the trimmed reply (a reply
// that already starts with "{" is kept whole); a payload that decodes comes
// back the same from its own JSON.
#include "FuzzSupport.h"

#include "llm/LLMReplies.h"

#include <QJsonDocument>

namespace {

template <typename Payload> void roundTrip(const QByteArray& json) {
    const auto payload = Payload::fromJson(json);
    if (!payload) {
        return;
    }
    FUZZ_CHECK(Payload::fromJson(QJsonDocument(payload->toJson()).toJson(QJsonDocument::Compact)) ==
               *payload);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QString reply = input.text(size);
    const auto payload = extractJSONPayload(reply);
    const QString trimmed = reply.trimmed();
    if (payload) {
        const QString cut = QString::fromUtf8(*payload);
        FUZZ_CHECK(trimmed.contains(cut));
        if (trimmed.startsWith(QLatin1Char('{'))) {
            FUZZ_CHECK(cut == trimmed);
        }
        roundTrip<TermsPayload>(*payload);
        roundTrip<ChunkSummaryPayload>(*payload);
        roundTrip<OverviewSummaryPayload>(*payload);
    } else {
        FUZZ_CHECK(!trimmed.isValidUtf16());
    }
    return 0;
}
