#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

// Why a stored JSON value could not be read. `path` names the member that
// failed ("lines[2].date"), so a log line points at the fault.
struct JsonDecodeError {
    enum class Kind {
        InvalidJSON,   // not JSON at all, or not an object at the top
        MissingMember, // a required member is absent
        WrongType,     // a member holds another JSON type
        InvalidValue,  // right type, unusable value (a bad date or UUID text)
    };
    Kind kind = Kind::InvalidJSON;
    QString path{};
    QString detail{};

    QString description() const;
};

template <typename T> using JsonResult = std::expected<T, JsonDecodeError>;

// Strict readers shared by the stored value types: a required member must be
// present and of its type; an optional member may be absent or null. Members
// not asked for are ignored.
namespace JsonCoding {

// Parses a whole document that must hold one object.
JsonResult<QJsonObject> parseObject(const QByteArray& bytes);
// The same for the program's own files, refusing what JSON does not allow
// and Qt's reader lets through: a control character (a NUL, a raw line
// feed) inside a string, which JSON must escape.
JsonResult<QJsonObject> parseStrictObject(const QByteArray& bytes);

// QJsonDocument::fromJson, except that a raw U+FEFF inside a string is kept:
// Qt's reader drops one at the start of a string, and other writers (a tool
// that wrote a draft, a recogniser's reply) put it there unescaped. A
// byte-order mark before the document is still passed over.
QJsonDocument parseDocument(const QByteArray& bytes, QJsonParseError* error = nullptr);

// The document's text as QJsonDocument writes it, but with U+FEFF escaped
// as \ufeff: Qt's reader drops a raw one at the start of a string (a title
// or a line that begins with it would lose it), while the escaped form is
// read back as the same character by Qt and every other JSON reader.
QByteArray encodeDocument(const QJsonDocument& document, QJsonDocument::JsonFormat format);

QString memberPath(const QString& parent, const QString& key);
QString elementPath(const QString& parent, qsizetype index);

JsonResult<QJsonObject> requireObject(const QJsonValue& value, const QString& path);
JsonResult<QString> requireString(const QJsonObject& object, const QString& key,
                                  const QString& parent);
JsonResult<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key,
                                                  const QString& parent);
// Absent (or null) reads as false.
JsonResult<bool> optionalBool(const QJsonObject& object, const QString& key, const QString& parent);
JsonResult<QJsonArray> requireArray(const QJsonObject& object, const QString& key,
                                    const QString& parent);
JsonResult<QStringList> requireStringArray(const QJsonObject& object, const QString& key,
                                           const QString& parent);
// A JSON number without a fractional part that fits 64 bits.
JsonResult<std::int64_t> requireInteger(const QJsonObject& object, const QString& key,
                                        const QString& parent);
// A date in the internet form written by formatDate().
JsonResult<QDateTime> requireDate(const QJsonObject& object, const QString& key,
                                  const QString& parent);

// An array member whose elements T::fromJson(value, path) reads.
template <typename T>
JsonResult<QList<T>> decodeList(const QJsonObject& object, const QString& key,
                                const QString& parent) {
    const auto array = requireArray(object, key, parent);
    if (!array) {
        return std::unexpected(array.error());
    }
    QList<T> items;
    items.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        auto item = T::fromJson(array->at(i), elementPath(memberPath(parent, key), i));
        if (!item) {
            return std::unexpected(item.error());
        }
        items.append(std::move(*item));
    }
    return items;
}

template <typename T> QJsonArray encodeList(const QList<T>& items) {
    QJsonArray array;
    for (const T& item : items) {
        array.append(item.toJson());
    }
    return array;
}

// The first failure among several member reads, in argument order.
template <typename... Results>
std::optional<JsonDecodeError> firstError(const Results&... results) {
    std::optional<JsonDecodeError> found;
    ((found || results.has_value() || (found = results.error(), true)), ...);
    return found;
}

// "2025-03-04T05:06:07Z": UTC, whole seconds (any fraction is dropped).
QString formatDate(const QDateTime& date);
// Accepts exactly the form formatDate() writes.
std::optional<QDateTime> parseDate(const QString& text);

} // namespace JsonCoding
