#include "update/AppSelfInstaller.h"

#include "update/SwapScriptText.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace AppSelfInstaller {

namespace {

// The script refuses relative paths, and an absolute one can never be read
// as an option by the tools it calls.
QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString swapScriptText() {
    return QString::fromUtf8(swapScriptSource);
}

SwapScriptInvocation swapScriptInvocation(std::int32_t pid, const StagedUpdateBundle& bundle,
                                          const QString& target,
                                          const std::optional<QString>& dmgPath, bool relaunch,
                                          const Tools& tools) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QM_DITTO"), tools.ditto);
    environment.insert(QStringLiteral("QM_OPEN"), tools.open);
    environment.insert(QStringLiteral("QM_OSASCRIPT"), tools.osascript);
    environment.remove(QStringLiteral("QM_ADMIN_PROGRAM"));
    const bool hasImage = dmgPath && !dmgPath->isEmpty();
    return {
        .program = tools.shell,
        .arguments = {QStringLiteral("-c"), swapScriptText(), QStringLiteral("quillmere-updater"),
                      QString::number(pid), absolute(bundle.stagedAppURL), absolute(target),
                      absolute(bundle.workDirectory), hasImage ? absolute(*dmgPath) : QString(),
                      relaunch ? QStringLiteral("1") : QStringLiteral("0")},
        .environment = environment,
    };
}

std::expected<void, UpdateError>
launchSwapScript(std::int32_t pid, const StagedUpdateBundle& bundle, const QString& target,
                 const std::optional<QString>& dmgPath, bool relaunch, const Tools& tools) {
    const SwapScriptInvocation invocation =
        swapScriptInvocation(pid, bundle, target, dmgPath, relaunch, tools);
    QProcess process;
    process.setProgram(invocation.program);
    process.setArguments(invocation.arguments);
    process.setProcessEnvironment(invocation.environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        return std::unexpected(UpdateError::installVerificationFailed(
            QStringLiteral("无法启动后台更新器：") + process.errorString()));
    }
    return {};
}

} // namespace AppSelfInstaller
