// The term list: the line parser, the loader and the corrections.
// Laws: every parsed entry keeps the parser's invariants and its written form
// parses back to it; whatever loads, once saved, loads the same (the file is
// the header plus the loaded lines); corrections without aliases change
// nothing, and the compiled corrections give what one regular expression per
// alias, longest first, gives.
#include "FuzzSupport.h"

#include "data/UserTerms.h"
#include "support/RegexCorrections.h"

#include <QRegularExpression>

namespace {

const QString header = QStringLiteral("# 自定义术语与同音纠错词库：一行一条，# 开头是注释。\n"
                                      "# 标准写法示例：LiteLLM\n"
                                      "# 同音/误识映射示例：LiteLLM <= Light M, Night LM   "
                                      "（也支持写作 Light M -> LiteLLM）\n");

bool equalIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void checkInvariants(const UserTerms::Entry& entry) {
    FUZZ_CHECK(!entry.canonical.isEmpty());
    FUZZ_CHECK(entry.canonical == entry.canonical.trimmed());
    for (qsizetype i = 0; i < entry.aliases.size(); ++i) {
        const QString& alias = entry.aliases[i];
        FUZZ_CHECK(!alias.isEmpty());
        FUZZ_CHECK(alias == alias.trimmed());
        FUZZ_CHECK(!equalIgnoringCase(alias, entry.canonical));
        for (qsizetype j = 0; j < i; ++j) {
            FUZZ_CHECK(!equalIgnoringCase(alias, entry.aliases[j]));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Before the first NUL: the file's text; after it: a text to correct.
    const qsizetype cut = bytes.indexOf('\0');
    const QString fileText = QString::fromUtf8(cut < 0 ? bytes : bytes.first(cut));
    const QString sentence = cut < 0 ? QString() : QString::fromUtf8(bytes.sliced(cut + 1));

    // Each physical line on its own, as the settings window and callers pass
    // single lines.
    static const QRegularExpression lineBreak(
        QStringLiteral(R"([\n\x{0B}\x{0C}\r\x{85}\x{2028}\x{2029}])"));
    for (const QString& line : fileText.split(lineBreak)) {
        if (const auto entry = UserTerms::parseLine(line)) {
            checkInvariants(*entry);
            const QString written = UserTerms::entryLine(*entry);
            FUZZ_CHECK(UserTerms::parseLine(written) == entry);
            FUZZ_CHECK(UserTerms::normalizedLines(written) == QStringList{written});
        }
    }

    // Load, save, load.
    const QStringList loaded = UserTerms::normalizedLines(fileText);
    const auto merged = UserTerms::entries(loaded);
    FUZZ_CHECK(UserTerms::serializedLines(merged) == loaded);
    QString saved = header;
    for (const QString& line : UserTerms::serializedLines(UserTerms::entries(loaded))) {
        saved += line + QLatin1Char('\n');
    }
    FUZZ_CHECK(UserTerms::normalizedLines(saved) == loaded);
    for (qsizetype i = 0; i < merged.size(); ++i) {
        checkInvariants(merged[i]);
        for (qsizetype j = 0; j < i; ++j) {
            FUZZ_CHECK(merged[i].canonical.toLower() != merged[j].canonical.toLower());
        }
        FUZZ_CHECK(UserTerms::containsTerm(UserTerms::entryLine(merged[i]), loaded));
    }

    FUZZ_CHECK(UserTerms::applyCorrections(sentence, {}) == sentence);
    FUZZ_CHECK(UserTerms::applyCorrections(sentence, loaded) == regexCorrections(sentence, loaded));
    return 0;
}
