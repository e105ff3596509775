#include "update/AppSelfInstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

namespace AppSelfInstaller {

namespace {

QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

QString lastNonEmptyLine(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty()) {
            return line;
        }
    }
    return {};
}

bool hasAppExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("app");
}

} // namespace

bool canStage(const Tools& tools) {
    for (const QString& tool : {tools.hdiutil, tools.ditto, tools.codesign}) {
        const QFileInfo info(tool);
        if (!info.isFile() || !info.isExecutable()) {
            return false;
        }
    }
    return true;
}

std::expected<QString, UpdateError> runCommand(const QString& path, const QStringList& arguments,
                                               const QString& label) {
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1)) {
        return std::unexpected(UpdateError::installVerificationFailed(label + QStringLiteral("：") +
                                                                      process.errorString()));
    }
    process.waitForFinished(-1);
    const QString output = (decodeUtf8(process.readAllStandardOutput()) + QLatin1Char('\n') +
                            decodeUtf8(process.readAllStandardError()))
                               .trimmed();
    // A tool killed by a signal has not vouched for anything either.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        return output;
    }
    QString detail = lastNonEmptyLine(output);
    if (detail.isEmpty()) {
        detail = QStringLiteral("退出码 %1").arg(process.exitCode());
    }
    return std::unexpected(UpdateError::installVerificationFailed(label + QStringLiteral("（") +
                                                                  detail + QStringLiteral("）")));
}

std::optional<QString> teamIdentifier(const QString& bundlePath, const Tools& tools) {
    if (!hasAppExtension(bundlePath)) {
        return std::nullopt;
    }
    const auto output = runCommand(tools.codesign, {QStringLiteral("-dv"), bundlePath},
                                   QStringLiteral("执行系统命令失败"));
    if (!output) {
        return std::nullopt;
    }
    static const QLatin1String prefix("TeamIdentifier=");
    for (const QString& line : output->split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!line.startsWith(prefix)) {
            continue;
        }
        const QString value = line.mid(prefix.size()).trimmed();
        if (!value.isEmpty() && value != QLatin1String("not set")) {
            return value;
        }
    }
    return std::nullopt;
}

QString owningBundle(const QString& executablePath) {
    // By text, not through QDir: the folders need not exist to be named.
    QString folder = QDir::cleanPath(QFileInfo(executablePath).absolutePath());
    for (;;) {
        if (hasAppExtension(folder)) {
            return folder;
        }
        const QString parent = QFileInfo(folder).path();
        if (parent == folder) {
            return executablePath;
        }
        folder = parent;
    }
}

QString installTargetURL(const QString& runningBundlePath) {
    const QString path = QDir::cleanPath(QFileInfo(runningBundlePath).absoluteFilePath());
    if (!hasAppExtension(path) || path.startsWith(QLatin1String("/Volumes/")) ||
        path.contains(QLatin1String("/AppTranslocation/"))) {
        return QStringLiteral("/Applications/Quillmere.app");
    }
    return path;
}

} // namespace AppSelfInstaller
