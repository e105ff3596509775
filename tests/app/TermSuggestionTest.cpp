/*
 * Checks which pair of wrong and corrected term is derived from a line's text before and after an
 * edit, given the user's list, and when nothing is offered. A table of edits covers the kinds of
 * change, and a second test builds runs of chosen lengths to pin the limits on both sides of the
 * pair. The derivation is called directly on strings, without application state or an event loop,
 * so the rows do not depend on each other or on their order.
 */
#include "app/TermSuggestion.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// The texts are UTF-8 and are decoded before use. corrected is read only when wrong is set, and
// meaning is what identifies a row in a failure message.
struct Case {
    const char* before;
    const char* after;
    QStringList userTerms;
    const char* wrong; // nullptr: no suggestion
    const char* corrected;
    const char* meaning;
};

TEST(TermSuggestion, DerivedFromTheEdit) {
    // The lists differ in what they already cover. For the same edit from 酷伯内蒂斯 to Kubernetes,
    // mapped silences the suggestion while plain does not: the term alone is not enough, the alias
    // must be listed too. A change of case has no alias to add, so namedReact silences it with the
    // bare term.
    const QStringList mapped{QStringLiteral("Kubernetes <= 酷伯内蒂斯")};
    const QStringList plain{QStringLiteral("Kubernetes")};
    const QStringList namedReact{QStringLiteral("React")};
    const std::vector<Case> cases = {
        {"今天讲一下酷伯内蒂斯的部署", "今天讲一下Kubernetes的部署", {}, "酷伯内蒂斯", "Kubernetes",
         "a homophone replaced by the product name"},
        {"we deploy on kubernets today", "we deploy on kubernetes today", {}, "kubernets", "kubernetes",
         "one inserted letter widens to the whole word"},
        {"use react hooks", "use React hooks", {}, "react", "React", "a change of case only"},
        {"use react hooks", "use React hooks", namedReact, nullptr, nullptr,
         "a change of case to a term listed exactly so"},
        {"今天讲一下酷伯内蒂斯的部署", "今天讲一下Kubernetes的部署", mapped, nullptr, nullptr,
         "the list already maps it"},
        {"今天讲一下酷伯内蒂斯的部署", "今天讲一下Kubernetes的部署", plain, "酷伯内蒂斯", "Kubernetes",
         "a listed term without that alias"},
        {"今天讲一下酷伯内蒂斯的部署", "今天讲一下kubernetes的部署", {QStringLiteral("KUBERNETES <= 酷伯内蒂斯")}, nullptr,
         nullptr, "aliases compare ignoring case, canonicals too"},
        {"我们去北京", "我们去南京", {}, nullptr, nullptr, "one character for another"},
        {"我们去北京", "我们去了北京", {}, nullptr, nullptr, "a pure insertion"},
        {"我们去了北京", "我们去北京", {}, nullptr, nullptr, "a pure deletion"},
        {"the supercalifragilisticexpialidocious word", "the supercalifragilisticexpialidociously word", {},
         nullptr, nullptr, "widening made the span too long"},
        {"用 node.js 写", "用 nodejs 写", {}, nullptr, nullptr, "a full stop in the changed span"},
        {"见第35页", "见第36页", {}, nullptr, nullptr, "numbers are not terms"},
        {"大约两百人", "大约三千人", {}, nullptr, nullptr, "Chinese numerals are not terms"},
        {"版本 3.5 发布", "版本 3.6 发布", {}, nullptr, nullptr, "a version number"},
        {"他说，好的", "他说：好的", {}, nullptr, nullptr, "punctuation only"},
        {"  用 GPT 写  ", "用 GPT 写\n", {}, nullptr, nullptr, "white space at the ends only"},
        {"调用 Cloud Flair 接口", "调用 Cloudflare 接口", {}, "Cloud Flair", "Cloudflare",
         "two words become one"},
        {"e\u0301clair 和 A", "\u00e9clair 和 B", {}, nullptr, nullptr,
         "canonically equal characters are equal; the change is one letter"},
    };
    for (const Case& c : cases) {
        const auto suggestion = TermSuggestion::derive(QString::fromUtf8(c.before),
                                                       QString::fromUtf8(c.after), c.userTerms);
        if (!c.wrong) {
            // The message is evaluated only when the expectation fails, which is when there is a
            // suggestion to dereference.
            EXPECT_FALSE(suggestion.has_value())
                << c.meaning << ": got " << suggestion->wrongTerm.toStdString() << " → "
                << suggestion->correctedTerm.toStdString();
            continue;
        }
        // Guards the dereferences below. Unlike the EXPECTs it ends the whole test, so the rows
        // after a missing suggestion are not tried.
        ASSERT_TRUE(suggestion.has_value()) << c.meaning;
        EXPECT_EQ(suggestion->wrongTerm, QString::fromUtf8(c.wrong)) << c.meaning;
        EXPECT_EQ(suggestion->correctedTerm, QString::fromUtf8(c.corrected)) << c.meaning;
    }
}

TEST(TermSuggestion, LengthLimitsCountUserPerceivedCharacters) {
    // Two characters are enough and 24 still pass; one and 25 fail.
    const auto make = [](int n, QChar c) { return QString(n, c); };
    struct Length {
        int wrong;
        int corrected;
        bool offered;
    };
    // Each refused pair breaks one limit on one side and keeps the other side at an allowed 3, so
    // a failure points to a single bound: wrong too short, wrong too long, corrected too long.
    for (const Length& l : {Length{2, 2, true}, Length{24, 24, true}, Length{1, 3, false}, Length{25, 3, false},
                            Length{3, 25, false}}) {
        // The runs share no character and stand between the same neighbours, so the changed span
        // is exactly the run: for 2 and 2, 说甲甲了 becomes 说乙乙了.
        const QString before = QStringLiteral("说") + make(l.wrong, QChar(u'甲')) + QStringLiteral("了");
        const QString after = QStringLiteral("说") + make(l.corrected, QChar(u'乙')) + QStringLiteral("了");
        EXPECT_EQ(TermSuggestion::derive(before, after, {}).has_value(), l.offered)
            << l.wrong << " → " << l.corrected;
    }
    // An emoji with a skin tone is one character, not four code units.
    const QString thumbs = QString::fromUtf8("👍🏽");
    // AB has the two characters required, so only the emoji can cause the refusal. Counted as one
    // character it is below the minimum of two; counted as four code units, or as two code points,
    // it would pass.
    EXPECT_FALSE(TermSuggestion::derive(QStringLiteral("好") + thumbs + QStringLiteral("的"),
                                        QStringLiteral("好AB的"), {})
                     .has_value());
}

} // namespace
