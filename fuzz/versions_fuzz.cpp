// Release versions. Laws: a parsed version prints as a text that parses back
// to it; the order is a weak order (antisymmetric, transitive, equal values
// equivalent), on versions and on pre-release texts alike. Equivalent is not
// equal: "beta" and "Beta" are neither newer, and still two texts.
#include "FuzzSupport.h"

#include "update/SemanticVersion.h"

#include <vector>

namespace {

template <typename T, typename Compare> void checkOrder(const std::vector<T>& items, Compare cmp) {
    for (const T& a : items) {
        FUZZ_CHECK(cmp(a, a) == 0);
        for (const T& b : items) {
            FUZZ_CHECK(cmp(a, b) == -cmp(b, a));
            for (const T& c : items) {
                if (cmp(a, b) <= 0 && cmp(b, c) <= 0) {
                    FUZZ_CHECK(cmp(a, c) <= 0);
                }
                if (cmp(a, b) == 0 && cmp(b, c) == 0) {
                    FUZZ_CHECK(cmp(a, c) == 0);
                }
            }
        }
    }
}

int sign(std::weak_ordering o) {
    return o < 0 ? -1 : (o > 0 ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Up to four versions, one per line.
    const QStringList texts =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))
            .split(QLatin1Char('\n'))
            .mid(0, 4);

    std::vector<SemanticVersion> versions;
    for (const QString& text : texts) {
        if (const auto version = SemanticVersion::parse(text)) {
            FUZZ_CHECK(!version->segments.empty());
            FUZZ_CHECK(!version->prerelease || !version->prerelease->isEmpty());
            const auto again = SemanticVersion::parse(version->description());
            FUZZ_CHECK(again.has_value());
            FUZZ_CHECK(again->segments == version->segments);
            FUZZ_CHECK(again->prerelease == version->prerelease);
            versions.push_back(*version);
        }
    }
    checkOrder(versions, [](const SemanticVersion& a, const SemanticVersion& b) {
        const int s = sign(a <=> b);
        FUZZ_CHECK(!(a == b) || s == 0);
        FUZZ_CHECK((a < b) == (s < 0));
        FUZZ_CHECK((a <= b) == (s <= 0));
        return s;
    });

    checkOrder(std::vector<QString>(texts.begin(), texts.end()),
               [](const QString& a, const QString& b) {
                   const int s = sign(comparePrereleaseTexts(a, b));
                   FUZZ_CHECK(a != b || s == 0);
                   return s;
               });
    return 0;
}
