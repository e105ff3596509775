// Corrections through the real cloud client, against a chat-completions
// server on the loopback interface that wraps every corrected sentence the
// way models do: the transcript and the saved session hold the sentence,
// never the wrapping, and the session log stays one dated line an entry.
#include "IntakeFixture.h"
#include "RecordingServer.h"
#include "app/LiveIntake.h"

#include "data/SessionStore.h"

#include <QRegularExpression>

#include <cstring>
#include <functional>

namespace {

// Every test sentence contains this once and the server puts the term in its place, so an accepted
// reply can be told from a refused one, after which the line still reads as heard.
const QString misheard = QStringLiteral("库伯内特斯");
const QString term = QStringLiteral("Kubernetes");

// One way of dressing up a reply. Where `taken` is false the client must refuse the reply, and the
// transcript keeps the sentence as it was heard.
struct Wrapping {
    const char* name;
    std::function<QString(const QString&)> wrap;
    bool taken = true;
};

QString around(const char* before, const QString& text, const char* after = "") {
    return QString::fromUtf8(before) + text + QString::fromUtf8(after);
}

const std::vector<Wrapping>& wrappings() {
    // The order matters: the server picks a wrapping by the number of the request and the test by
    // its loop index, so both must walk the same list.
    static const std::vector<Wrapping> all = {
        {"a JSON object", [](const QString& s) { return around(R"({"corrected":")", s, R"("})"); }},
        {"a fenced JSON object",
         [](const QString& s) { return around("```json\n{\"corrected\":\"", s, "\"}\n```\n"); }},
        {"修正后：", [](const QString& s) { return around("修正后：", s); }},
        {"修正：", [](const QString& s) { return around("修正：", s); }},
        {"Corrected:", [](const QString& s) { return around("Corrected: ", s); }},
        {"straight double quotes", [](const QString& s) { return around("\"", s, "\""); }},
        {"straight single quotes", [](const QString& s) { return around("'", s, "'"); }},
        {"curly quotes", [](const QString& s) { return around("“", s, "”"); }},
        {"corner brackets", [](const QString& s) { return around("「", s, "」"); }},
        {"bold", [](const QString& s) { return around("**", s, "**"); }},
        {"a tag", [](const QString& s) { return around("<corrected>", s, "</corrected>"); }},
        {"a quote marker", [](const QString& s) { return around("> ", s); }},
        {"a numbered item", [](const QString& s) { return around("1. ", s); }},
        {"a note", [](const QString& s) { return around("", s, "（已修正）"); }},
        {"a note in English",
         [](const QString& s) { return around("", s, " (no changes needed)"); }},
        {"a lead-in on its own line",
         [](const QString& s) { return around("Here is the corrected sentence:\n", s); }},
        {"a second line",
         [](const QString& s) { return s + QStringLiteral("\n说明：已按术语表修正。"); }, false},
        {"JSON of two strings",
         [](const QString& s) { return around(R"({"original":"x","corrected":")", s, R"("})"); },
         false},
    };
    return all;
}

TEST(WrappedRepliesEndToEnd, TheLineHoldsTheSentenceAndTheLogOneLineAnEntry) {
    RecordingServer server;
    server.loop.server.Post(R"(.*/chat/completions)", [&](const httplib::Request& req,
                                                          httplib::Response& res) {
        // Recorded before the index is worked out below, so that the request being answered is
        // already counted.
        server.record(req);
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // The presence of this field is what tells a term extraction from a correction here.
        if (body.contains(QStringLiteral("response_format"))) {
            // Term extraction, answered fenced and empty: the raw reply is logged.
            res.set_content(Replies::completion(QStringLiteral("```json\n{\"terms\": []}\n```")),
                            "application/json");
            return;
        }
        // The second message's content is taken whole as the sentence to correct. A missing part
        // of the body gives an empty string, not an error.
        const QString sentence = body.value(QStringLiteral("messages"))
                                     .toArray()
                                     .at(1)
                                     .toObject()
                                     .value(QStringLiteral("content"))
                                     .toString();
        // The first request makes the count 1 and so picks index 0; the remainder keeps a surplus
        // request within the list, and the count check after the loop then reports it.
        const qsizetype index = qsizetype(server.seen().size() - 1) % qsizetype(wrappings().size());
        const QString corrected = QString(sentence).replace(misheard, term);
        res.set_content(Replies::completion(wrappings().at(std::size_t(index)).wrap(corrected)),
                        "application/json");
    });
    ASSERT_TRUE(server.start());
    AppHarness harness;
    AppState& state = makeWithCloudClient(harness, server.url(QStringLiteral("/v1")).toString());
    ASSERT_TRUE(DataFolder::ensureExists());

    QStringList expected;
    for (std::size_t i = 0; i < wrappings().size(); ++i) {
        const Wrapping& wrapping = wrappings().at(i);
        SCOPED_TRACE(wrapping.name);
        // The running number makes each sentence different, so a correction that landed on the
        // wrong line would show.
        const QString heard =
            QStringLiteral("第%1次把服务部署到%2集群上面了").arg(i + 1).arg(misheard);
        // Replaces in a copy, since replace() changes the string it is called on and `heard` is
        // still to be sent.
        expected.append(wrapping.taken ? QString(heard).replace(misheard, term) : heard);
        state.live()->handleFinalText(heard, {}, Speaker::Kind::None);
        const qsizetype at = state.session()->transcript().count() - 1;
        ASSERT_TRUE(state.session()->transcript().at(at).pendingCorrection);
        // Waiting for each line before sending the next keeps the requests in loop order; two
        // under way at once could receive each other's wrapping.
        ASSERT_TRUE(waitUntil(
            [&] { return !state.session()->transcript().at(at).pendingCorrection; }, 10000));
        EXPECT_EQ(state.session()->transcript().at(at).text, expected.last());
    }
    EXPECT_EQ(server.seen().size(), wrappings().size());

    // Saved as it is shown.
    const QUuid id = state.session()->currentSessionID();
    ASSERT_TRUE(state.archiveCurrentSession());
    QStringList saved;
    for (const SavedSession& session : SessionStore::loadAll()) {
        // The store may hold other sessions, so only the lines of the one just archived are
        // collected.
        if (session.id == id) {
            for (const SavedSession::Line& line : session.lines) {
                saved.append(line.text);
            }
        }
    }
    EXPECT_EQ(saved, expected);

    // A reply of three lines, logged raw by the client, is one entry.
    const auto terms = state.languageModel()->client()->extractTerms(expected.first(), {}, {}, {});
    ASSERT_TRUE(terms);
    EXPECT_TRUE(terms->isEmpty());

    QFile log(DataFolder::filePath(QStringLiteral("session.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Text that ends with a line feed splits into a last, empty piece: "a\nb\n" gives "a", "b" and
    // "". That piece is checked first and then left out of the loop.
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.last(), QString()) << "the log ends with a line feed";
    // The stamp and the space after it take 26 characters, which the pattern further down skips
    // with .{26}. The second half of an entry broken by a raw line feed would lack the stamp and
    // fail here.
    static const QRegularExpression dated(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000 \S)"));
    for (const QString& line : lines.first(lines.size() - 1)) {
        EXPECT_TRUE(dated.match(line).hasMatch()) << line.toStdString();
    }
    // In the pattern `\\n` stands for a backslash followed by the letter n, so the reply's line
    // feeds must have been written escaped. indexOf() gives -1 when no line matches.
    EXPECT_GE(lines.indexOf(QRegularExpression(QStringLiteral(
                  R"(^.{26}cloud llm empty, raw: ```json\\n\{"terms": \[\]\}\\n```$)"))),
              0)
        << "the fenced reply is not one escaped entry";
    QStringList corrected = logMessagesStartingWith(QStringLiteral("corrected: "));
    for (QString& message : corrected) {
        message.remove(0, qsizetype(std::strlen("corrected: ")));
    }
    // Of the 18 wrappings 16 are taken, so 16 corrections are expected in sending order, and the
    // remaining 2 must each have logged a refusal.
    QStringList taken;
    for (std::size_t i = 0; i < wrappings().size(); ++i) {
        if (wrappings().at(i).taken) {
            taken.append(expected.at(qsizetype(i)));
        }
    }
    EXPECT_EQ(corrected, taken);
    EXPECT_EQ(logMessagesStartingWith(QStringLiteral("correction refused (")).size(),
              expected.size() - taken.size());
}

} // namespace
