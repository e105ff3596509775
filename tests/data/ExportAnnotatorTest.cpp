/*
 * Checks how glossary terms and correction pairs become an ordered list of rules, and how those
 * rules mark up escaped HTML. The annotator tests use small hand-written cases for guards, order,
 * counts and the two modes of `annotate`, whose hits add up within one Annotator. The matcher
 * tests then hold LiteralAlternation to the meaning of one ordered regular expression: at each
 * position the first alternative that fits wins, and a failed guard passes the turn to the next.
 * Random texts are compared with a real expression for small rule sets and with a plain loop for
 * large ones.
 */
#include "data/HTMLExporterAnnotator.h"
#include "data/LiteralAlternation.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using HTMLExporter::Annotator;

namespace {

QList<SavedSession::Term> termsOf(std::initializer_list<const char*> names) {
    QList<SavedSession::Term> terms;
    for (const char* name : names) {
        terms.append(SavedSession::Term{QString::fromUtf8(name), {}, {}});
    }
    return terms;
}

QList<TermReplacement> pairsOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    QList<TermReplacement> list;
    for (const auto& [wrong, right] : pairs) {
        list.append(TermReplacement{QString::fromUtf8(wrong), QString::fromUtf8(right)});
    }
    return list;
}

// The expected markup of a plain term hit. Both arguments are inserted as they are, so a caller
// has to pass text that is already escaped, such as `AT&amp;T`.
QString mark(const char* id, const char* text) {
    return QStringLiteral(R"(<mark class="term-ref" data-term="%1">%2</mark>)")
        .arg(QString::fromUtf8(id), QString::fromUtf8(text));
}

struct MarkCase {
    const char* name;
    std::initializer_list<const char*> terms;
    const char* text;
    QString html;
    bool matched;
};

} // namespace

TEST(ExportAnnotator, MarksTermsWithWordGuardsAndLongestFirst) {
    // Ids follow the place in the given list, not the rule order: the blank term is dropped, yet
    // the one after it is still term-1. In "GPT-4o" the longer term fits at 0 but is followed by
    // the word character "o", so its end guard fails and "GPT", followed by "-", is marked
    // instead. "A+" ends in a symbol and has no end guard, which is why "A+1" is a hit.
    const MarkCase cases[] = {
        {"letter before", {"AI"}, "OpenAI", QStringLiteral("OpenAI"), false},
        {"chinese after", {"AI"}, "AI芯片", mark("term-0", "AI") + QStringLiteral("芯片"), true},
        {"underscore after", {"AI"}, "AI_x", QStringLiteral("AI_x"), false},
        {"digit before", {"AI"}, "5AI", QStringLiteral("5AI"), false},
        {"symbol end unguarded", {"A+"}, "A+1", mark("term-0", "A+") + QStringLiteral("1"), true},
        {"longer wins",
         {"GPT", "GPT-4"},
         "GPT-4 发布",
         mark("term-1", "GPT-4") + QStringLiteral(" 发布"),
         true},
        {"guard lets shorter win",
         {"GPT", "GPT-4"},
         "GPT-4o",
         mark("term-0", "GPT") + QStringLiteral("-4o"),
         true},
        {"case as written",
         {"GPT"},
         "用 gpt 写",
         QStringLiteral("用 ") + mark("term-0", "gpt") + QStringLiteral(" 写"),
         true},
        {"chinese inside run",
         {"向量库"},
         "分布式向量库方案",
         QStringLiteral("分布式") + mark("term-0", "向量库") + QStringLiteral("方案"),
         true},
        {"escaped around and inside",
         {"AT&T"},
         "<b>AT&T's</b>",
         QStringLiteral("&lt;b&gt;") + mark("term-0", "AT&amp;T") +
             QStringLiteral("&#39;s&lt;/b&gt;"),
         true},
        {"no rules", {}, "<&>", QStringLiteral("&lt;&amp;&gt;"), false},
        {"blank term dropped",
         {"  ", "\"q\""},
         "say \"Q\"",
         QStringLiteral("say ") + mark("term-1", "&quot;Q&quot;"),
         true},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new annotator per case, so that ids and counts start afresh.
        Annotator annotator(termsOf(c.terms), {});
        const Annotator::Result result = annotator.annotate(QString::fromUtf8(c.text), false);
        EXPECT_EQ(result.html, c.html);
        EXPECT_EQ(result.matched, c.matched);
    }
}

TEST(ExportAnnotator, CountsTermHitsOnlyInTranscriptMode) {
    Annotator annotator(termsOf({"GPT", "Rust"}), {});
    // The first two spellings count for the same term whatever their case; "GPTs" fails the end
    // guard.
    annotator.annotate(QStringLiteral("GPT and gpt, not GPTs"), false);
    annotator.annotate(QStringLiteral("GPT in the summary"), true);
    EXPECT_EQ(annotator.termHits().value(QStringLiteral("term-0")), 2);
    // A term that was not heard has no entry at all, rather than an entry of zero.
    EXPECT_FALSE(annotator.termHits().contains(QStringLiteral("term-1")));
    EXPECT_EQ(annotator.totalCorrectedCount(), 0);
}

TEST(ExportAnnotator, BuildsCorrectionRulesFromTheSummaryPairs) {
    // "gpt" belongs to a glossary term; the second "deep sick" is a duplicate
    // ignoring case; an empty side drops a pair.
    Annotator annotator(termsOf({"GPT", "DeepSeek"}), pairsOf({{"gpt", "ChatGPT"},
                                                               {" deep sick ", " deepseek "},
                                                               {"Deep Sick", "Other"},
                                                               {"", "x"},
                                                               {"库伯", "Kubernetes"}}));
    // Two terms and five pairs leave four rules, because three pairs are dropped.
    const auto& rules = annotator.rules();
    // An assertion that stops the test, since the indexes below need all four rules.
    ASSERT_EQ(rules.size(), 4u);
    // Sorted by length: "deep sick" (9), "DeepSeek" (8), "GPT" (3), "库伯" (2).
    EXPECT_EQ(rules[0],
              (HTMLExporter::MatchRule{QStringLiteral("deep sick"), QStringLiteral("DeepSeek"),
                                       QStringLiteral("term-1"), true}));
    EXPECT_EQ(rules[1].pattern, QStringLiteral("DeepSeek"));
    EXPECT_EQ(rules[2], (HTMLExporter::MatchRule{QStringLiteral("GPT"), QStringLiteral("GPT"),
                                                 QStringLiteral("term-0"), false}));
    // "Kubernetes" is not in the glossary, so the correction stands without a term id and keeps
    // the spelling of the pair.
    EXPECT_EQ(rules[3],
              (HTMLExporter::MatchRule{QStringLiteral("库伯"), QStringLiteral("Kubernetes"),
                                       std::nullopt, true}));
}

TEST(ExportAnnotator, MarksCorrectionsPerModeAndCountsThemOnce) {
    Annotator annotator(termsOf({"DeepSeek"}),
                        pairsOf({{"deep sick", "deepseek"}, {"库伯", "Kubernetes"}}));

    // With false the mark shows the corrected form and keeps what was heard in `data-original` and
    // the title. Only the first correction leads to a glossary term, so only that one carries
    // `data-term`.
    const auto first = annotator.annotate(QStringLiteral("用 deep sick 跑 库伯"), false);
    EXPECT_TRUE(first.matched);
    EXPECT_EQ(
        first.html,
        QStringLiteral(
            R"(用 <mark class="term-ref term-corrected" data-term="term-0" )"
            R"(data-corrected="DeepSeek" data-original="deep sick" )"
            R"(title="已按术语表校准（原转写：deep sick）">DeepSeek</mark> 跑 )"
            R"(<mark class="term-ref term-corrected" data-corrected="Kubernetes" )"
            R"(data-original="库伯" title="已按术语表校准（原转写：库伯）">Kubernetes</mark>)"));
    // The same wrong form in another case. It must add to the existing entry and not open a second
    // one.
    annotator.annotate(QStringLiteral("Deep Sick again"), false);

    // With true the text is still corrected, but the marks say nothing of the original and no
    // count moves.
    const auto plain = annotator.annotate(QStringLiteral("deep sick 与 库伯"), true);
    EXPECT_EQ(plain.html,
              QStringLiteral(R"(<mark class="term-ref" data-term="term-0">DeepSeek</mark> 与 )"
                             R"(<mark class="term-ref">Kubernetes</mark>)"));

    // Both spellings of one form share an entry, shown as first heard; a
    // correction to a glossary term also counts for that term's card.
    EXPECT_EQ(annotator.totalCorrectedCount(), 3);
    EXPECT_EQ(annotator.termHits().value(QStringLiteral("term-0")), 2);
    // Entries are keyed by the wrong form, so the two spellings of "deep sick" and the single "库伯"
    // make two.
    ASSERT_EQ(annotator.replacementHits().size(), 2);
    EXPECT_EQ(
        annotator.replacementHits().value(QStringLiteral("deep sick")),
        (HTMLExporter::ReplacementHit{QStringLiteral("deep sick"), QStringLiteral("DeepSeek"), 2}));
    EXPECT_EQ(annotator.replacementHits().value(QStringLiteral("库伯")).count, 1);
}

TEST(ExportAnnotator, BoundaryPatternGuardsOnlyWordCharacterEnds) {
    // The underscore counts as a word character, so both ends get a guard.
    EXPECT_EQ(HTMLExporter::boundaryPattern(QStringLiteral("_x")),
              QStringLiteral("(?<![A-Za-z0-9_])_x(?![A-Za-z0-9_])"));
    // The end is a plus sign, so only the start is guarded, and the plus signs are escaped to be
    // taken literally.
    EXPECT_EQ(HTMLExporter::boundaryPattern(QStringLiteral("C++")),
              QStringLiteral("(?<![A-Za-z0-9_])C\\+\\+"));
    // Chinese characters are not in the guarded set, so such a term can be found in the middle of
    // a run of text, where no spaces part the words.
    EXPECT_EQ(HTMLExporter::boundaryPattern(QStringLiteral("大模型")),
              QRegularExpression::escape(QStringLiteral("大模型")));
}

TEST(LiteralAlternationTest, EarliestAlternativeWinsAndGuardsPassToTheNext) {
    using Hits = QList<LiteralAlternation::Hit>;
    // An alternative is its text, then whether its start and its end are guarded; a hit is start,
    // length and the index of the alternative that won.
    struct Case {
        const char* name;
        QList<LiteralAlternation::Alternative> alternatives;
        const char* text;
        Hits hits;
    };
    // In "abc ab" the guarded "ab" fails at 0 because "c" follows, so alternative 1 takes the "a"
    // there; at 4 the text ends after "ab" and alternative 0 wins. In "aaaaa" the search goes on
    // after each hit, giving 0 and 2 and leaving the last letter over. Positions count UTF-16
    // units, so the lone low half 0xDE00 must not be found inside the pair that makes up U+1F600.
    const Case cases[] = {
        {"earlier beats longer", {{"a"}, {"ab"}}, "xAB", Hits{{1, 1, 0}}},
        {"longer listed first", {{"ab"}, {"a"}}, "xAB", Hits{{1, 2, 0}}},
        {"rejected end guard lets the next try",
         {{"ab", false, true}, {"a"}},
         "abc ab",
         Hits{{0, 1, 1}, {4, 2, 0}}},
        {"start guard sees the text before", {{"b", true}}, "ab b", Hits{{3, 1, 0}}},
        {"no overlap", {{"aa"}}, "aaaaa", Hits{{0, 2, 0}, {2, 2, 0}}},
        {"unicode case folding",
         {{"straße"}, {"ΣΟΦΙΑ"}},
         "STRAẞE σοφια",
         Hits{{0, 6, 0}, {7, 5, 1}}},
        {"not inside a surrogate pair", {{QString(QChar(0xDE00))}}, "\U0001F600", Hits{}},
        {"invalid or empty texts never match", {{QString(QChar(0xD800))}, {""}}, "x", Hits{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LiteralAlternation matcher(c.alternatives);
        EXPECT_EQ(matcher.findAll(QString::fromUtf8(c.text)), c.hits);
    }
}

// The matcher means what the joined regular expression means, where PCRE2
// can still compile it.
TEST(LiteralAlternationTest, AgreesWithTheCombinedRegularExpression) {
    // Pieces with word characters, symbols, spaces and letters outside ASCII, so that joined texts
    // begin and end in both guarded and unguarded ways.
    const QStringList pieces{QStringLiteral("ai"),   QStringLiteral("GPT"), QStringLiteral("-4"),
                             QStringLiteral("模型"), QStringLiteral("大"),  QStringLiteral("_"),
                             QStringLiteral("x"),    QStringLiteral("C++"), QStringLiteral("Öl"),
                             QStringLiteral("7"),    QStringLiteral(" "),   QStringLiteral("é")};
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    auto randomText = [&](int parts) {
        QString text;
        for (int k = 0; k < parts; ++k) {
            QString piece = pieces.at(random.bounded(pieces.size()));
            // Upper-casing about half of the pieces makes the matches depend on ignoring case.
            text += random.bounded(2) ? piece.toUpper() : piece;
        }
        return text;
    };
    for (int round = 0; round < 20; ++round) {
        QList<LiteralAlternation::Alternative> alternatives;
        QStringList expression;
        for (int i = 0; i < 40; ++i) {
            const QString text = randomText(1 + random.bounded(3));
            // The list and the expression grow together in one order, so alternative i has the
            // same rank as branch i. Different ranks would make the two choose different lengths
            // at the same position.
            alternatives.append(
                {text, HTMLExporter::needsStartGuard(text), HTMLExporter::needsEndGuard(text)});
            expression.append(HTMLExporter::boundaryPattern(text));
        }
        const QRegularExpression combined(expression.join(QLatin1Char('|')),
                                          QRegularExpression::CaseInsensitiveOption);
        // An expression that failed to compile would find nothing, and the comparison would then
        // say nothing about the matcher.
        ASSERT_TRUE(combined.isValid());
        const LiteralAlternation matcher(alternatives);
        for (int line = 0; line < 20; ++line) {
            const QString text = randomText(12);
            QList<std::pair<qsizetype, qsizetype>> expected;
            for (auto it = combined.globalMatch(text); it.hasNext();) {
                const auto match = it.next();
                expected.append({match.capturedStart(), match.capturedLength()});
            }
            // Only start and length are compared, since the joined expression has no groups that
            // would tell which branch matched.
            QList<std::pair<qsizetype, qsizetype>> found;
            for (const auto& hit : matcher.findAll(text)) {
                found.append({hit.start, hit.length});
            }
            ASSERT_EQ(found, expected) << text.toStdString();
        }
    }
}

namespace {

// The meaning of the combined expression, by hand: at each position the
// first rule (in rule order) whose text matches there, ignoring ASCII case,
// and whose guards hold.
QList<LiteralAlternation::Hit> referenceHits(const std::vector<HTMLExporter::MatchRule>& rules,
                                             const QString& text) {
    // A position outside the text is not a word character, so a guard holds at the very start and
    // end of a line.
    auto word = [&](qsizetype i) {
        if (i < 0 || i >= text.size()) {
            return false;
        }
        const QChar c = text.at(i);
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    };
    auto guarded = [](QChar c) {
        return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_'));
    };
    QList<LiteralAlternation::Hit> hits;
    // Moves on by the length of a hit or by one character, so hits come in order and do not
    // overlap.
    for (qsizetype p = 0; p < text.size();) {
        bool found = false;
        for (qsizetype index = 0; index < qsizetype(rules.size()); ++index) {
            const auto& rule = rules[std::size_t(index)];
            const qsizetype n = rule.pattern.size();
            // `mid` cuts off at the end of the text, so a rule that would run past it is compared
            // with a shorter piece and refused.
            if (QStringView(text).mid(p, n).compare(rule.pattern, Qt::CaseInsensitive) != 0 ||
                p + n > text.size()) {
                continue;
            }
            // A failed guard refuses this rule only; later rules still get their turn at the same
            // position. Taking the first and last character needs a pattern that is not empty.
            if (guarded(rule.pattern.front()) && word(p - 1)) {
                continue;
            }
            if (guarded(rule.pattern.back()) && word(p + n)) {
                continue;
            }
            hits.append({p, n, index});
            // An empty pattern would leave the position where it is and the loop would not end.
            p += n;
            found = true;
            break;
        }
        if (!found) {
            ++p;
        }
    }
    return hits;
}

} // namespace

// 1,700 guarded rules are more than one PCRE2 expression can hold; the
// annotator must still mark every term with the meaning of the one ordered
// alternation (checked here against a plain reading of that meaning).
TEST(ExportAnnotator, ThousandsOfTermsMatchLikeOneAlternation) {
    QList<SavedSession::Term> terms;
    QStringList words;
    // Each three turns give one number in two forms and one service name: 36 gives "Model12", 37
    // gives "Model12-x" and 38 gives "_svc38_".
    for (int i = 0; i < 1500; ++i) {
        // Names share prefixes ("Model12", "Model12-x", "Model120") so that
        // order and guards decide.
        const QString name = i % 3 == 0   ? QStringLiteral("Model%1").arg(i / 3)
                             : i % 3 == 1 ? QStringLiteral("Model%1-x").arg(i / 3)
                                          : QStringLiteral("_svc%1_").arg(i);
        terms.append(SavedSession::Term{name, {}, {}});
        words.append(name);
    }
    QList<TermReplacement> pairs;
    for (int i = 0; i < 200; ++i) {
        // Model0 to Model199 are also glossary terms, so each of these corrections leads to a
        // term.
        pairs.append(
            TermReplacement{QStringLiteral("modle%1").arg(i), QStringLiteral("Model%1").arg(i)});
        // Put into the texts in upper case while the rule is in lower case, so a hit needs case to
        // be ignored.
        words.append(QStringLiteral("MODLE%1").arg(i));
    }
    Annotator annotator(terms, pairs);
    ASSERT_TRUE(annotator.hasPattern());

    // Built from the annotator's own rules in their order, so the index in a hit means the same
    // rule in the matcher and in the reference.
    QList<LiteralAlternation::Alternative> alternatives;
    for (const auto& rule : annotator.rules()) {
        alternatives.append({rule.pattern, HTMLExporter::needsStartGuard(rule.pattern),
                             HTMLExporter::needsEndGuard(rule.pattern)});
    }
    const LiteralAlternation matcher(alternatives);

    QRandomGenerator random(7);
    // "x", "0" and "_" are word characters and can break the guard of the word before them, while
    // "0" can also turn "Model12" into "Model120", a different term.
    const QStringList glue{QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("，"),
                           QStringLiteral("-"), QStringLiteral("0"), QStringLiteral("_")};
    for (int line = 0; line < 200; ++line) {
        QString text;
        for (int k = 0; k < 12; ++k) {
            text += words.at(random.bounded(words.size()));
            text += glue.at(random.bounded(glue.size()));
        }
        // Whole hits are compared here, so the winning rule has to agree as well as its place.
        ASSERT_EQ(matcher.findAll(text), referenceHits(annotator.rules(), text))
            << text.toStdString();
    }

    // One late plain term, one correction and one name with underscores at both ends: three marks,
    // of which only "modle7" counts as corrected.
    const auto result = annotator.annotate(QStringLiteral("Model499 与 modle7 与 _svc2_"), false);
    EXPECT_EQ(result.html.count(QStringLiteral("<mark ")), 3) << result.html.toStdString();
    EXPECT_EQ(annotator.totalCorrectedCount(), 1);
}
