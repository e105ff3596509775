#include "app/TermSuggestion.h"

#include "data/UserTerms.h"

#include <QTextBoundaryFinder>

// The term pair behind a manual edit: the changed run of characters, widened
// to whole ASCII words, kept only when it looks like one term replaced by
// another (short, no punctuation, not a number) and the term list does not
// already hold it.

namespace {

// One user-perceived character as its canonical (NFC) text, so that equal
// characters written with different code points compare equal.
using Characters = QStringList;

Characters characters(const QString& text) {
    Characters out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start) {
            out.append(text.sliced(start, end - start).normalized(QString::NormalizationForm_C));
        }
        start = end;
    }
    return out;
}

// ASCII letters, digits, "-", "_" and ".".
bool isWordCharacter(const QString& character) {
    if (character.size() != 1) {
        return false;
    }
    const char16_t c = character.at(0).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u'.';
}

// Position i lies between two word characters.
bool insideWord(const Characters& text, qsizetype i) {
    return i > 0 && i < text.size() && isWordCharacter(text[i - 1]) && isWordCharacter(text[i]);
}

const QString separators = QStringLiteral("，。！？；：,.!?;:()（）[]【】\"'“”‘’\n\r\t");
const QString numericScalars = QStringLiteral("0123456789.,+-%$¥€£零一二三四五六七八九十百千万亿两点半 ");

bool containsSeparator(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        if (separators.contains(QString::fromUcs4(&scalar, 1))) {
            return true;
        }
    }
    return false;
}

bool hasNonNumericScalar(const QString& text) {
    for (const char32_t scalar : text.toUcs4()) {
        if (!numericScalars.contains(QString::fromUcs4(&scalar, 1))) {
            return true;
        }
    }
    return false;
}

QString joined(const Characters& text, qsizetype from, qsizetype to) {
    QString out;
    for (qsizetype i = from; i < to; ++i) {
        out += text[i];
    }
    return out.trimmed();
}

bool hasTermLength(const QString& term) {
    const qsizetype length = characters(term).size();
    return length >= 2 && length <= 24;
}

// The term list already maps `wrong` to `corrected`, or already names
// `corrected` exactly when only the case changed.
bool isCovered(const QString& wrong, const QString& corrected, const QStringList& userTerms) {
    const QList<UserTerms::Entry> entries = UserTerms::entries(userTerms);
    if (wrong.compare(corrected, Qt::CaseInsensitive) == 0) {
        for (const UserTerms::Entry& entry : entries) {
            if (entry.canonical == corrected) {
                return true;
            }
        }
    }
    for (const UserTerms::Entry& entry : entries) {
        if (entry.canonical.compare(corrected, Qt::CaseInsensitive) == 0) {
            for (const QString& alias : entry.aliases) {
                if (alias.compare(wrong, Qt::CaseInsensitive) == 0) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

} // namespace

std::optional<TermCorrectionSuggestion> TermSuggestion::derive(const QString& original,
                                                               const QString& edited,
                                                               const QStringList& userTerms) {
    const Characters a = characters(original.trimmed());
    const Characters b = characters(edited.trimmed());
    if (a.isEmpty() || b.isEmpty() || a == b) {
        return std::nullopt;
    }
    const qsizetype n = a.size();
    const qsizetype m = b.size();

    qsizetype prefix = 0;
    while (prefix < std::min(n, m) && a[prefix] == b[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < std::min(n - prefix, m - prefix) && a[n - suffix - 1] == b[m - suffix - 1]) {
        ++suffix;
    }

    qsizetype start = prefix;
    while (start > 0 && (insideWord(a, start) || insideWord(b, start))) {
        --start;
    }
    while (suffix > 0 && (insideWord(a, n - suffix) || insideWord(b, m - suffix))) {
        --suffix;
    }

    const QString wrong = joined(a, start, n - suffix);
    const QString corrected = joined(b, start, m - suffix);
    if (!hasTermLength(wrong) || !hasTermLength(corrected) || wrong == corrected || containsSeparator(wrong) ||
        containsSeparator(corrected) || !hasNonNumericScalar(wrong) || !hasNonNumericScalar(corrected) ||
        isCovered(wrong, corrected, userTerms)) {
        return std::nullopt;
    }
    return TermCorrectionSuggestion{.wrongTerm = wrong, .correctedTerm = corrected};
}
