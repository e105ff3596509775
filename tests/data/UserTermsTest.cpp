#include "data/UserTerms.h"
#include "data/DataFolder.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using UserTerms::Entry;

namespace UserTerms {
void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.canonical.toStdString() << " <= ";
    ::PrintTo(e.aliases, os);
}
} // namespace UserTerms

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* item : items) {
        out.append(u(item));
    }
    return out;
}

QByteArray readTermsFile() {
    QFile f(UserTerms::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray header =
    "# 自定义术语与同音纠错词库：一行一条，# 开头是注释。\n"
    "# 标准写法示例：LiteLLM\n"
    "# 同音/误识映射示例：LiteLLM <= Light M, Night LM   （也支持写作 Light M -> LiteLLM）\n";

} // namespace

TEST(UserTermsParse, FollowsOperatorPrecedenceAndTheAliasSeparators) {
    struct Case {
        const char* line;
        std::optional<Entry> expected;
    };
    auto entry = [](const char* canonical, std::initializer_list<const char*> aliases) {
        return std::optional<Entry>(Entry{u(canonical), list(aliases)});
    };
    const Case cases[] = {
        {"LiteLLM <= Light M, Night LM", entry("LiteLLM", {"Light M", "Night LM"})},
        {"Light M -> LiteLLM", entry("LiteLLM", {"Light M"})},
        {"Light M => LiteLLM", entry("LiteLLM", {"Light M"})},
        {"Light M → LiteLLM", entry("LiteLLM", {"Light M"})},
        {"LiteLLM <- Light M", entry("LiteLLM", {"Light M"})},
        {"LiteLLM ← Light M", entry("LiteLLM", {"Light M"})},
        {"LiteLLM = Light M", entry("LiteLLM", {"Light M"})},
        // Every alias separator; blanks, the canonical and repeats dropped.
        {"K8s <= a，b、c;d；e|f/g, ,k8S, A", entry("K8s", {"a", "b", "c", "d", "e", "f", "g"})},
        {"T <=\ta\tb", entry("T", {"a\tb"})}, // a tab separates plain terms, not aliases
        // Bullets, and a hyphen that belongs to the term.
        {"- Kafka", entry("Kafka", {})},
        {"* Kafka", entry("Kafka", {})},
        {"•  Kafka", entry("Kafka", {})},
        {"-Kafka", entry("-Kafka", {})},
        {"- ", entry("-", {})}, // trimmed first, so no bullet is left
        // "=" forms that stay plain terms.
        {"a==b", entry("a==b", {})},
        {"a =  ", entry("a =", {})},
        {" = b", entry("= b", {})},
        // Empty sides.
        {"LiteLLM <=", entry("LiteLLM", {})},
        {"<= Light M", std::nullopt},
        {"Light M ->", std::nullopt},
        // The first operator of the order wins, wherever it stands.
        {"x -> y <= z", entry("x -> y", {"z"})},
        {"a => b = c", entry("b = c", {"a"})},
        {"  ", std::nullopt},
        {"# comment <= x", std::nullopt},
        {"shadcn/ui", entry("shadcn/ui", {})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UserTerms::parseLine(u(c.line)), c.expected) << c.line;
    }
}

TEST(UserTermsMerge, KeepsTheFirstCanonicalAndAppendsNewAliases) {
    const auto merged = UserTerms::entries(
        list({"LiteLLM <= Light M", "# note", "Kafka", "litellm <= light m, Night LM, LITELLM",
              "kafka -> Kafka", "KAFKA <= Caf Ka"}));
    ASSERT_EQ(merged.size(), 2);
    EXPECT_EQ(merged[0], (Entry{u("LiteLLM"), list({"Light M", "Night LM"})}));
    EXPECT_EQ(merged[1], (Entry{u("Kafka"), list({"Caf Ka"})}));
    EXPECT_EQ(merged[0].id(), u("litellm"));

    EXPECT_EQ(UserTerms::serializedLines(merged),
              list({"LiteLLM <= Light M, Night LM", "Kafka <= Caf Ka"}));
    EXPECT_EQ(UserTerms::hintLabel(merged[0]), u("LiteLLM（常见误识/同音：Light M / Night LM）"));
    EXPECT_EQ(UserTerms::hintLabel(Entry{u("Kafka")}), u("Kafka"));

    EXPECT_TRUE(UserTerms::containsTerm(u("litellm"), list({"LiteLLM <= Light M"})));
    EXPECT_TRUE(UserTerms::containsTerm(u(" LITELLM <= other"), list({"LiteLLM"})));
    EXPECT_FALSE(UserTerms::containsTerm(u("Light M"), list({"LiteLLM <= Light M"})));
    EXPECT_FALSE(UserTerms::containsTerm(u("   "), list({"LiteLLM"})));
}

TEST(UserTermsNormalize, SplitsPlainTermsAndRewritesMappings) {
    const QString text = u("# 注释\r\n"
                           "Kafka, Redis；Helm\tetcd、gRPC\n"
                           "\n"
                           "  A/B ,#skip, C|D\r"
                           "- Light M -> LiteLLM\n"
                           "litellm <= Night LM\n"
                           "<= nothing\n"
                           "redis\u2028Etcd\n");
    EXPECT_EQ(UserTerms::normalizedLines(text),
              list({"Kafka", "Redis", "Helm", "etcd", "gRPC", "A/B", "C|D",
                    "LiteLLM <= Light M, Night LM"}));
    EXPECT_TRUE(UserTerms::normalizedLines(QString::fromUtf8(header)).isEmpty());
}

TEST(UserTermsCorrections, ReplacesAliasesLongestFirstAndLiterally) {
    struct Case {
        const char* text;
        std::initializer_list<const char*> lines;
        const char* expected;
    };
    const Case cases[] = {
        {"we use light m here", {"LiteLLM <= Light M"}, "we use LiteLLM here"},
        {"LIGHT M.", {"LiteLLM <= Light M"}, "LiteLLM."},
        // ASCII guard: letters and digits block, an underscore does not.
        {"xlight m light mx light m2 _light m_",
         {"LiteLLM <= Light M"},
         "xlight m light mx light m2 _LiteLLM_"},
        // A Chinese neighbour on either side is a boundary.
        {"用light m部署", {"LiteLLM <= Light M"}, "用LiteLLM部署"},
        // Non-ASCII aliases also match inside longer words, ignoring case.
        {"薇拉鲁宾架构和超薇拉鲁宾", {"Vera Rubin <= 薇拉鲁宾"}, "Vera Rubin架构和超Vera Rubin"},
        {"ÄRGERLICH und ärgerlich", {"Wut <= ärgerlich"}, "Wut und Wut"},
        // The longer alias goes first; the short one still fixes the rest.
        {"night lm and lm", {"Limit <= LM", "LiteLLM <= Night LM"}, "LiteLLM and Limit"},
        // A canonical inserted by one pair feeds the next.
        {"ab", {"甲乙 <= ab", "丙 <= 甲"}, "丙乙"},
        // "$" and "\" are inserted as written.
        {"price x and y", {"$1 <= x", "\\1\\\\ <= y"}, "price $1 and \\1\\\\"},
        // Metacharacters in an alias are literal.
        {"a.b axb (c+)", {"Q <= a.b", "R <= (c+)"}, "Q axb R"},
        {"unchanged", {}, "unchanged"},
    };
    for (const Case& c : cases) {
        QStringList lines;
        for (const char* line : c.lines) {
            lines.append(u(line));
        }
        EXPECT_EQ(UserTerms::applyCorrections(u(c.text), lines), u(c.expected)) << c.text;
    }
    // The Kelvin sign is not an ASCII letter, so it does not block the guard.
    EXPECT_EQ(UserTerms::applyCorrections(u("\u212Alight m"), list({"LiteLLM <= Light M"})),
              u("\u212ALiteLLM"));
}

class UserTermsFileTest : public ::testing::Test {
protected:
    void SetUp() override { QDir(DataFolder::path()).removeRecursively(); }
    void TearDown() override { QDir(DataFolder::path()).removeRecursively(); }
};

TEST_F(UserTermsFileTest, EnsureWritesTheHeaderAndSaveMergesAndRewrites) {
    EXPECT_TRUE(UserTerms::load().isEmpty());
    UserTerms::ensureFile(); // creates the data folder too
    EXPECT_EQ(readTermsFile(), header);
    EXPECT_TRUE(UserTerms::load().isEmpty());

    UserTerms::save(list({"Kafka", "- kafka <= Caf Ka", "<= dropped", "Light M -> LiteLLM"}));
    EXPECT_EQ(readTermsFile(), header + "Kafka <= Caf Ka\nLiteLLM <= Light M\n");
    EXPECT_EQ(UserTerms::load(), list({"Kafka <= Caf Ka", "LiteLLM <= Light M"}));

    // An existing file is left alone.
    UserTerms::ensureFile();
    EXPECT_EQ(UserTerms::load().size(), 2);

    UserTerms::save({});
    EXPECT_EQ(readTermsFile(), header);
}

TEST_F(UserTermsFileTest, ContentThatIsNotUtf8LoadsAsEmpty) {
    ASSERT_TRUE(DataFolder::ensureExists());
    QFile f(UserTerms::filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Kafka\n\xff\xfe broken\n");
    f.close();
    EXPECT_TRUE(UserTerms::load().isEmpty());
}

TEST_F(UserTermsFileTest, WhatLoadsIsSavedSoThatItLoadsTheSame) {
    struct Case {
        const char* text;    // as the user wrote it
        const char* written; // how a save writes it
    };
    const Case cases[] = {
        {"LiteLLM <= Light M, Night LM", "LiteLLM <= Light M, Night LM"},
        {"Light M -> LiteLLM", "LiteLLM <= Light M"},
        {"LiteLLM = Light M; Night LM", "LiteLLM <= Light M, Night LM"},
        {"Kafka", "Kafka"},
        {"shadcn/ui", "shadcn/ui"},
        // Terms that begin like a comment or a bullet keep a bullet in front.
        {"- #foo", "- #foo"},
        {"- - x", "- - x"},
        {"* * y", "- * y"},
        {"• • z", "- • z"},
        {"- #tag <= t", "- #tag <= t"},
        {"•<= z", "- • <= z"},
        // Terms that alone would read as a mapping or as several terms keep
        // an empty alias list.
        {"GPT, LLM <=", "GPT, LLM <="},
        {"甲、乙 <=", "甲、乙 <="},
        {"a\tb <=", "a\tb <="},
        {"a=b <=", "a=b <="},
        {"x -> y <=", "x -> y <="},
        {"x → y <=", "x → y <="},
        // Plain terms with "=" that already read back alone stay as they are.
        {"a==b", "a==b"},
        {"a =", "a ="},
        {"= b", "= b"},
        // Operators inside a canonical or an alias.
        {"x -> y <= z", "x -> y <= z"},
        {"a => b -> c", "c <= a => b"},
        {"Foo <= a <= b, c", "Foo <= a <= b, c"},
        {"- #x -> bar", "bar <= #x"},
        {"< <= lt", "< <= lt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(DataFolder::ensureExists());
        QFile file(UserTerms::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(header + c.text + "\n");
        file.close();

        const QStringList loaded = UserTerms::load();
        EXPECT_EQ(loaded, QStringList{u(c.written)});
        UserTerms::save(loaded);
        EXPECT_EQ(readTermsFile(), header + c.written + "\n");
        EXPECT_EQ(UserTerms::load(), loaded);
        EXPECT_EQ(UserTerms::entries(UserTerms::load()), UserTerms::entries(loaded));
    }
}

TEST_F(UserTermsFileTest, AHugeLineOfAliasesLoadsWhole) {
    // About 10 MB on one line, and the same term spread over many lines: both
    // load in one pass over the aliases, as the list is reloaded every 10 s.
    constexpr int aliasCount = 800000;
    QByteArray line = "Term <= ";
    QByteArray spread;
    for (int i = 0; i < aliasCount; ++i) {
        const QByteArray alias = "alias-" + QByteArray::number(i);
        line += alias + ", ";
        if (i < 20000) {
            spread += "term <= " + alias + ", ALIAS-" + QByteArray::number(i) + "\n";
        }
    }
    ASSERT_GT(line.size(), 10'000'000);
    ASSERT_TRUE(DataFolder::ensureExists());
    QFile file(UserTerms::filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + line + "\n" + spread);
    file.close();

    const auto merged = UserTerms::entries(UserTerms::load());
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0].canonical, u("Term"));
    ASSERT_EQ(merged[0].aliases.size(), aliasCount);
    EXPECT_EQ(merged[0].aliases.front(), u("alias-0"));
    EXPECT_EQ(merged[0].aliases.back(), QStringLiteral("alias-%1").arg(aliasCount - 1));
}
