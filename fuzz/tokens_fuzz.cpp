// The token-table check that guards the offline recogniser. Laws: a refusal
// names a line the table has; a usable table stays usable with one more good
// line, and a refused one keeps its refusal unless it only lacked a token.
#include "FuzzSupport.h"

#include "audio/SenseVoiceTokens.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray table(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto bad = SenseVoiceTokens::firstBadLine(table);
    if (bad) {
        FUZZ_CHECK(*bad >= 1);
        FUZZ_CHECK(*bad <= table.count('\n') + 1);
    }
    const auto extended = SenseVoiceTokens::firstBadLine(table + "\n<good> 7\n");
    if (!bad) {
        FUZZ_CHECK(!extended);
    } else if (!extended) {
        FUZZ_CHECK(*bad == 1); // it only lacked a token
    } else {
        FUZZ_CHECK(extended == bad);
    }
    return 0;
}
