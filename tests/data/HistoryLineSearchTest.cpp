#include "data/HistoryLineSearch.h"
#include "data/SavedSession.h"

#include <gtest/gtest.h>

namespace {

using HistoryLineSearch::Verdict;

std::string lowered(std::string_view text) {
    std::string out;
    EXPECT_TRUE(HistoryLineSearch::appendLowered(text, out));
    return out;
}

// Lowering by hand must give QString::toLower's text for every character,
// on its own and among others.
TEST(HistoryLineSearch, LowersEveryCharacterAsQtDoes) {
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10ffff && wrong < 10; ++c) {
        if (c >= 0xd800 && c <= 0xdfff) {
            continue;
        }
        const QString text =
            QStringLiteral("aÄ") + QString::fromUcs4(&c, 1) + QStringLiteral("Z中");
        const QByteArray utf8 = text.toUtf8();
        if (lowered(std::string_view(utf8.constData(), std::size_t(utf8.size()))) !=
            text.toLower().toStdString()) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
            ++wrong;
        }
    }
    std::string out;
    for (const char* broken :
         {"\x80", "\xc3", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe4\xb8"}) {
        EXPECT_FALSE(HistoryLineSearch::appendLowered(broken, out)) << broken;
    }
}

SavedSession sample() {
    SavedSession s;
    s.id = QUuid::createUuid();
    s.date = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    s.title = QStringLiteral("Title only");
    s.language = QStringLiteral("en");
    s.source = QStringLiteral("USB Mic");
    const QStringList texts = {
        QStringLiteral("Deploy to KUBERNETES today"),
        QStringLiteral("引号 \"quoted\" and \\ slash"), QStringLiteral("tab\there\nnew line"),
        QStringLiteral("İstanbul 𝐀 emoji 😀 Kelvin \u212a"), QStringLiteral("控制\u0001字符")};
    for (const QString& text : texts) {
        s.lines.append({text, s.date, QStringLiteral("对方"), QStringLiteral("original only")});
    }
    s.terms.append(
        {QStringLiteral("TermName"), QStringLiteral("expansion"), QStringLiteral("explanation")});
    return s;
}

// The quick answer is the decoded file's answer whenever it is not unsure,
// and for the program's own files it is never unsure. What is not the text
// of a line (title, source, term, original text, member names, dates) does
// not match, nor does a query that spans two lines.
TEST(HistoryLineSearch, AnswersAsDecodingTheFileDoes) {
    const SavedSession session = sample();
    const QStringList queries = {
        QStringLiteral("kubernetes"), QStringLiteral("deploy to"), QStringLiteral("\"quoted\""),
        QStringLiteral("\\ slash"),   QStringLiteral("\there"),    QStringLiteral("i̇stanbul"),
        QStringLiteral("😀"),          QStringLiteral("k"),         QStringLiteral("kelvin k"),
        QStringLiteral("\u0001"),     QStringLiteral("title"),     QStringLiteral("usb"),
        QStringLiteral("termname"),   QStringLiteral("original"),  QStringLiteral("speaker"),
        QStringLiteral("2025"),       QStringLiteral("today引号"), QStringLiteral("控制"),
        QStringLiteral("𝐀"),          QStringLiteral("text"),      QStringLiteral("缺失")};
    const QList<QByteArray> files = {session.encode(true), session.encode(false)};
    for (const QByteArray& file : files) {
        for (const QString& query : queries) {
            SCOPED_TRACE(query.toStdString());
            const QByteArray needle = query.toUtf8();
            const Verdict verdict = HistoryLineSearch::linesContain(
                std::string_view(file.constData(), std::size_t(file.size())),
                std::string_view(needle.constData(), std::size_t(needle.size())),
                int(session.lines.size()));
            ASSERT_NE(verdict, Verdict::Unsure);
            EXPECT_EQ(verdict == Verdict::Match,
                      HistoryLineSearch::decodedLinesContain(file, query));
        }
    }
    const auto verdict = [](const QByteArray& file, const char* needle, int lines) {
        return HistoryLineSearch::linesContain(
            std::string_view(file.constData(), std::size_t(file.size())), needle, lines);
    };
    const QByteArray own = session.encode(true);
    EXPECT_EQ(verdict(own, "kubernetes", 5), Verdict::Match);
    EXPECT_EQ(verdict(own, "title", 5), Verdict::NoMatch);
    EXPECT_EQ(verdict(own, "today\n", 5), Verdict::NoMatch);
    // Files from elsewhere: escapes anywhere, a member named "text" outside
    // the lines, escapes the quick way does not take.
    const QByteArray escaped =
        R"({"id":"x","lines":[{"te\u0078t":"\u004bUBE\/rnetes \ud83d\ude00","date":"d"}]})";
    EXPECT_EQ(verdict(escaped, "kube/rnetes 😀", 1), Verdict::Match);
    EXPECT_EQ(verdict(escaped, "kube/rnetes 😀", 2), Verdict::Unsure);
    const QByteArray stray = R"({"extra":{"text":"kubernetes"},"lines":[{"text":"other"}]})";
    EXPECT_EQ(verdict(stray, "kubernetes", 1), Verdict::Unsure);
    const QByteArray lone = R"({"lines":[{"text":"\ud83d alone"}]})";
    EXPECT_EQ(verdict(lone, "alone", 1), Verdict::Unsure);
    const QByteArray cut = R"({"lines":[{"text":"never ends)";
    EXPECT_EQ(verdict(cut, "never", 1), Verdict::Unsure);
}

} // namespace

// A file's verdict as the history search reaches it: ruled out by its bytes
// first, then read by the quick way, then decoded.
bool searchFinds(const QByteArray& file, const QString& query, int lineCount) {
    const QByteArray utf8 = query.toUtf8();
    const HistoryLineSearch::Needle needle(
        std::string_view(utf8.constData(), std::size_t(utf8.size())));
    const std::string_view json(file.constData(), std::size_t(file.size()));
    if (!needle.mayBeInFile(json)) {
        return false;
    }
    const Verdict verdict = HistoryLineSearch::linesContain(json, needle, lineCount);
    return verdict == Verdict::Unsure ? HistoryLineSearch::decodedLinesContain(file, query)
                                      : verdict == Verdict::Match;
}

// Ruling a file out by its bytes never loses a session: texts that hold the
// query only once lowered (capitals, the Kelvin and Ångström signs, dotted
// capital I), only once unescaped, or in another script, still match; what
// is markup, a member's name or another member does not.
TEST(HistoryLineSearch, RulesOutOnlyFilesThatCannotMatch) {
    struct Case {
        const char* file;
        const char* query;
        bool matches;
    };
    const Case cases[] = {
        {R"({"lines":[{"text":"部署到 KUBERNETES 集群"}]})", "kubernetes 集群", true},
        {R"({"lines":[{"text":"P99 延迟"}]})", "p99 延迟", true},
        {R"({"lines":[{"text":"P99 延迟"}]})", "p98 延迟", false},
        {"{\"lines\":[{\"text\":\"\xe2\x84\xaa"
         "8S pods\"}]}",
         "k8s pods", true},
        {"{\"lines\":[{\"text\":\"\xe2\x84\xab"
         "ngstr\xc3\xb6m\"}]}",
         "\xc3\xa5ngstr\xc3\xb6m", true},
        {"{\"lines\":[{\"text\":\"\xc4\xb0STANBUL\"}]}", "i\xcc\x87stanbul", true},
        {"{\"lines\":[{\"text\":\"\xc4\xb0STANBUL\"}]}", "istanbul", false},
        {"{\"lines\":[{\"text\":\"\xce\xa3\xce\x99\xce\x93\xce\x9c\xce\x91\"}]}",
         "\xcf\x83\xce\xb9\xce\xb3\xce\xbc\xce\xb1", true},
        {R"({"lines":[{"text":"\u4e2d\u6587 \u004bube"}]})", "中文 kube", true},
        {R"({"lines":[{"text":"\u4e2d\u6587"}]})", "中", true},
        {R"({"lines":[{"text":"say \"Hi\" to a\\b and c\/d"}]})", "say \"hi\" to a\\b and c/d",
         true},
        {R"({"lines":[{"text":"line one\nline two"}]})", "one\nline", true},
        {R"({"lines":[{"text":"alpha"},{"text":"beta"}]})", "alphabeta", false},
        {R"({"lines":[{"text":"alpha"}]})", "text", false},
        {R"({"lines":[{"text":"alpha"}]})", "\":\"alpha", false},
        {R"({"title":"独角兽","lines":[{"text":"alpha","originalText":"独角兽"}]})", "独角兽",
         false},
        {R"({"lines":[{"text":"独角兽词"}]})", "独角兽", true},
        {"{\"lines\":[{\"text\":\"bad \xe4\xb8 bytes\"}]}", "bad", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.query);
        const std::string_view json(c.file);
        const HistoryLineSearch::Needle needle(c.query);
        const int lines = int(QByteArray(c.file).count("\"text\""));
        EXPECT_EQ(HistoryLineSearch::linesContain(json, needle, lines) == Verdict::Match,
                  c.matches);
    }

    // Wherever it stands in a long text, in any case, and nowhere else.
    const HistoryLineSearch::Needle latin("kubernetes 集群");
    const HistoryLineSearch::Needle chinese("独角兽");
    for (int at = 0; at <= 70; ++at) {
        SCOPED_TRACE(at);
        const std::string filler(std::size_t(at), '.');
        const std::string tail(std::size_t(70 - at), '#');
        EXPECT_TRUE(latin.mayBeInText(filler + "KuBeRnEtEs 集群" + tail));
        EXPECT_FALSE(latin.mayBeInText(filler + "KuBeRnEtEz 集群" + tail));
        EXPECT_FALSE(latin.mayBeInText(filler + "KuBeRnEtEs 集" + tail));
        EXPECT_TRUE(chinese.mayBeInText(filler + "独角兽" + tail));
        EXPECT_FALSE(chinese.mayBeInText(filler + "独角#" + tail + "兽"));
    }

    // Every character that lowers to another, inside a line of a real
    // session, is found by the lower case of that line.
    int wrong = 0;
    for (char32_t c = 0x41; c <= 0x10ffff && wrong < 10; ++c) {
        if ((c >= 0xd800 && c <= 0xdfff) || QChar::toLower(c) == c) {
            continue;
        }
        SavedSession session = sample();
        const QString text = QStringLiteral("x") + QString::fromUcs4(&c, 1) + QStringLiteral("y");
        session.lines = {{text, session.date}};
        if (!searchFinds(session.encode(true), text.toLower(), 1)) {
            ADD_FAILURE() << "U+" << std::hex << unsigned(c);
            ++wrong;
        }
    }
}
