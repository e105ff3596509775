// The Info.plist reader of the installer. Law: the keys and texts it reads,
// written out again as a property list, read back the same.
#include "FuzzSupport.h"

#include "update/InfoPlist.h"

namespace {

// Text content as XML: a carriage return only survives as a reference, since
// a reader turns a literal one into a line feed.
QByteArray escaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'\r':
            out += QStringLiteral("&#13;");
            break;
        default:
            out += c;
        }
    }
    return out.toUtf8();
}

// Whether XML can carry the text at all. The reader follows the declared
// encoding, and a document in one Qt cannot decode strictly may yield
// characters XML has no form for; such a text cannot be written back.
bool isXmlText(const QString& text) {
    if (!text.isValidUtf16()) {
        return false;
    }
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries =
        InfoPlist::parseTopLevel(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!entries) {
        return 0;
    }
    for (const auto& [key, value] : *entries) {
        if (!isXmlText(key) || !isXmlText(value.value_or(QString()))) {
            return 0;
        }
    }
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : *entries) {
        xml += "<key>" + escaped(key) + "</key>";
        xml += value ? "<string>" + escaped(*value) + "</string>" : QByteArray("<true/>");
    }
    xml += "</dict></plist>\n";
    FUZZ_CHECK(InfoPlist::parseTopLevel(xml) == entries);
    return 0;
}
