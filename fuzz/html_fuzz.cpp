// The HTML export. Laws: whatever the session holds, its data block, read
// the way a browser ends a script element, is whole, holds no comment opener
// and parses back to the exported session, summary and scene; and the rest
// of the page has exactly the script and style elements and comment openers
// of its own template, so no text of the session opens or closes one.
#include "FuzzSupport.h"

#include "data/HTMLExporter.h"

#include <QJsonDocument>
#include <QUuid>

namespace {

SavedSession sessionFrom(FuzzInput& in) {
    SavedSession s;
    QByteArray uuid = in.bytes(16);
    uuid.resize(16, '\0');
    s.id = QUuid::fromRfc4122(uuid);
    s.date = in.date();
    if (in.flag()) {
        s.title = in.text();
    }
    s.language = in.text(8);
    s.source = in.text(16);
    for (std::uint32_t n = in.number(9); n > 0; --n) {
        SavedSession::Line line{in.text(), in.date()};
        if (in.flag()) {
            line.speaker = Speaker::fromText(in.text(8));
        }
        if (in.flag()) {
            line.originalText = in.text();
        }
        s.lines.append(line);
    }
    for (std::uint32_t n = in.number(7); n > 0; --n) {
        s.terms.append({in.text(16), in.text(24), in.text()});
    }
    return s;
}

SessionSummary summaryFrom(FuzzInput& in) {
    SessionSummary s{in.text(), in.text(), in.texts(3)};
    for (std::uint32_t n = in.number(4); n > 0; --n) {
        SessionSummary::Chapter chapter{in.text(), in.text(), in.texts(3)};
        chapter.startLineIndex = std::int64_t(in.number(12)) - 2;
        chapter.endLineIndex = std::int64_t(in.number(12)) - 2;
        chapter.startDate = in.date();
        chapter.endDate = in.date();
        s.chapters.append(chapter);
    }
    for (std::uint32_t n = in.number(5); n > 0; --n) {
        s.replacements.append({in.text(16), in.text(16)});
    }
    return s;
}

qsizetype occurrences(const QString& page, const QString& what) {
    return page.count(what, Qt::CaseInsensitive);
}

const QString opening =
    QStringLiteral("<script id=\"quillmere-data\" type=\"application/json\">\n");

// The page without what lies between the data block's tags.
QString withoutDataBlock(const QString& page) {
    const qsizetype start = page.indexOf(opening) + opening.size();
    return page.left(start) + page.mid(page.indexOf(QStringLiteral("</script"), start));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const SavedSession session = sessionFrom(in);
    const std::optional<SessionSummary> summary =
        in.flag() ? std::optional(summaryFrom(in)) : std::nullopt;
    const QString scene = in.text();

    const QString page = HTMLExporter::renderHTML(session, summary, scene);

    // The data block ends where a browser ends the script element: at the
    // first "</script", in any case. It must be the whole block, and hold no
    // comment opener, which would make a later "</script>" close nothing.
    const qsizetype begin = page.indexOf(opening);
    FUZZ_CHECK(begin >= 0);
    const qsizetype start = begin + opening.size();
    const qsizetype end = page.indexOf(QStringLiteral("</script"), start, Qt::CaseInsensitive);
    FUZZ_CHECK(end > start);
    const QString block = page.mid(start, end - start);
    FUZZ_CHECK(block.endsWith(QStringLiteral("\n  ")));
    FUZZ_CHECK(!block.contains(QStringLiteral("<!--")));
    FUZZ_CHECK(page.mid(end).startsWith(QStringLiteral("</script>\n  <script>\n")));

    // Outside the block, the page has the template's own elements and
    // comment openers: none comes from the session's text.
    static const QString plain =
        withoutDataBlock(HTMLExporter::renderHTML(SavedSession{}, std::nullopt, {}));
    const QString rest = page.left(start) + page.mid(end);
    for (const QString& marker :
         {QStringLiteral("<script"), QStringLiteral("</script"), QStringLiteral("<!--"),
          QStringLiteral("<style"), QStringLiteral("</style")}) {
        FUZZ_CHECK(occurrences(rest, marker) == occurrences(plain, marker));
    }

    QJsonParseError error;
    const QJsonObject parsed = QJsonDocument::fromJson(block.toUtf8(), &error).object();
    FUZZ_CHECK(error.error == QJsonParseError::NoError);
    FUZZ_CHECK(SavedSession::fromJson(parsed.value(QStringLiteral("session"))) == session);
    FUZZ_CHECK(parsed.value(QStringLiteral("scene")).toString() == scene.trimmed());
    if (summary) {
        FUZZ_CHECK(SessionSummary::fromJson(parsed.value(QStringLiteral("summary"))) == *summary);
    } else {
        FUZZ_CHECK(!parsed.contains(QStringLiteral("summary")));
    }
    return 0;
}
