// The compiled corrector against the plain reading of the corrections (one
// regular expression per alias, longest first, each over the text the
// earlier ones left): the same text out for every list and text.
#include "data/UserTerms.h"
#include "support/QtPrinters.h"
#include "support/RegexCorrections.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString corrected(const QString& text, const QStringList& lines) {
    return UserTerms::Corrector(UserTerms::entries(lines)).apply(text);
}

TEST(UserTermsCorrector, AppliesAliasesOneAfterTheOtherNotInOnePass) {
    struct Case {
        const char* name;
        QStringList lines;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // A single left-to-right pass would take "ab" at 0 first.
        {"longest first, not leftmost", {u("X <= 乙丙丁"), u("Y <= 甲乙")}, "甲乙丙丁", "甲X"},
        // The canonical a longer alias put in holds a shorter alias.
        // ... and the guards then look at the canonical's letters.
        {"a canonical feeds later aliases",
         {u("C++ <= see plus plus"), u("加 <= +")},
         "see plus plus",
         "C+加"},
        {"aliases across the seam of a canonical",
         {u("甲乙 <= 丙丁戊"), u("Q <= 乙己")},
         "丙丁戊己",
         "甲Q"},
        // Two entries with one alias (in other case): the first takes all.
        {"equal aliases, first entry wins",
         {u("Alpha <= foo bar"), u("Beta <= FOO BAR")},
         "Foo Bar",
         "Alpha"},
        {"ASCII guard, not for other scripts",
         {u("K8s <= kates")},
         "kates,kates1 用kates做",
         "K8s,kates1 用K8s做"},
        {"underscore is no letter", {u("RAG <= rack")}, "_rack_ xrack", "_RAG_ xrack"},
        {"Kelvin sign is no ASCII letter", {u("kit <= it")}, "\u212Ait KIT", "\u212Akit KIT"},
        {"caseless Kelvin sign inside an alias", {u("K8s <= kube")}, "\u212AUBE", "K8s"},
        {"astral letters fold", {u("Q <= 𐐨𐐩")}, "x𐐀𐐁y", "xQy"},
        // Three characters in five units go after four in four.
        {"graphemes, not units, order aliases",
         {u("短 <= 模e\u0301e\u0301"), u("长 <= 模型大模")},
         "模型大模e\u0301e\u0301",
         "长e\u0301e\u0301"},
        {"literal dollar and backslash", {u("$0\\1 <= cost")}, "cost", "$0\\1"},
        {"text that is not UTF-16 stays", {u("X <= ab")}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.text ? u(c.text) : u("ab ") + QChar(0xD800) + u(" ab");
        const QString want = c.expected ? u(c.expected) : text;
        EXPECT_EQ(corrected(text, c.lines), want);
        EXPECT_EQ(regexCorrections(text, c.lines), want) << "the reference reads it so too";
    }
}

// Texts and lists from pieces that make the hard cases likely: shared
// prefixes, case pairs in several scripts, guards, astral characters,
// combining marks, and canonicals that hold aliases.
class RandomLists {
public:
    explicit RandomLists(quint32 seed) : random_(seed) {}

    QString piece() {
        static const QStringList pieces{
            u("a"),  u("b"),  u("ab"), u("B"), u("1"), u("_"), u(" "), u("-"), u("."),
            u("模"), u("型"), u("大"), u("ß"), u("ẞ"), u("σ"), u("ς"), u("Σ"), u("\u212A"),
            u("k"),  u("ſ"),  u("s"),  u("İ"), u("i"), u("𐐀"), u("𐐨"), u("😀"), u("e\u0301"),
            u("é"),  u("$"),  u("\\"), u("("), u("Ǆ"), u("ǅ"), u("ǆ"),
        };
        return pieces.at(random_.bounded(pieces.size()));
    }

    QString word(int maxPieces) {
        QString text;
        const int count = 1 + int(random_.bounded(maxPieces));
        for (int i = 0; i < count; ++i) {
            text += piece();
        }
        return text;
    }

    QStringList lines(int entries) {
        QStringList lines;
        for (int i = 0; i < entries; ++i) {
            QStringList aliases;
            const int count = 1 + int(random_.bounded(3));
            for (int a = 0; a < count; ++a) {
                aliases.append(word(4));
            }
            lines.append(word(3) + u(" <= ") + aliases.join(u(", ")));
        }
        return lines;
    }

    // Pieces mixed with the list's own aliases and canonicals.
    QString text(const QList<UserTerms::Entry>& entries) {
        QString text;
        const int parts = 1 + int(random_.bounded(12));
        for (int i = 0; i < parts; ++i) {
            const quint32 pick = random_.bounded(4);
            if (pick == 0 && !entries.isEmpty()) {
                const UserTerms::Entry& entry = entries.at(random_.bounded(entries.size()));
                text += random_.bounded(3) == 0 || entry.aliases.isEmpty()
                            ? entry.canonical
                            : entry.aliases.at(random_.bounded(entry.aliases.size()));
            } else {
                text += piece();
            }
        }
        return random_.bounded(2) ? text : text.toUpper();
    }

private:
    QRandomGenerator random_;
};

TEST(UserTermsCorrector, AgreesWithTheRegularExpressionsOnRandomListsAndTexts) {
    RandomLists random(29);
    int changed = 0;
    for (int round = 0; round < 150; ++round) {
        const QStringList lines = random.lines(1 + round % 12);
        const QList<UserTerms::Entry> entries = UserTerms::entries(lines);
        // One corrector serves every text of its list.
        const UserTerms::Corrector corrector(entries);
        for (int i = 0; i < 20; ++i) {
            const QString text = random.text(entries);
            changed += corrector.apply(text) != text;
            ASSERT_EQ(corrector.apply(text), regexCorrections(text, lines))
                << "text: " << text.toStdString()
                << "\nlist: " << lines.join(u(" | ")).toStdString();
        }
    }
    EXPECT_GT(changed, 1000) << "the texts hardly ever hold an alias";
}

// The fuzz target's seed and failure inputs: a term file, then after a NUL
// the sentence to correct. Every line of the file is tried as a sentence too.
TEST(UserTermsCorrector, AgreesWithTheRegularExpressionsOnTheFuzzInputs) {
    int inputs = 0;
    for (const char* folder : {"corpus", "crashes"}) {
        const QDir dir(
            QStringLiteral(QUILLMERE_SOURCE_DIR "/fuzz/%1/terms").arg(QLatin1String(folder)));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QByteArray bytes = file.readAll();
            const qsizetype cut = bytes.indexOf('\0');
            const QString fileText = QString::fromUtf8(cut < 0 ? bytes : bytes.first(cut));
            const QStringList lines = UserTerms::normalizedLines(fileText);
            QStringList sentences = fileText.split(QLatin1Char('\n'));
            if (cut >= 0) {
                sentences.append(QString::fromUtf8(bytes.sliced(cut + 1)));
            }
            const UserTerms::Corrector corrector(UserTerms::entries(lines));
            for (const QString& sentence : sentences) {
                EXPECT_EQ(corrector.apply(sentence), regexCorrections(sentence, lines))
                    << name.toStdString() << ": " << sentence.toStdString();
            }
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0) << "the fuzz inputs were not found";
}

} // namespace
