// The line predicates and the glossary the live and retrospective
// corrections share.
#include "app/CorrectionRules.h"
#include "AppStateTestAccess.h"
#include "IntakeFixture.h"
#include "app/LiveCorrection.h"
#include "app/TermExplanation.h"

namespace {

// Both texts are first reduced to keys without case, spaces or punctuation, and keys under three
// characters do not match even when equal. Three-character keys must be identical. A longer
// microphone key also matches when the peer's key contains it, or when enough characters agree,
// measured against the longer key with 0.78 as the bound. Nine characters with two edits give 7/9,
// about 0.777, and fail; ten with two edits give 0.8 and pass.
TEST(NearDuplicateText, Table) {
    struct Case {
        const char* name;
        // The check has a direction: this text may sit inside the peer's, but the peer's inside
        // this one is not enough. Swapping the arguments changes the result, as the two Kubernetes
        // rows show.
        QString microphone;
        QString peer;
        bool duplicate;
    };
    const Case cases[] = {
        {"two Chinese characters each are too short", QStringLiteral("好的"),
         QStringLiteral("好的"), false},
        {"two letters and punctuation", QStringLiteral("OK!"), QStringLiteral("ok"), false},
        {"three characters, identical apart from case and spaces", QStringLiteral("A b-C"),
         QStringLiteral("abc"), true},
        {"three characters inside a longer peer text", QStringLiteral("abc"),
         QStringLiteral("abcdef"), false},
        {"three characters, one differs", QStringLiteral("abc"), QStringLiteral("abd"), false},
        {"case, spaces and punctuation aside", QStringLiteral("我们今天，讨论一下 RAG!"),
         QStringLiteral("我们今天讨论一下rag。"), true},
        {"a word the peer's sentence contains", QStringLiteral("Kubernetes"),
         QStringLiteral("we run Kubernetes at work"), true},
        {"the other way round: no containment, lengths too far apart",
         QStringLiteral("we run Kubernetes at work"), QStringLiteral("Kubernetes"), false},
        {"keys of 5 and 9: difference 4 exceeds 9 / 3", QStringLiteral("abcde"),
         QStringLiteral("abxdefghi"), false},
        {"keys of 7 and 4: the ratio decides, and fails", QStringLiteral("abcdefg"),
         QStringLiteral("abcx"), false},
        {"keys of 8, one edit apart", QStringLiteral("abcdefgh"), QStringLiteral("abcdefgx"), true},
        {"keys of 9, two edits: 7/9 is below 0.78", QStringLiteral("abcdefghi"),
         QStringLiteral("abcdefgxy"), false},
        {"keys of 10, two edits: 8/10 is enough", QStringLiteral("abcdefghij"),
         QStringLiteral("abcdefghxy"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CorrectionRules::isNearDuplicateText(c.microphone, c.peer), c.duplicate)
            << c.name;
    }
}

// At most half of the line's units may change (at least 2): a Latin word is
// one unit however long, a Chinese character one, punctuation and spaces
// none.
TEST(CorrectionCloseness, HalfTheLinesUnitsAtMost) {
    // Edits are counted against the units of sent, not those of reply. 我们用库伯耐蒂斯部署 has ten units,
    // and putting one word in place of five characters costs one substitution and four deletions:
    // five edits, exactly half. With 吧 at the end there are eleven units, and cutting the line to
    // 我们Kubernetes keeps only two of them, so nine edits exceed the limit of five.
    const struct {
        const char* sent;
        const char* reply;
        bool close;
    } cases[] = {
        {"the light llm gateway handles retries 6", "the LiteLLM gateway handles retries 6", true},
        {"部署到库伯内特斯集群上面去", "部署到Kubernetes集群上面去", true},
        {"我们用库伯耐蒂斯部署", "我们用Kubernetes部署", true}, // 5 of 10 changed
        {"我们用库伯耐蒂斯部署吧", "我们Kubernetes", false},    // 9 of 11
        {"好的，那就这样吧", "好的那就这样吧。", true},
        {"错错错", "错", true}, // 2 of 3: a short line may lose two
        {"错错错错错错", "对对对对错错", false},
        {"我们今天讨论一下网关的重试策略和超时", "今天天气很好我们一起去公园散步吧好吗", false},
        {"the light llm gateway handles retries 6", "I really enjoy eating apples every morning",
         false},
        {"Kubernetes", "kubernetes", true},
    };
    // The table keeps UTF-8 char pointers so that a failing row can stream its texts straight into
    // the message; fromUtf8 decodes them for the call.
    for (const auto& c : cases) {
        EXPECT_EQ(
            CorrectionRules::staysClose(QString::fromUtf8(c.sent), QString::fromUtf8(c.reply)),
            c.close)
            << c.sent << " -> " << c.reply;
    }
    // A line too long to compare keeps what was recognised.
    const QString huge(CorrectionRules::comparableUnits + 1, QChar(u'字'));
    // Each 字 is one unit, so the text is a single unit over the limit. Both sides are identical
    // and would need no edits, which means the false result can come only from the length.
    EXPECT_FALSE(CorrectionRules::staysClose(huge, huge));
    // The hyphen separates two words, the Chinese characters become one unit each, and a digit
    // stays attached to its letters, as in v2. Units are lower-cased, so a change of case costs no
    // edit.
    EXPECT_EQ(CorrectionRules::comparisonUnits(QStringLiteral("Light-LLM 网关，v2!")),
              (QStringList{QStringLiteral("light"), QStringLiteral("llm"), QStringLiteral("网"),
                           QStringLiteral("关"), QStringLiteral("v2")}));
}

TEST(NormalizedComparisonKey, KeepsLettersMarksAndDigitsOfEveryScript) {
    // Only the comma, the spaces, the exclamation mark and the Chinese full stop disappear;
    // letters are lower-cased, and digits stay in place between the scripts.
    EXPECT_EQ(CorrectionRules::normalizedComparisonKey(QStringLiteral("Hello, World 42! 你好。")),
              QStringLiteral("helloworld42你好"));
    // A combining accent is a mark and stays with its letter.
    EXPECT_EQ(CorrectionRules::normalizedComparisonKey(QStringLiteral("Cafe\u0301 ?")),
              QStringLiteral("cafe\u0301"));
}

// A line counts when one of its uncertain words or a Latin word of its text comes close to a term,
// or when the text contains an alias. Kubernetis is one substitution from Kubernetes and counts,
// while Kubexxxtes needs three and does not. The correctly spelled term gives false, since nothing
// in that line was misheard.
TEST(LineMentionsUserTerm, Table) {
    const QStringList kubernetes{QStringLiteral("Kubernetes")};
    struct Case {
        const char* name;
        QStringList terms;
        QString text;
        // Rows that expect a result from these words pair them with a text holding no Latin word,
        // so the text itself cannot be what matched.
        QStringList uncertain;
        bool mentions;
    };
    const Case cases[] = {
        {"the term spelled right is no mention",
         kubernetes,
         QStringLiteral("我们用 Kubernetes 部署"),
         {},
         false},
        {"an uncertain word with one letter missing",
         kubernetes,
         QStringLiteral("我们用它部署"),
         {QStringLiteral("Kubernets")},
         true},
        {"an uncertain word three edits away",
         kubernetes,
         QStringLiteral("我们用它部署"),
         {QStringLiteral("Kubexxxtes")},
         false},
        {"an uncertain word near an alias",
         {QStringLiteral("LiteLLM <= Light M")},
         QStringLiteral("网关"),
         {QStringLiteral("Lite M")},
         true},
        {"an alias in the text, any case",
         {QStringLiteral("LiteLLM <= Light M")},
         QStringLiteral("we use LIGHT m here"),
         {},
         true},
        {"a misheard word of the text",
         kubernetes,
         QStringLiteral("部署到Kubernetis集群"),
         {},
         true},
        {"a misheard word near one part of a two-word term",
         {QStringLiteral("Visual Studio")},
         QStringLiteral("打开 Studeo 看看"),
         {},
         true},
        {"words under four characters are not compared",
         {QStringLiteral("Rust")},
         QStringLiteral("用 Rst 写"),
         {},
         false},
        {"Chinese text makes no words",
         {QStringLiteral("库伯内特斯")},
         QStringLiteral("库伯内特思集群"),
         {},
         false},
        {"an empty list mentions nothing",
         {},
         QStringLiteral("Kubernetis"),
         {QStringLiteral("Kubernets")},
         false},
    };
    for (const Case& c : cases) {
        const TranscriptLine line{.text = c.text, .uncertainWords = c.uncertain};
        EXPECT_EQ(CorrectionRules::lineMentionsUserTerm(line, c.terms), c.mentions) << c.name;
    }
}

TEST(HasNearMissTerm, LengthAndDistanceBounds) {
    const QStringList forms{QStringLiteral("Kubernetes"), QStringLiteral("Visual Studio")};
    // Distance zero passes too, so this predicate alone does not tell a correct spelling from a
    // misheard one, whereas lineMentionsUserTerm has to return false for a line with the term
    // spelled right.
    EXPECT_TRUE(CorrectionRules::hasNearMissTerm(QStringLiteral("KUBERNETES"), forms));
    // Kubernet lacks the last two letters, which is the largest gap accepted for this form;
    // dropping one more, as in the next check, already fails.
    EXPECT_TRUE(CorrectionRules::hasNearMissTerm(QStringLiteral("Kubernet"), forms))
        << "two shorter";
    EXPECT_FALSE(CorrectionRules::hasNearMissTerm(QStringLiteral("Kuberne"), forms))
        << "three shorter";
    // Against the whole form Visual Studio the word would be far too short. It passes because each
    // part is compared as well, and visul is one letter short of visual.
    EXPECT_TRUE(CorrectionRules::hasNearMissTerm(QStringLiteral("visul"), forms))
        << "a part of the form";
    EXPECT_FALSE(CorrectionRules::hasNearMissTerm(QStringLiteral("vis"), forms))
        << "under four characters";
}

// Adds nothing to the fixture; it only gives these tests their own suite name.
class GlossaryTest : public IntakeFixture {};

TEST_F(GlossaryTest, TermListFirstThenCardsNewestFirstThenHotwordsWithoutRepeats) {
    // The blank entry is dropped and vLLM loses its outer spaces, so two entries remain. An entry
    // keeps its aliases in the glossary.
    state.domain()->assignUserTerms({QStringLiteral("Kubernetes <= cooper netties"),
                                     QStringLiteral("  "), QStringLiteral(" vLLM ")},
                                    AppStateTestAccess::key());
    // Cards are appended oldest first, so MoE comes out before RAG. The kubernetes card is dropped
    // because repeats are judged without case and by the term alone, not by the whole entry with
    // its aliases.
    state.session()->terms().append({TermCard{.term = QStringLiteral("RAG")},
                          TermCard{.term = QStringLiteral("kubernetes")},
                          TermCard{.term = QStringLiteral("MoE")}});
    // Only LoRA is new here: rag repeats a card, and VLLM repeats a term from the list.
    state.explanation()->assignHotwords(
        {QStringLiteral("LoRA"), QStringLiteral("rag"), QStringLiteral("VLLM")},
        AppStateTestAccess::key());
    EXPECT_EQ(state.correction()->glossary(120),
              (QStringList{QStringLiteral("Kubernetes <= cooper netties"), QStringLiteral("vLLM"),
                           QStringLiteral("MoE"), QStringLiteral("RAG"), QStringLiteral("LoRA")}));
    // The limit counts entries and cuts from the end, so the user's terms outlast cards and
    // hotwords.
    EXPECT_EQ(
        state.correction()->glossary(2),
        (QStringList{QStringLiteral("Kubernetes <= cooper netties"), QStringLiteral("vLLM")}));
}

TEST_F(GlossaryTest, AFullTermListLeavesNoRoomForCardsOrHotwords) {
    QStringList lines;
    for (int i = 0; i < 150; ++i) {
        lines.append(QStringLiteral("Term%1").arg(i));
    }
    state.domain()->assignUserTerms(lines, AppStateTestAccess::key());
    state.session()->terms().append({TermCard{.term = QStringLiteral("RAG")}});
    state.explanation()->assignHotwords({QStringLiteral("LoRA")}, AppStateTestAccess::key());
    // With 150 terms and room for 120, Term0 to Term119 remain in their order. The card and the
    // hotword are left out entirely; no places are reserved for them.
    EXPECT_EQ(state.correction()->glossary(120), lines.mid(0, 120));
}

} // namespace
