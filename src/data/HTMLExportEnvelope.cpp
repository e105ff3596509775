#include "data/DateText.h"
#include "data/HTMLExporter.h"
#include "data/JsonCoding.h"

#include <QJsonArray>

namespace HTMLExporter {

namespace {

// The data block is written as QJsonDocument::toJson(Compact) would write it
// (keys in the object's sorted order, characters beyond ASCII as they are, a
// lone surrogate as \uXXXX), but straight into the page's text: for a long
// session, building a QJsonObject per line and then the UTF-8 document cost
// more than all the rest of the page. It is also safe inside a script
// element: "</" goes out as "<\/", and "<!--", which would switch the HTML
// parser into a state in which "</script>" no longer closes anything, as
// "\u003c!--". Both occur only inside strings, where the escaped forms read
// back as the same characters.

void appendHexUnit(QString& out, char16_t unit) {
    static constexpr char digits[] = "0123456789abcdef";
    out += QLatin1String("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += QLatin1Char(digits[(unit >> shift) & 0xf]);
    }
}

void appendString(QString& out, QStringView text) {
    out += QLatin1Char('"');
    const qsizetype size = text.size();
    qsizetype run = 0; // start of the characters not yet written
    const auto flush = [&](qsizetype upTo) { out.append(text.sliced(run, upTo - run)); };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text[i].unicode();
        // Qt's own JSON reader drops a raw U+FEFF (the byte-order mark) even
        // inside a string; escaped, every reader keeps it.
        if (unit >= 0x20 && unit != u'"' && unit != u'\\' && unit != u'<' && unit != 0xFEFF &&
            !QChar::isSurrogate(unit)) {
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i; // a whole pair goes out as it is
            continue;
        }
        if (unit == u'<') {
            if (text.sliced(i).startsWith(QLatin1String("<!--"))) {
                flush(i);
                out += QLatin1String("\\u003c");
                run = i + 1;
            } else if (i + 1 < size && text[i + 1] == u'/') {
                flush(i + 1);
                out += QLatin1Char('\\');
                run = i + 1;
            }
            continue;
        }
        flush(i);
        run = i + 1;
        switch (unit) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default: // another control character, U+FEFF, or a surrogate without its other half
            appendHexUnit(out, unit);
        }
    }
    flush(size);
    out += QLatin1Char('"');
}

void appendValue(QString& out, const QJsonValue& value);

// `lines`, when given, is written in place of the object's own "lines".
void appendObject(QString& out, const QJsonObject& object,
                  const QList<SavedSession::Line>* lines = nullptr);

void appendArray(QString& out, const QJsonArray& array) {
    out += QLatin1Char('[');
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i > 0) {
            out += QLatin1Char(',');
        }
        appendValue(out, array.at(i));
    }
    out += QLatin1Char(']');
}

void appendValue(QString& out, const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QLatin1String("null");
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        break;
    case QJsonValue::Double:
        if (const QVariant number = value.toVariant(); number.typeId() == QMetaType::LongLong) {
            out += QString::number(number.toLongLong());
        } else if (const double d = value.toDouble(); qIsFinite(d)) {
            out += QString::number(d, 'g', QLocale::FloatingPointShortest);
        } else {
            out += QLatin1String("null");
        }
        break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray());
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject());
        break;
    }
}

// One line as SavedSession::Line::toJson() has it, keys sorted: every key
// the session file has, the marker of lost speech and the recogniser's own
// text included.
void appendLine(QString& out, const SavedSession::Line& line) {
    out += QLatin1String("{\"date\":\"");
    DateText::appendISO(out, line.date);
    out += QLatin1Char('"');
    if (line.originalText) {
        out += QLatin1String(",\"originalText\":");
        appendString(out, *line.originalText);
    }
    if (line.recognizedText) {
        out += QLatin1String(",\"recognizedText\":");
        appendString(out, *line.recognizedText);
    }
    if (const std::optional<QString> speaker = Speaker::textOf(line.speaker)) {
        out += QLatin1String(",\"speaker\":");
        appendString(out, *speaker);
    }
    out += QLatin1String(",\"text\":");
    appendString(out, line.text);
    if (line.unrecognized) {
        out += QLatin1String(",\"unrecognized\":true");
    }
    out += QLatin1Char('}');
}

void appendObject(QString& out, const QJsonObject& object, const QList<SavedSession::Line>* lines) {
    out += QLatin1Char('{');
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first) {
            out += QLatin1Char(',');
        }
        first = false;
        appendString(out, it.key());
        out += QLatin1Char(':');
        if (lines && it.key() == QLatin1String("lines")) {
            out += QLatin1Char('[');
            for (qsizetype i = 0; i < lines->size(); ++i) {
                if (i > 0) {
                    out += QLatin1Char(',');
                }
                appendLine(out, lines->at(i));
            }
            out += QLatin1Char(']');
        } else {
            appendValue(out, it.value());
        }
    }
    out += QLatin1Char('}');
}

} // namespace

QJsonObject ExportEnvelope::toJson() const {
    QJsonObject object{
        {QStringLiteral("exportedAt"), JsonCoding::formatDate(exportedAt)},
        {QStringLiteral("scene"), scene},
        {QStringLiteral("session"), session.toJson()},
    };
    if (summary) {
        object.insert(QStringLiteral("summary"), summary->toJson());
    }
    return object;
}

QString dataBlockJSON(const ExportEnvelope& envelope) {
    // Everything but the session's lines goes through the envelope's JSON
    // object; the lines are written from the session itself.
    ExportEnvelope rest = envelope;
    rest.session.lines.clear();
    const QJsonObject object = rest.toJson();

    QString text;
    text.reserve(envelope.session.lines.size() * 160 + 4096);
    text += QLatin1Char('{');
    bool first = true;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!first) {
            text += QLatin1Char(',');
        }
        first = false;
        appendString(text, it.key());
        text += QLatin1Char(':');
        if (it.key() == QLatin1String("session")) {
            appendObject(text, it.value().toObject(), &envelope.session.lines);
        } else {
            appendValue(text, it.value());
        }
    }
    text += QLatin1Char('}');
    return text;
}

} // namespace HTMLExporter
