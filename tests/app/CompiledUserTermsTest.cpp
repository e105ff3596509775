// The compiled term list's mention test against the plain reading of the
// rule (parse the list, then try every term, alias and word of one against
// every uncertain word and ASCII word of the line): the same answer for
// every line and list.
#include "app/CompiledUserTerms.h"
#include "data/TextGraphemes.h"
#include "llm/EditDistance.h"
#include "llm/TextUnits.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cstdlib>

namespace {

// A slow, direct statement of the mention rule serves as the reference for the compiled list. Its
// helpers decide whether two words are close, try a form whole and by its parts, and cut a line
// into ASCII words; plainMention joins them. A seeded generator supplies lists and lines, and the
// first test demands the same answer from both sides for each pair. The remaining tests use fixed
// lists to check what the compiled list keeps, corrects and picks for a request.
bool nearMisses(const QString& word, const QString& term) {
    const QString a = word.toLower();
    const QString b = term.toLower();
    // Lengths are in graphemes after lower-casing, so an e with a combining accent counts as one
    // although it takes two code units.
    const qsizetype la = TextGraphemes::count(a);
    const qsizetype lb = TextGraphemes::count(b);
    // "kubernetis" against "kubernetes" passes: 10 and 10 graphemes, one edit. "vllm" against
    // "litellm" fails on length alone, 4 against 7, before the distance is worked out.
    return std::min(la, lb) >= 4 && std::abs(la - lb) <= 2 && editDistance(a, b) <= 2;
}

// Parts let one word match a term of several: "attenton" is 7 graphemes shorter than "Flash
// Attention", yet one edit from its second part. A part under 4 graphemes, such as "KV", can never
// match.
bool nearMissesFormOrPart(const QString& word, const QString& form) {
    if (nearMisses(word, form)) {
        return true;
    }
    const QStringList parts = form.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QString& part) { return nearMisses(word, part); });
}

QStringList asciiWords(const QString& text) {
    QStringList words;
    QString current;
    for (const QString& character : TextUnits::graphemes(text)) {
        if (character.size() == 1 && character.at(0).unicode() < 128 &&
            character.at(0).isLetterOrNumber()) {
            current += character;
        } else if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    // A word that runs to the end of the text has no separator after it to store it.
    if (!current.isEmpty()) {
        words.append(current);
    }
    return words;
}

bool plainMention(const TranscriptLine& line, const QStringList& lines) {
    const QList<UserTerms::Entry> entries = UserTerms::entries(lines);
    QStringList forms;
    for (const UserTerms::Entry& entry : entries) {
        forms.append(entry.canonical);
        forms.append(entry.aliases);
    }
    // Uncertain words are tried against canonicals and aliases alike, and an exact match counts,
    // being zero edits away.
    for (const QString& word : line.uncertainWords) {
        for (const QString& form : forms) {
            if (nearMissesFormOrPart(word, form)) {
                return true;
            }
        }
    }
    const QString lowered = line.text.toLower();
    // An alias counts wherever its letters occur, even inside a longer word, with case ignored.
    for (const UserTerms::Entry& entry : entries) {
        for (const QString& alias : entry.aliases) {
            if (lowered.contains(alias.toLower())) {
                return true;
            }
        }
    }
    QStringList words = asciiWords(line.text);
    // Shorter words could not pass the four-grapheme minimum anyway, so dropping them changes no
    // answer.
    words.removeIf([](const QString& word) { return word.size() < 4; });
    for (const UserTerms::Entry& entry : entries) {
        // A term the line already spells right needs no correction, so its near misses are not
        // looked for. This skips only the one entry; the others are still tried.
        if (lowered.contains(entry.canonical.toLower())) {
            continue;
        }
        for (const QString& word : words) {
            if (nearMissesFormOrPart(word, entry.canonical)) {
                return true;
            }
        }
    }
    return false;
}

// Terms with words of their own, letters that change length or form when
// lower-cased or composed, and other scripts; lines and uncertain words are
// these terms with up to three edits.
class Mentions {
public:
    // The fixed seed gives the same lists and lines on each run, so a mismatch can be repeated.
    explicit Mentions(quint32 seed) : random_(seed) {}

    QString term() {
        static const QStringList terms{
            QStringLiteral("Kubernetes"),
            QStringLiteral("LiteLLM"),
            QStringLiteral("Light M"),
            QStringLiteral("Night LM"),
            QStringLiteral("vLLM"),
            QStringLiteral("PostgreSQL"),
            QStringLiteral("KV Cache"),
            QStringLiteral("İstanbul"),
            QStringLiteral("STRAẞE"),
            QStringLiteral("e\u0301cole"),
            QStringLiteral("Ǆungla"),
            QStringLiteral("酷伯内蒂斯"),
            QStringLiteral("薇拉 鲁宾"),
            QStringLiteral("😀 emoji test"),
            QStringLiteral("Flash Attention"),
            QStringLiteral("gRPC"),
            QStringLiteral("\u212Aafka"),
            QStringLiteral("data_lake"),
        };
        return terms.at(random_.bounded(terms.size()));
    }

    QString mangled(QString text) {
        static const QString letters = QStringLiteral("aeiklmnrstxzAEKLM0 é伯");
        const int edits = int(random_.bounded(4));
        for (int i = 0; i < edits && !text.isEmpty(); ++i) {
            // Positions are code units, not graphemes, so an edit may split the emoji's surrogate
            // pair or part a letter from its accent. The loop's check for empty text keeps this
            // range from being zero.
            const qsizetype at = random_.bounded(text.size());
            const QChar letter = letters.at(random_.bounded(letters.size()));
            switch (random_.bounded(3)) {
            case 0:
                text[at] = letter;
                break;
            case 1:
                text.insert(at, letter);
                break;
            default:
                text.remove(at, 1);
                break;
            }
        }
        return random_.bounded(2) ? text : text.toUpper();
    }

    // Gives one to six lines, about half with two mangled aliases. Terms are drawn independently,
    // so a list may hold the same term twice.
    QStringList list() {
        QStringList lines;
        const int count = 1 + int(random_.bounded(6));
        for (int i = 0; i < count; ++i) {
            QString line = term();
            if (random_.bounded(2)) {
                line += QStringLiteral(" <= ") + mangled(term()) + QStringLiteral(", ") +
                        mangled(term());
            }
            lines.append(line);
        }
        return lines;
    }

    TranscriptLine line() {
        TranscriptLine line;
        line.text = QStringLiteral("我们把 %1 部署好了，%2").arg(mangled(term()), mangled(term()));
        // About one line in three has an uncertain word. It is drawn apart from the text and need
        // not occur in it.
        if (random_.bounded(3) == 0) {
            line.uncertainWords = {mangled(term())};
        }
        return line;
    }

private:
    QRandomGenerator random_;
};

TEST(CompiledUserTerms, FindsAMentionExactlyWhereThePlainRuleDoes) {
    Mentions random(5);
    int mentioned = 0;
    for (int round = 0; round < 120; ++round) {
        const QStringList lines = random.list();
        // Compiled once and then asked about 25 lines, so an answer that disturbed the compiled
        // list would also show in later ones.
        const CompiledUserTerms compiled(lines);
        for (int i = 0; i < 25; ++i) {
            const TranscriptLine line = random.line();
            const bool expected = plainMention(line, lines);
            mentioned += expected;
            ASSERT_EQ(compiled.isMentionedIn(line), expected)
                << "line: " << line.text.toStdString()
                << " uncertain: " << line.uncertainWords.join(u',').toStdString()
                << "\nlist: " << lines.join(QStringLiteral(" | ")).toStdString();
        }
    }
    // Of the 120 × 25 = 3000 answers, at least a tenth must fall on each side; otherwise the
    // agreement would say little about the rarer one.
    EXPECT_GT(mentioned, 300);
    EXPECT_LT(mentioned, 2700) << "both answers must be common";
}

TEST(CompiledUserTerms, KeepsTheCanonicalsAndTheGlossaryLinesOfTheList) {
    const CompiledUserTerms compiled({QStringLiteral("  LiteLLM <= Light M  "), QStringLiteral(""),
                                      QStringLiteral("- vllm"), QStringLiteral("<= nothing"),
                                      QStringLiteral("litellm <= Night LM")});
    // The empty line and the one with nothing before its arrow give no canonical, the list dash is
    // dropped, and "litellm" folds into the earlier "LiteLLM", whose spelling stays.
    EXPECT_EQ(compiled.canonicals(),
              (QStringList{QStringLiteral("LiteLLM"), QStringLiteral("vllm")}));
    std::vector<std::pair<QString, QString>> glossary;
    for (const auto& line : compiled.glossaryLines()) {
        glossary.emplace_back(line.text, line.key);
    }
    const std::vector<std::pair<QString, QString>> expected{
        {QStringLiteral("LiteLLM <= Light M"), QStringLiteral("litellm")},
        {QStringLiteral("- vllm"), QStringLiteral("vllm")},
        {QStringLiteral("<= nothing"), QStringLiteral("<= nothing")},
        {QStringLiteral("litellm <= Night LM"), QStringLiteral("litellm")},
    };
    // Glossary lines are trimmed but otherwise stay as written, repeats included. The key is the
    // lower-cased canonical, or the line itself where there is none.
    EXPECT_EQ(glossary, expected);
    // The second line's alias also corrects to "LiteLLM", the first spelling of the term, not to
    // its own "litellm".
    EXPECT_EQ(compiled.applyCorrections(QStringLiteral("night lm and light m")),
              QStringLiteral("LiteLLM and LiteLLM"));
}

// What a request about a text carries: a short list whole, of a long one
// only what the text seems to name, and never more than the limit.
TEST(CompiledUserTerms, ARequestCarriesAShortListWholeAndOfALongOneWhatTheTextNames) {
    const QStringList shortList{QStringLiteral("LiteLLM <= light llm"), QStringLiteral("# 注释"),
                                QStringLiteral("Kafka")};
    // Three lines fit the limit of three, so all return, even the one starting with #, though the
    // text names none of them.
    EXPECT_EQ(CompiledUserTerms(shortList).linesFor(QStringLiteral("无关的话"), 3), shortList);

    QStringList longList;
    for (int i = 0; i < 5000; ++i) {
        // The character closing each alias keeps numbers apart: the alias for 4 does not occur
        // inside the one for 42.
        longList.append(QStringLiteral("Term%1 <= 术语%1号").arg(i));
    }
    longList.append(QStringLiteral("LiteLLM <= light llm, 莱特"));
    longList.append(QStringLiteral("Kubernetes"));
    // With 5002 lines against a limit of 120, lines have to be picked. They come back in list
    // order: Term42 leads although the text names it last.
    const CompiledUserTerms compiled(longList);
    // An alias in the text; a misheard ASCII word; a term spelled right.
    EXPECT_EQ(
        compiled.linesFor(QStringLiteral("the Light LLM gateway on Kubernetis, 术语42号"), 120),
        (QStringList{QStringLiteral("Term42 <= 术语42号"),
                     QStringLiteral("LiteLLM <= light llm, 莱特"), QStringLiteral("Kubernetes")}));
    EXPECT_TRUE(compiled.linesFor(QStringLiteral("今天天气不错"), 120).isEmpty());
    QString many;
    for (int i = 0; i < 300; ++i) {
        many += QStringLiteral("术语%1号 ").arg(i);
    }
    // The text names 300 aliases, each belonging to one line, so the limit is what cuts the result
    // to 120.
    EXPECT_EQ(compiled.linesFor(many, 120).size(), 120);
}

} // namespace
