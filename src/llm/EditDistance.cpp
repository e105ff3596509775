#include "llm/EditDistance.h"

#include "llm/TextUnits.h"

#include <algorithm>
#include <numeric>
#include <vector>

qsizetype editDistance(const QString& a, const QString& b) {
    // Composed form, so "é" and "e" + U+0301 are the same character.
    const QStringList left = TextUnits::graphemes(a.normalized(QString::NormalizationForm_C));
    const QStringList right = TextUnits::graphemes(b.normalized(QString::NormalizationForm_C));
    if (left.isEmpty()) {
        return right.size();
    }
    if (right.isEmpty()) {
        return left.size();
    }

    // Two rows of the usual table; memory follows the second string.
    std::vector<qsizetype> previous(size_t(right.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    std::iota(previous.begin(), previous.end(), qsizetype(0));
    for (qsizetype i = 1; i <= left.size(); ++i) {
        current[0] = i;
        for (qsizetype j = 1; j <= right.size(); ++j) {
            const qsizetype substitution =
                previous[size_t(j - 1)] + (left[i - 1] == right[j - 1] ? 0 : 1);
            current[size_t(j)] =
                std::min({previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous.back();
}
