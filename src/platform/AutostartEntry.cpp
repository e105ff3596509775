#include "platform/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>

namespace AutostartEntry {

namespace {

// An entry is a few hundred bytes; anything far larger is not ours to parse.
constexpr qint64 largestEntryBytes = 64 * 1024;

// The escapes of a string value, which readers undo before the Exec quoting.
QString escapedStringValue(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Whether the main group hides the entry or switches it off; keys of other
// groups (actions) say nothing about starting at login.
bool switchedOff(const QString& text) {
    bool inMainGroup = false;
    for (const QStringView rawLine : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || line.startsWith(QLatin1Char('#')) || equals < 0) {
            continue;
        }
        const QStringView key = line.left(equals).trimmed();
        const QStringView value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") &&
             value == QLatin1String("false"))) {
            return true;
        }
    }
    return false;
}

} // namespace

QString path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/quillmere.desktop");
}

bool isEnabled() {
    QFile file(path());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.read(largestEntryBytes + 1);
    if (bytes.size() > largestEntryBytes) {
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError() && !switchedOff(text);
}

QString execArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');
        }
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapedStringValue(quoted);
}

QString entryText(const QString& executable) {
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillmere\n"
                          "Comment=实时转写系统音频与麦克风\n"
                          "Exec=") +
           execArgument(executable) +
           QStringLiteral("\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n");
}

std::expected<void, QString> enable(const QString& executable) {
    if (executable.isEmpty() || !QFileInfo(executable).isAbsolute()) {
        return std::unexpected(QStringLiteral("无法确定程序自身的路径"));
    }
    const QString file = path();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(QStringLiteral("无法创建文件夹 ") + folder);
    }
    QSaveFile out(file);
    const QByteArray bytes = entryText(executable).toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        return std::unexpected(QStringLiteral("无法写入 ") + file + QStringLiteral("（") +
                               out.errorString() + QStringLiteral("）"));
    }
    return {};
}

std::expected<void, QString> disable() {
    const QString file = path();
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) {
        return {};
    }
    QFile entry(file);
    if (!entry.remove()) {
        return std::unexpected(QStringLiteral("无法删除 ") + file + QStringLiteral("（") +
                               entry.errorString() + QStringLiteral("）"));
    }
    return {};
}

} // namespace AutostartEntry
