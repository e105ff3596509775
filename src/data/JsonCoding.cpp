/*
 * Reads typed values out of JSON bytes and writes documents back, with failures returned as a
 * JsonDecodeError rather than thrown. Bytes go through parseDocument(), then parseObject() or its
 * stricter form, and the object obtained is handed to the member readers. Those take the path of
 * the object they read from, so that an error names the member by its full path. No call leaves
 * state behind for the next.
 */
#include "data/JsonCoding.h"

#include "data/DateText.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

QString JsonDecodeError::description() const {
    switch (kind) {
    case Kind::InvalidJSON:
        return QStringLiteral("不是有效的 JSON 对象：%1").arg(detail);
    case Kind::MissingMember:
        return QStringLiteral("缺少必需的字段“%1”").arg(path);
    case Kind::WrongType:
        // Both texts go into one arg() call, so a "%2" inside a path is not taken for a
        // placeholder.
        return QStringLiteral("字段“%1”的类型不正确，应为%2").arg(path, detail);
    case Kind::InvalidValue:
        return QStringLiteral("字段“%1”的值无效：%2").arg(path, detail);
    }
    return {};
}

namespace JsonCoding {

namespace {

JsonDecodeError error(JsonDecodeError::Kind kind, QString path, QString detail = {}) {
    return JsonDecodeError{kind, std::move(path), std::move(detail)};
}

// A present member that `isType` accepts; `typeName` names the type wanted.
JsonResult<QJsonValue> requireMember(const QJsonObject& object, const QString& key,
                                     const QString& parent, bool (QJsonValue::*isType)() const,
                                     const QString& typeName) {
    // Looked up with constFind() to tell a missing member from a null one: null is present, and
    // fails the type check below instead.
    const auto it = object.constFind(key);
    if (it == object.constEnd()) {
        return std::unexpected(
            error(JsonDecodeError::Kind::MissingMember, memberPath(parent, key)));
    }
    const QJsonValue value = it.value();
    if (!(value.*isType)()) {
        return std::unexpected(
            error(JsonDecodeError::Kind::WrongType, memberPath(parent, key), typeName));
    }
    return value;
}

const QByteArray rawBOM("\xEF\xBB\xBF");

// The bytes with every U+FEFF that stands inside a string escaped; the rest,
// valid or not, is left for the reader to judge.
QByteArray escapeBOMsInStrings(const QByteArray& bytes, qsizetype from) {
    QByteArray out;
    // Each escape turns three bytes into six, so the eight spare bytes hold two of them before the
    // buffer has to grow.
    out.reserve(bytes.size() + 8);
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // After a backslash the mark is copied as it is. Escaping it there would put two
        // backslashes in a row, a valid escape followed by the plain text "ufeff", and so hide a
        // broken escape from the parser.
        if (i >= from && inString && !escaped && c == rawBOM[0] &&
            QByteArrayView(bytes).sliced(i).startsWith(rawBOM)) {
            out += "\\ufeff";
            // Steps over two of the three bytes; the loop's own increment takes the third.
            i += rawBOM.size() - 1;
            continue;
        }
        out += c;
        if (escaped) {
            escaped = false;
        } else if (inString && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = !inString;
        }
    }
    return out;
}

} // namespace

// A mark at the very start is left in place, and the bytes are copied only when another follows
// it. The offset in `error` then counts in the escaped copy, three further on for each mark
// escaped before it.
QJsonDocument parseDocument(const QByteArray& bytes, QJsonParseError* error) {
    const qsizetype body = bytes.startsWith(rawBOM) ? rawBOM.size() : 0;
    if (bytes.indexOf(rawBOM, body) < 0) {
        return QJsonDocument::fromJson(bytes, error);
    }
    return QJsonDocument::fromJson(escapeBOMsInStrings(bytes, body), error);
}

JsonResult<QJsonObject> parseObject(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = parseDocument(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return std::unexpected(
            error(JsonDecodeError::Kind::InvalidJSON, {}, parseError.errorString()));
    }
    // An array at the top level parses without error, so it is refused here, under the same kind
    // as broken text and with no path.
    if (!document.isObject()) {
        return std::unexpected(
            error(JsonDecodeError::Kind::InvalidJSON, {}, QStringLiteral("顶层不是对象")));
    }
    return document.object();
}

// Goes over the original bytes a second time once parseObject() has accepted them, since the
// parsed object no longer shows whether a control character was escaped.
JsonResult<QJsonObject> parseStrictObject(const QByteArray& bytes) {
    auto object = parseObject(bytes);
    if (!object) {
        return object;
    }
    // The text parsed, so its strings start and end where the quotes say.
    bool inString = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Unsigned, as the bytes of non-ASCII characters could otherwise be negative and pass for
        // control characters below.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (!inString) {
            inString = c == '"';
        } else if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inString = false;
        } else if (c < 0x20) {
            return std::unexpected(error(JsonDecodeError::Kind::InvalidJSON, {},
                                         QStringLiteral("字符串中有未转义的控制字符")));
        }
    }
    return object;
}

QByteArray encodeDocument(const QJsonDocument& document, QJsonDocument::JsonFormat format) {
    QByteArray bytes = document.toJson(format);
    // The writer's output is valid UTF-8, in which these three bytes are
    // U+FEFF and nothing else; outside strings it writes only ASCII.
    if (bytes.contains(rawBOM)) {
        // With no raw mark left, parseDocument() reads this output back without making its escaped
        // copy.
        bytes.replace(rawBOM, QByteArrayLiteral("\\ufeff"));
    }
    return bytes;
}

// "a" and "b" give "a.b"; at the top level, where the parent is empty, the key stands alone.
QString memberPath(const QString& parent, const QString& key) {
    return parent.isEmpty() ? key : parent + QLatin1Char('.') + key;
}

QString elementPath(const QString& parent, qsizetype index) {
    return QStringLiteral("%1[%2]").arg(parent).arg(index);
}

JsonResult<QJsonObject> requireObject(const QJsonValue& value, const QString& path) {
    if (!value.isObject()) {
        return std::unexpected(
            error(JsonDecodeError::Kind::WrongType, path, QStringLiteral("对象")));
    }
    return value.toObject();
}

JsonResult<QString> requireString(const QJsonObject& object, const QString& key,
                                  const QString& parent) {
    const auto v =
        requireMember(object, key, parent, &QJsonValue::isString, QStringLiteral("字符串"));
    if (!v) {
        return std::unexpected(v.error());
    }
    return v->toString();
}

JsonResult<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key,
                                                  const QString& parent) {
    const QJsonValue v = object.value(key);
    // Missing and null both give an empty optional, while an empty string counts as a value.
    if (v.isUndefined() || v.isNull()) {
        return std::optional<QString>{};
    }
    if (!v.isString()) {
        return std::unexpected(error(JsonDecodeError::Kind::WrongType, memberPath(parent, key),
                                     QStringLiteral("字符串")));
    }
    return std::optional<QString>{v.toString()};
}

JsonResult<bool> optionalBool(const QJsonObject& object, const QString& key,
                              const QString& parent) {
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull()) {
        // Missing and null read as false, so a caller cannot tell them from a false that was
        // written out.
        return false;
    }
    if (!v.isBool()) {
        return std::unexpected(error(JsonDecodeError::Kind::WrongType, memberPath(parent, key),
                                     QStringLiteral("布尔值")));
    }
    return v.toBool();
}

JsonResult<QJsonArray> requireArray(const QJsonObject& object, const QString& key,
                                    const QString& parent) {
    const auto v = requireMember(object, key, parent, &QJsonValue::isArray, QStringLiteral("数组"));
    if (!v) {
        return std::unexpected(v.error());
    }
    return v->toArray();
}

JsonResult<QStringList> requireStringArray(const QJsonObject& object, const QString& key,
                                           const QString& parent) {
    const auto array = requireArray(object, key, parent);
    if (!array) {
        return std::unexpected(array.error());
    }
    QStringList strings;
    strings.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue v = array->at(i);
        if (!v.isString()) {
            // The first element of another type fails the whole array, and the path points at it:
            // the third of "b" in "a" is "a.b[2]".
            return std::unexpected(error(JsonDecodeError::Kind::WrongType,
                                         elementPath(memberPath(parent, key), i),
                                         QStringLiteral("字符串")));
        }
        strings.append(v.toString());
    }
    return strings;
}

JsonResult<std::int64_t> requireInteger(const QJsonObject& object, const QString& key,
                                        const QString& parent) {
    const QString integer = QStringLiteral("整数");
    // Qt reports whole numbers as isDouble() too, so this lets through any number and the check
    // below sorts out fractions.
    const auto v = requireMember(object, key, parent, &QJsonValue::isDouble, integer);
    if (!v) {
        return std::unexpected(v.error());
    }
    // Integers parsed from the text are held exactly; anything else is a
    // double that must be whole and inside the 64-bit range.
    const double d = v->toDouble();
    // 2.0 passes and 2.5 does not. The limits are -2^63, which fits in 64 bits, and 2^63, which is
    // one too many; hence "<" for one and ">=" for the other, which keeps the cast of `d` below
    // defined.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 ||
        d >= 9.2233720368547758e18) {
        return std::unexpected(
            error(JsonDecodeError::Kind::WrongType, memberPath(parent, key), integer));
    }
    // Takes the integer as stored, since `d` may be rounded: 9007199254740993 becomes
    // 9007199254740992 as a double.
    return static_cast<std::int64_t>(v->toInteger(static_cast<qint64>(d)));
}

JsonResult<QDateTime> requireDate(const QJsonObject& object, const QString& key,
                                  const QString& parent) {
    const auto text = requireString(object, key, parent);
    if (!text) {
        return std::unexpected(text.error());
    }
    const auto date = parseDate(*text);
    if (!date) {
        // The member is a string, as wanted, so the fault lies in its value and the text itself is
        // quoted in the detail.
        return std::unexpected(error(JsonDecodeError::Kind::InvalidValue, memberPath(parent, key),
                                     QStringLiteral("日期“%1”不是 UTC 时间格式").arg(*text)));
    }
    return *date;
}

QString formatDate(const QDateTime& date) {
    return DateText::iso(date);
}

// Empty when DateText does not accept the text, which requireDate() reports as InvalidValue.
std::optional<QDateTime> parseDate(const QString& text) {
    return DateText::parseISO(text);
}

} // namespace JsonCoding
