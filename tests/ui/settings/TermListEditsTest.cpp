/*
 * Exercises the list edits behind the term settings: committing typed input, filtering, finding
 * and dropping entries, merging two edited copies and exporting text. A draft is a plain string
 * list with one entry per line, written "term <= alias, alias", and results are compared as whole
 * lists, so order and spelling count as much as content. Commit and merge run as parameterized
 * tables. The other tests parse lines with UserTerms::entries and, where entries come back,
 * compare their canonicals or turn them into lines again with serializedLines.
 */
#include "support/QtPrinters.h"
#include "ui/settings/TermListEdits.h"

#include <gtest/gtest.h>

namespace {

using TermListEdits::commitTermInput;

// Each literal is read as UTF-16 up to its terminating null, so Chinese terms can be written
// inline.
QStringList L(std::initializer_list<const char16_t*> lines) {
    QStringList list;
    for (const char16_t* line : lines) {
        list.append(QString::fromUtf16(line));
    }
    return list;
}

struct CommitCase {
    // Becomes the last part of the test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    QStringList draft;
    QString term;
    QString alias;
    std::optional<QStringList> terms; // none: the draft stays
    bool cleared;
};

class CommitInput : public testing::TestWithParam<CommitCase> {};

TEST_P(CommitInput, ChangesTheDraftAndTheInputs) {
    const CommitCase& c = GetParam();
    const TermListEdits::InputCommit commit = commitTermInput(c.draft, c.term, c.alias);
    // Comparing optionals keeps "no change" apart from "a list equal to the draft": typing
    // KUBERNETES returns the existing list and clears the inputs, while a blank term returns no
    // list and leaves the alias standing.
    EXPECT_EQ(commit.terms, c.terms);
    EXPECT_EQ(commit.clearInputs, c.cleared);
}

// One bare term and one with two aliases, so a case shows both the edited entry and what happens
// to its neighbour.
const QStringList existing = L({u"Kubernetes", u"LiteLLM <= Light M, Night LM"});

// The input itself picks the mode. An alias makes the whole text one term, so "A, B" with "ab"
// becomes the single line "A, B <= ab"; without an alias the text is split, and the six separators
// of the split case yield seven terms. An inner line break or a "<=" in the term field forces list
// mode even when an alias is given, and that alias is then dropped.
INSTANTIATE_TEST_SUITE_P(
    BothModes, CommitInput,
    testing::Values(
        CommitCase{"EmptyTermKeepsTheAlias", existing, QStringLiteral("  \n"), QStringLiteral("lite"), std::nullopt,
                   false},
        CommitCase{"ListModeAppendsANewTerm", existing, QStringLiteral(" vLLM "), QString(),
                   L({u"Kubernetes", u"LiteLLM <= Light M, Night LM", u"vLLM"}), true},
        CommitCase{"ListModeKeepsAnExistingSpelling", existing, QStringLiteral("KUBERNETES"), QString(), existing,
                   true},
        CommitCase{"ListModeSplitsAtEverySeparator", {}, QStringLiteral("A, B，C、D;E；F\tG"), QString(),
                   L({u"A", u"B", u"C", u"D", u"E", u"F", u"G"}), true},
        CommitCase{"MappingModeTakesTheWholeTextAsOneTerm", {}, QStringLiteral("A, B"), QStringLiteral("ab"),
                   L({u"A, B <= ab"}), true},
        CommitCase{"MappingModeReplacesInPlaceWithTheNewSpellingAndOnlyTheNewAliases", existing,
                   QStringLiteral("litellm"), QStringLiteral("lite l m"),
                   L({u"Kubernetes", u"litellm <= lite l m"}), true},
        CommitCase{"MappingModeAppendsAnUnknownTerm", existing, QStringLiteral("vLLM"),
                   QStringLiteral("v l l m，微 LLM"),
                   L({u"Kubernetes", u"LiteLLM <= Light M, Night LM", u"vLLM <= v l l m, 微 LLM"}), true},
        CommitCase{"AnAliasEqualToTheTermIsDropped", {}, QStringLiteral("Qwen"), QStringLiteral("QWEN, 千问"),
                   L({u"Qwen <= 千问"}), true},
        CommitCase{"AnInnerLineBreakMakesListModeAndDropsTheAlias", {}, QStringLiteral("A\nB <= bb"),
                   QStringLiteral("ignored"), L({u"A", u"B <= bb"}), true},
        CommitCase{"AMappingOperatorMakesListMode", {}, QStringLiteral("GPT <= 鸡皮提"), QStringLiteral("ignored"),
                   L({u"GPT <= 鸡皮提"}), true},
        CommitCase{"ACommentWithoutAliasKeepsBothInputs", existing, QStringLiteral("# note"), QString(),
                   std::nullopt, false},
        CommitCase{"ACommentWithAnAliasClearsBothInputs", existing, QStringLiteral("# note"), QStringLiteral("x"),
                   std::nullopt, true}),
    [](const testing::TestParamInfo<CommitCase>& info) { return std::string(info.param.name); });

TEST(FilterTermEntries, MatchesCanonicalsAndAliasesIgnoringCaseOnly) {
    const QList<UserTerms::Entry> entries =
        UserTerms::entries(L({u"LiteLLM", u"ChatGPT <= 拆特 GPT", u"Kubernetes"}));
    // Reducing the hits to their canonicals lets one comparison check which entries matched, in
    // what order, and that none came twice.
    const auto canonicals = [&](const QString& query) {
        QStringList found;
        for (const UserTerms::Entry& e : TermListEdits::filterTermEntries(entries, query)) {
            found.append(e.canonical);
        }
        return found;
    };
    EXPECT_EQ(canonicals(QStringLiteral("llm")), L({u"LiteLLM"}));
    // This text occurs only in the alias, yet the result is the entry's canonical.
    EXPECT_EQ(canonicals(QStringLiteral("拆特")), L({u"ChatGPT"}));
    EXPECT_EQ(canonicals(QStringLiteral("gpt")), L({u"ChatGPT"}));
    // An empty query filters nothing and keeps the order of the entries.
    EXPECT_EQ(canonicals(QString()), L({u"LiteLLM", u"ChatGPT", u"Kubernetes"}));
    // Full-width letters are other characters.
    EXPECT_TRUE(canonicals(QStringLiteral("ｇｐｔ")).isEmpty());
}

TEST(EntryFunctions, FindAndDropEntriesByTheirCanonicalIgnoringCase) {
    const QList<UserTerms::Entry> entries = UserTerms::entries(L({u"A <= a1", u"B <= A", u"C"}));
    EXPECT_EQ(TermListEdits::indexOfTermEntry(entries, QStringLiteral("b")), 1);
    // "a1" is an alias of the first entry; lookup goes by canonical alone, so there is no index to
    // return.
    EXPECT_EQ(TermListEdits::indexOfTermEntry(entries, QStringLiteral("a1")), std::nullopt);
    // An entry naming the removed term only as an alias stays.
    EXPECT_EQ(UserTerms::serializedLines(TermListEdits::removeTermEntry(entries, QStringLiteral("a"))),
              L({u"B <= A", u"C"}));
    // The names come in another case and another order than the entries, and neither matters.
    EXPECT_EQ(UserTerms::serializedLines(TermListEdits::excludeTermEntries(entries, {QStringLiteral("c"), QStringLiteral("b")})),
              L({u"A <= a1"}));
}

struct MergeCase {
    const char* name;
    QStringList base;
    QStringList mine;
    QStringList theirs;
    QStringList merged;
};

class MergeConcurrentEdits : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeConcurrentEdits, KeepsTheChangesOfBothSides) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(TermListEdits::mergeConcurrentEdits(c.base, c.mine, c.theirs), c.merged);
}

// The common ancestor of both sides. Without it, an entry present on one side only could be an
// addition or the other side's removal.
const QStringList base = L({u"A", u"B <= bb", u"C"});

INSTANTIATE_TEST_SUITE_P(
    PerEntry, MergeConcurrentEdits,
    testing::Values(
        MergeCase{"AdditionsOnBothSides", base, L({u"A", u"B <= bb", u"C", u"Mine"}),
                  L({u"A", u"B <= bb", u"C", u"Theirs"}), L({u"A", u"B <= bb", u"C", u"Mine", u"Theirs"})},
        MergeCase{"ARemovalOnOneSideStands", base, L({u"B <= bb", u"C"}), L({u"A", u"B <= bb"}), L({u"B <= bb"})},
        MergeCase{"MyEditOfWhatTheyRemovedIsKept", base, L({u"A", u"B <= bb, bee", u"C"}), L({u"A", u"C"}),
                  L({u"A", u"B <= bb, bee", u"C"})},
        MergeCase{"TheirEditOfWhatIRemovedIsKept", base, L({u"A", u"C"}), L({u"A", u"B <= bb, bi", u"C"}),
                  L({u"A", u"C", u"B <= bb, bi"})},
        MergeCase{"AnEntryEditedOnBothSidesTakesMySpellingAndAllAliases", base, L({u"A", u"b <= b2", u"C"}),
                  L({u"A", u"B <= bb, b3", u"C"}), L({u"A", u"b <= b2, bb, b3", u"C"})},
        MergeCase{"TheirEditOfAnEntryILeftAloneWins", base, L({u"A", u"B <= bb", u"C", u"D"}),
                  L({u"A", u"B <= bb, bee", u"C"}), L({u"A", u"B <= bb, bee", u"C", u"D"})},
        MergeCase{"TheSameTermAddedOnBothSidesIsOneEntry", {}, L({u"vLLM <= v l l m"}), L({u"VLLM <= 微 LLM"}),
                  L({u"vLLM <= v l l m, 微 LLM"})}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(ExportText, WritesTwoCommentLinesAndOneLinePerMergedEntry) {
    // Four draft lines give two entries: the draft's own comment is left out, and "kubernetes"
    // folds into the earlier "Kubernetes", whose spelling stays.
    EXPECT_EQ(TermListEdits::exportText(L({u"Kubernetes", u"# a comment", u"LiteLLM <= lite LLM", u"kubernetes"})),
              QStringLiteral("# Quillmere 自定义专业术语与同音纠错词库\n"
                             "# 一行一条；支持「标准词 <= 误识词1, 误识词2」语法\n"
                             "Kubernetes\n"
                             "LiteLLM <= lite LLM\n"));
    // What is exported reads back as the same entries.
    const QStringList draft = L({u"Kubernetes", u"LiteLLM <= lite LLM, Light M"});
    // The two heading lines start with "#" and so vanish on reading. The draft is already in
    // normal form, which is why it can be compared exactly.
    EXPECT_EQ(UserTerms::normalizedLines(TermListEdits::exportText(draft)), draft);
}

} // namespace
