/*
 * These tests pin the JSON form of saved sessions and of session summaries, and the title shown
 * for a session. Most start from one sample session, turn it into an object or bytes, sometimes
 * alter a member, then decode it and compare the result with the expected value or error. Decoding
 * returns a result that holds either the value or an error with a kind, a path and a description,
 * so tests check which one they have before reading it. The helpers return fresh values and keep
 * no shared state, so the tests can run in any order.
 */
#include "data/SavedSession.h"
#include "data/SessionSummary.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <functional>

namespace {

QDateTime utc(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// The two lines differ on purpose: the first carries a speaker and a fourth value, the second only
// text and date, so one sample covers both present and absent optionals. The session has no title,
// and several tests below rely on that. Changing a value here also changes what the literal ids,
// dates and key lists in those tests must say.
SavedSession sampleSession() {
    SavedSession s;
    s.id = QUuid::fromString(QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    s.date = utc("2025-03-04T05:06:07Z");
    s.language = QStringLiteral("zh");
    s.source = QStringLiteral("系统音频 + USB Mic");
    s.lines = {{QStringLiteral("第一句"),
                utc("2025-03-04T05:06:08Z"),
                {.kind = Speaker::Kind::Peer},
                QStringLiteral("第1句")},
               {QStringLiteral("plain"), utc("2025-03-04T05:06:09Z")}};
    s.terms = {{QStringLiteral("RAG"), QStringLiteral("Retrieval-Augmented Generation"),
                QStringLiteral("检索增强生成")}};
    return s;
}

// Each call builds a new object, so a test can damage its copy without affecting another case.
QJsonObject sampleObject() {
    return sampleSession().toJson();
}

} // namespace

TEST(SavedSessionJson, WritesRequiredMembersAndLeavesAbsentOptionalsOut) {
    const SavedSession s = sampleSession();
    const QJsonObject o = s.toJson();
    // The sample id is given in lower case, so this shows that writing puts it in upper case,
    // without braces.
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(),
              QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    EXPECT_EQ(o.value(QStringLiteral("date")).toString(), QStringLiteral("2025-03-04T05:06:07Z"));
    EXPECT_FALSE(o.contains(QStringLiteral("title")));
    const QJsonObject bare = o.value(QStringLiteral("lines")).toArray().at(1).toObject();
    // keys() returns the names in sorted order, so this exact list also proves that nothing else,
    // such as an empty speaker, was written for the bare line.
    EXPECT_EQ(bare.keys(), (QStringList{QStringLiteral("date"), QStringLiteral("text")}));

    // Compact for the draft, indented for history; both read back equal.
    EXPECT_FALSE(s.encode(false).contains('\n'));
    EXPECT_TRUE(s.encode(true).contains('\n'));
    EXPECT_EQ(SavedSession::decode(s.encode(false)).value(), s);
    // The text before the model's correction, written only when a line has it.
    SavedSession corrected = s;
    corrected.lines[1].recognizedText = QStringLiteral("plane");
    EXPECT_EQ(corrected.toJson().value(QStringLiteral("lines")).toArray().at(1).toObject().keys(),
              (QStringList{QStringLiteral("date"), QStringLiteral("recognizedText"),
                           QStringLiteral("text")}));
    EXPECT_EQ(SavedSession::decode(corrected.encode(true)).value(), corrected);
    SavedSession titled = s;
    titled.title = QStringLiteral("周会");
    EXPECT_EQ(SavedSession::decode(titled.encode(true)).value(), titled);
}

// A line standing for lost speech says so in its file; speech lines carry
// no such member, so files of either kind read in older versions too.
TEST(SavedSessionJson, AMarkerLineKeepsItsFlag) {
    SavedSession s = sampleSession();
    s.lines[0].unrecognized = true;
    const QJsonObject line = s.toJson().value(QStringLiteral("lines")).toArray().at(0).toObject();
    // Comparing with a JSON true is stricter than toBool(): a missing member or a string would not
    // be equal.
    EXPECT_EQ(line.value(QStringLiteral("unrecognized")), QJsonValue(true));
    EXPECT_EQ(SavedSession::decode(s.encode(true)).value(), s);
    const QJsonObject speech = s.toJson().value(QStringLiteral("lines")).toArray().at(1).toObject();
    EXPECT_FALSE(speech.contains(QStringLiteral("unrecognized")));
}

// The lines carry the side; the file names it as the program always wrote
// it, and a speaker an older file named otherwise is written back as read.
TEST(SavedSessionJson, ASpeakerIsReadAsItsSideAndWrittenBackAsItWas) {
    const struct {
        const char* written;
        Speaker::Kind kind;
    } cases[] = {
        {"对方", Speaker::Kind::Peer},
        {"我", Speaker::Kind::Self},
        {"主持人", Speaker::Kind::Other},
    };
    for (const auto& c : cases) {
        // QJsonObject and QJsonArray hand out copies, so a nested change must be put back level by
        // level: the line into the array, then the array into the object. Without both steps the
        // decoder would still see the old speaker.
        QJsonObject object = sampleObject();
        QJsonArray lines = object[QStringLiteral("lines")].toArray();
        QJsonObject line = lines[0].toObject();
        line[QStringLiteral("speaker")] = QString::fromUtf8(c.written);
        lines[0] = line;
        object[QStringLiteral("lines")] = lines;
        const auto read = SavedSession::decode(QJsonDocument(object).toJson());
        ASSERT_TRUE(read.has_value()) << c.written;
        EXPECT_EQ(read->lines[0].speaker.kind, c.kind) << c.written;
        // The whole object is compared, so the speaker's text must come back unchanged, even for
        // the kind Other, and no other member may be added, lost or rewritten on the way.
        EXPECT_EQ(read->toJson(), object) << c.written;
    }
}

// Qt's reader drops a raw U+FEFF that starts a string; written escaped, it
// comes back, and the file stays plain JSON that older versions read.
TEST(SavedSessionJson, TextThatBeginsWithUFEFFSurvivesSaveAndLoad) {
    const QString bom = QStringLiteral("\uFEFF");
    SavedSession s = sampleSession();
    s.title = bom + QStringLiteral("周会");
    s.lines[0].text = bom + s.lines[0].text;
    s.lines[0].originalText = bom;
    s.lines[1].speaker = Speaker::fromText(bom + QStringLiteral("我"));
    s.terms[0].term = bom + s.terms[0].term;
    // Here the character sits in the middle of the string, where it must survive just as it does
    // at the start.
    s.terms[0].explanation = QStringLiteral("中间") + bom + QStringLiteral("的也一样");
    for (const bool indented : {true, false}) {
        const QByteArray bytes = s.encode(indented);
        // These three bytes are U+FEFF in UTF-8. Their absence, with the escape present on the
        // next line, shows that the character was written as an escape and not merely lost.
        EXPECT_FALSE(bytes.contains("\xEF\xBB\xBF"));
        EXPECT_TRUE(bytes.contains("\\ufeff"));
        EXPECT_EQ(SavedSession::decode(bytes).value(), s);
        // Reading with Qt's own parser, not the project's decoder, shows that the escape is
        // ordinary JSON and needs no special reader.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).object().value(QStringLiteral("title")).toString(),
                  *s.title);
    }
}

// Another tool may write U+FEFF raw, as JSON allows: it stays the text's,
// as in the program's own files. Before the document it is a byte-order mark.
TEST(SavedSessionJson, ARawUFEFFAnotherToolWroteIsKept) {
    const QByteArray bom("\xEF\xBB\xBF");
    // Adjacent literals join before the additions are done, so the mark lands in four places:
    // before the document, at the start of the title, and at both ends of the line's text. Only
    // the first is dropped; the other three belong to the strings.
    const QByteArray draft =
        bom +
        R"({"id":"6F1C2A3B-4D5E-4F60-8A71-B2C3D4E5F607","date":"2025-03-04T05:06:07Z",)"
        R"("language":"zh","source":"系统音频","title":")" +
        bom +
        R"(周会",)"
        R"("lines":[{"text":")" +
        bom + R"(你好)" + bom +
        R"(","date":"2025-03-04T05:06:07Z"}],)"
        R"("terms":[]})";
    const auto session = SavedSession::decode(draft);
    ASSERT_TRUE(session) << session.error().description().toStdString();
    const QChar raw(0xFEFF);
    EXPECT_EQ(session->title, raw + QStringLiteral("周会"));
    EXPECT_EQ(session->lines.at(0).text, raw + QStringLiteral("你好") + raw);
    // Between the members it is no JSON, escaped or raw; after a backslash
    // it is no escape.
    EXPECT_FALSE(SavedSession::decode(R"({"id":)" + bom + R"("x"})"));
    EXPECT_FALSE(JsonCoding::parseObject(R"({"a":"\)" + bom + R"("})"));
}

TEST(SavedSessionJson, DropsPartsOfASecond) {
    SavedSession s = sampleSession();
    // With 750 ms added, rounding would give 05:06:08. The expected 05:06:07 shows that the
    // fraction is cut off.
    s.date = s.date.addMSecs(750);
    EXPECT_EQ(s.toJson().value(QStringLiteral("date")).toString(),
              QStringLiteral("2025-03-04T05:06:07Z"));
}

TEST(SavedSessionJson, TheNilIdIsAnId) {
    QJsonObject o = sampleObject();
    // QUuid::fromString also returns the null id when it cannot parse its input, so a decoder that
    // took isNull() as failure would wrongly refuse this valid text.
    o[QStringLiteral("id")] = QStringLiteral("00000000-0000-0000-0000-000000000000");
    const auto decoded = SavedSession::decode(QJsonDocument(o).toJson());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(decoded->id.isNull());
}

// Each case makes one change to a valid object, so a failure can only come from that change. The
// error must name both the kind of fault and the member's path, with list positions counted from
// zero, as in "lines[0].text".
TEST(SavedSessionJson, ReadsStrictly) {
    using Kind = JsonDecodeError::Kind;
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        std::optional<Kind> failure; // none: reads
        const char* path = "";
    };
    // Sets one member of the first line. An undefined value removes the member instead, which is
    // how a case asks for a missing one; a JSON null would be stored as a value and is not the
    // same thing.
    auto setLine = [](QJsonObject& o, const char* key, const QJsonValue& v) {
        QJsonArray lines = o[QStringLiteral("lines")].toArray();
        QJsonObject line = lines[0].toObject();
        if (v.isUndefined()) {
            line.remove(QString::fromLatin1(key));
        } else {
            line[QString::fromLatin1(key)] = v;
        }
        lines[0] = line;
        o[QStringLiteral("lines")] = lines;
    };
    const std::vector<Case> cases = {
        {"extra members are ignored", [](QJsonObject& o) { o[QStringLiteral("x")] = 1; }, {}},
        {"a lower-case id reads",
         [](QJsonObject& o) {
             o[QStringLiteral("id")] = o[QStringLiteral("id")].toString().toLower();
         },
         {}},
        {"an id that is not hexadecimal",
         [](QJsonObject& o) {
             // Only the last character is wrong: G is not a hexadecimal digit, while the length
             // and the hyphens are still right.
             o[QStringLiteral("id")] = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4G");
         },
         Kind::InvalidValue, "id"},
        {"a marker line's flag must be true or false",
         [&](QJsonObject& o) { setLine(o, "unrecognized", QStringLiteral("yes")); },
         Kind::WrongType, "lines[0].unrecognized"},
        {"a null optional reads as absent",
         [](QJsonObject& o) { o[QStringLiteral("title")] = QJsonValue::Null; },
         {}},
        {"missing lines", [](QJsonObject& o) { o.remove(QStringLiteral("lines")); },
         Kind::MissingMember, "lines"},
        {"missing source", [](QJsonObject& o) { o.remove(QStringLiteral("source")); },
         Kind::MissingMember, "source"},
        {"date as a number", [](QJsonObject& o) { o[QStringLiteral("date")] = 762930367.0; },
         Kind::WrongType, "date"},
        {"date with a fraction",
         [](QJsonObject& o) {
             // Writing drops fractions but reading refuses them, so a date must have the exact
             // form the program writes: whole seconds ending in Z.
             o[QStringLiteral("date")] = QStringLiteral("2025-03-04T05:06:07.5Z");
         },
         Kind::InvalidValue, "date"},
        {"date with an offset",
         [](QJsonObject& o) {
             o[QStringLiteral("date")] = QStringLiteral("2025-03-04T05:06:07+08:00");
         },
         Kind::InvalidValue, "date"},
        {"impossible date",
         [](QJsonObject& o) { o[QStringLiteral("date")] = QStringLiteral("2025-02-30T05:06:07Z"); },
         Kind::InvalidValue, "date"},
        {"id in braces",
         [](QJsonObject& o) {
             // QUuid::fromString accepts braces, so this case needs a check of the text's form
             // beyond Qt's own parsing.
             o[QStringLiteral("id")] = QStringLiteral("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
         },
         Kind::InvalidValue, "id"},
        {"title of the wrong type", [](QJsonObject& o) { o[QStringLiteral("title")] = 3; },
         Kind::WrongType, "title"},
        {"lines as an object", [](QJsonObject& o) { o[QStringLiteral("lines")] = QJsonObject(); },
         Kind::WrongType, "lines"},
        {"a line's recognised text of the wrong type",
         [&](QJsonObject& o) { setLine(o, "recognizedText", 3); }, Kind::WrongType,
         "lines[0].recognizedText"},
        {"a line's speaker of the wrong type", [&](QJsonObject& o) { setLine(o, "speaker", true); },
         Kind::WrongType, "lines[0].speaker"},
        {"a line without text", [&](QJsonObject& o) { setLine(o, "text", QJsonValue::Undefined); },
         Kind::MissingMember, "lines[0].text"},
        {"a term without explanation",
         [](QJsonObject& o) {
             QJsonArray terms = o[QStringLiteral("terms")].toArray();
             QJsonObject t = terms[0].toObject();
             t.remove(QStringLiteral("explanation"));
             terms[0] = t;
             o[QStringLiteral("terms")] = terms;
         },
         Kind::MissingMember, "terms[0].explanation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject o = sampleObject();
        c.change(o);
        const auto decoded = SavedSession::decode(QJsonDocument(o).toJson());
        if (!c.failure) {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().description().toStdString();
            // Ids compare by value, not by spelling, so the lower-case case passes this check too.
            EXPECT_EQ(decoded->id, sampleSession().id);
            // The sample has no title, and the null-title case must give an empty optional rather
            // than an empty string.
            EXPECT_FALSE(decoded->title.has_value());
            continue;
        }
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error().kind, *c.failure);
        EXPECT_EQ(decoded.error().path, QString::fromLatin1(c.path));
        EXPECT_FALSE(decoded.error().description().isEmpty());
    }
    // An empty input, an array and a bare string count as invalid JSON here, the same kind as
    // broken syntax: the document must be an object at its top level.
    for (const char* garbage : {"", "{", "[]", "\"text\"", "{\"id\":}"}) {
        const auto decoded = SavedSession::decode(QByteArray(garbage));
        ASSERT_FALSE(decoded.has_value()) << garbage;
        EXPECT_EQ(decoded.error().kind, JsonDecodeError::Kind::InvalidJSON);
    }
}

TEST(SavedSessionDisplayTitle, PrefersTitleThenFirstLineCutAt26Characters) {
    // A null text gives a session with no lines, while a blank but non-null text gives a first
    // line that is blank. The second line is there to show up in the result if the title ever
    // skipped past the first.
    auto withFirstLine = [](const QString& text, std::optional<QString> title = {}) {
        SavedSession s;
        s.title = std::move(title);
        if (!text.isNull()) {
            s.lines = {{text, QDateTime::currentDateTimeUtc()},
                       {QStringLiteral("second"), QDateTime::currentDateTimeUtc()}};
        }
        return s.displayTitle();
    };
    const QString ellipsis(QChar(0x2026));
    // One user-perceived character each: a flag (two code points, four
    // UTF-16 units) and "e" with a combining acute accent.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");
    const QString accented = QStringLiteral("e\u0301");

    // This makes 20 + 4 + 1 + 1 = 26 visible characters but 20 + 4 + 4 + 2 = 30 UTF-16 units. A
    // cut counted in QString units would therefore shorten it, and could split the flag or strip
    // the accent.
    const QString twentySix = QStringLiteral("一二三四五六七八九十").repeated(2) +
                              QStringLiteral("abcd") + flag + accented;
    const QString thirty = twentySix + QStringLiteral("WXYZ");
    // Exactly 26 characters is still within the limit, so no ellipsis is added.
    EXPECT_EQ(withFirstLine(twentySix), twentySix);
    EXPECT_EQ(withFirstLine(thirty), twentySix + ellipsis);
    // White space is trimmed before counting. If the three leading characters counted, only 23 of
    // the real ones would fit.
    EXPECT_EQ(withFirstLine(QStringLiteral("  \n") + thirty + QStringLiteral("\t ")),
              twentySix + ellipsis);
    EXPECT_EQ(withFirstLine(QStringLiteral("x"), QStringLiteral("  周会 \n")),
              QStringLiteral("周会"));
    // A title of nothing but white space counts as no title, so the first line is used.
    EXPECT_EQ(withFirstLine(QStringLiteral("x"), QStringLiteral(" \n ")), QStringLiteral("x"));
    EXPECT_EQ(withFirstLine(QString()), QStringLiteral("未命名会话"));
    // Only the first line counts, even when it is blank.
    EXPECT_EQ(withFirstLine(QStringLiteral("   ")), QStringLiteral("未命名会话"));
}

TEST(SessionSummaryJson, RoundTripsAndRequiresEveryMember) {
    SessionSummary empty{QStringLiteral("标题"), QStringLiteral("概要")};
    const QJsonObject o = empty.toJson();
    for (const char* key : {"takeaways", "chapters", "replacements"}) {
        // A missing member would read as undefined, not as an empty array, so this proves that
        // empty lists are written out. Reading needs them, since every member is required.
        EXPECT_EQ(o.value(QString::fromLatin1(key)), QJsonValue(QJsonArray())) << key;
    }
    EXPECT_EQ(SessionSummary::fromJson(o).value(), empty);

    // The null QString here still survives the round trip, because Qt treats null and empty
    // strings as equal.
    SessionSummary::Chapter chapter{QStringLiteral("开场"),
                                    QString(),
                                    {QStringLiteral("要点")},
                                    3,
                                    7,
                                    utc("2025-03-04T05:06:07Z"),
                                    utc("2025-03-04T05:10:00Z")};
    SessionSummary full{QStringLiteral("t"),
                        QStringLiteral("o"),
                        {QStringLiteral("k")},
                        {chapter, chapter},
                        {{QStringLiteral("Light M"), QStringLiteral("LiteLLM")}}};
    const QJsonObject fullObject = full.toJson();
    EXPECT_EQ(SessionSummary::fromJson(fullObject).value(), full);
    const QJsonObject chapterObject = chapter.toJson();
    EXPECT_EQ(chapterObject.value(QStringLiteral("endDate")).toString(),
              QStringLiteral("2025-03-04T05:10:00Z"));
    EXPECT_TRUE(chapterObject.value(QStringLiteral("startLineIndex")).isDouble());

    // A chapter without endDate fails, and so does the summary holding it.
    QJsonObject broken = fullObject;
    // The second chapter is the damaged one, so the path checked below must carry index 1 and
    // cannot pass with a fixed zero.
    QJsonArray chapters = broken[QStringLiteral("chapters")].toArray();
    QJsonObject second = chapters[1].toObject();
    second.remove(QStringLiteral("endDate"));
    chapters[1] = second;
    broken[QStringLiteral("chapters")] = chapters;
    const auto failed = SessionSummary::fromJson(broken);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().path, QStringLiteral("chapters[1].endDate"));
    EXPECT_FALSE(SessionSummary::Chapter::fromJson(second).has_value());

    // Indices must be whole numbers.
    QJsonObject fractional = chapterObject;
    // A fraction must be refused rather than cut to 2, and the next case shows that digits in a
    // string are not converted either.
    fractional[QStringLiteral("endLineIndex")] = 2.5;
    EXPECT_FALSE(SessionSummary::Chapter::fromJson(fractional).has_value());
    fractional[QStringLiteral("endLineIndex")] = QStringLiteral("2");
    EXPECT_FALSE(SessionSummary::Chapter::fromJson(fractional).has_value());

    // With only one of its two members the replacement fails. Once the other is added it reads,
    // and the unknown extra member is ignored.
    QJsonObject replacement{{QStringLiteral("wrong"), QStringLiteral("a")}};
    EXPECT_FALSE(TermReplacement::fromJson(replacement).has_value());
    replacement[QStringLiteral("right")] = QStringLiteral("b");
    replacement[QStringLiteral("extra")] = 1;
    EXPECT_EQ(TermReplacement::fromJson(replacement).value(),
              (TermReplacement{QStringLiteral("a"), QStringLiteral("b")}));

    // The round-trip checks above are only as strong as equality itself, so this confirms that a
    // difference in a single index is noticed.
    SessionSummary::Chapter other = chapter;
    other.endLineIndex = 8;
    EXPECT_NE(other, chapter);
}
