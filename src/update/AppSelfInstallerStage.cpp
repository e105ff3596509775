#include "update/AppSelfInstaller.h"
#include "update/InfoPlist.h"
#include "update/UpdateLog.h"
#include "update/UpdateTempFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace AppSelfInstaller {

namespace {

const QString appName = QStringLiteral("Quillmere.app");

bool hasAppExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("app");
}

// The listing is sorted by code point so that "the first bundle" is the same
// on every file system and every run.
std::optional<QString> findApplication(const QString& mountPoint) {
    QStringList names =
        QDir(mountPoint)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Unsorted);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    if (names.contains(appName)) {
        return appName;
    }
    const auto found = std::find_if(names.cbegin(), names.cend(), hasAppExtension);
    if (found == names.cend()) {
        return std::nullopt;
    }
    return *found;
}

UpdateError failed(const QString& text) {
    return UpdateError::installVerificationFailed(text);
}

// Steps 2 to 9 of staging; `mounted` tells the caller whether the image still
// needs detaching.
std::expected<void, UpdateError> mountCopyAndCheck(const QString& dmgPath, const QString& work,
                                                   const QString& expectedBundleIdentifier,
                                                   const std::optional<SemanticVersion>& expected,
                                                   const StageOptions& options, bool& mounted) {
    const Tools& tools = options.tools;
    const QString mountPoint = work + QStringLiteral("/mnt");
    const QString stagedApp = work + QStringLiteral("/staged/") + appName;

    if (auto attached = runCommand(tools.hdiutil,
                                   {QStringLiteral("attach"), QStringLiteral("-nobrowse"),
                                    QStringLiteral("-readonly"), QStringLiteral("-mountpoint"),
                                    mountPoint, dmgPath},
                                   QStringLiteral("挂载 DMG 镜像失败"));
        !attached) {
        return std::unexpected(attached.error());
    }
    mounted = true;

    const auto found = findApplication(mountPoint);
    if (!found) {
        return std::unexpected(failed(QStringLiteral("DMG 镜像中未找到应用程序包")));
    }
    if (auto copied = runCommand(tools.ditto, {mountPoint + QLatin1Char('/') + *found, stagedApp},
                                 QStringLiteral("提取应用程序包失败"));
        !copied) {
        return std::unexpected(copied.error());
    }
    if (auto detached = runCommand(tools.hdiutil,
                                   {QStringLiteral("detach"), mountPoint, QStringLiteral("-force")},
                                   QStringLiteral("执行系统命令失败"));
        !detached) {
        qCWarning(lcUpdate) << "detaching the update image failed:" << detached.error().text;
    }
    mounted = false;

    const auto plist = InfoPlist::readTopLevel(stagedApp + QStringLiteral("/Contents/Info.plist"));
    const auto identifier = plist && plist->contains(QStringLiteral("CFBundleIdentifier"))
                                ? plist->at(QStringLiteral("CFBundleIdentifier"))
                                : std::nullopt;
    if (!identifier) {
        return std::unexpected(failed(QStringLiteral("应用包缺少有效的 Info.plist")));
    }
    if (*identifier != expectedBundleIdentifier) {
        return std::unexpected(
            failed(QStringLiteral("应用标识符不匹配（") + *identifier + QStringLiteral("）")));
    }

    if (expected) {
        const auto entry = plist->find(QStringLiteral("CFBundleShortVersionString"));
        const QString found =
            entry != plist->end() && entry->second ? *entry->second : QStringLiteral("0.0.0");
        const auto version = SemanticVersion::parse(found);
        if (!version || *version < *expected) {
            return std::unexpected(
                failed(QStringLiteral("下载的 DMG 内实际版本为 v") + found +
                       QStringLiteral("，低于服务端发布的 v") + expected->description() +
                       QStringLiteral("（请检查后台 DMG 下载链接是否仍指向旧包）")));
        }
    }

    if (auto verified = runCommand(tools.codesign,
                                   {QStringLiteral("--verify"), QStringLiteral("--deep"),
                                    QStringLiteral("--strict"), stagedApp},
                                   QStringLiteral("新版本代码签名完整性校验未通过"));
        !verified) {
        return std::unexpected(verified.error());
    }

    const QString running = options.runningBundle.isEmpty()
                                ? owningBundle(QCoreApplication::applicationFilePath())
                                : options.runningBundle;
    const auto ownTeam = teamIdentifier(running, tools);
    if (ownTeam && !ownTeam->isEmpty() && teamIdentifier(stagedApp, tools) != ownTeam) {
        return std::unexpected(failed(QStringLiteral("开发者签名团队不一致")));
    }
    return {};
}

} // namespace

std::expected<StagedUpdateBundle, UpdateError>
stage(const QString& dmgPath, const QString& expectedBundleIdentifier,
      const std::optional<SemanticVersion>& expectedVersion, const StageOptions& options) {
    const auto temp = UpdateTempFolder::path();
    if (!temp) {
        return std::unexpected(UpdateError::fileSystem(temp.error()));
    }
    const QString work = *temp + QStringLiteral("/qm-stage-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (auto made = UpdateTempFolder::makePrivateFolder(work, true); !made) {
        return std::unexpected(UpdateError::fileSystem(made.error()));
    }
    if (!QDir().mkpath(work + QStringLiteral("/mnt")) ||
        !QDir().mkpath(work + QStringLiteral("/staged"))) {
        QDir(work).removeRecursively();
        return std::unexpected(
            UpdateError::fileSystem(QStringLiteral("无法创建文件夹：%1").arg(work)));
    }

    bool mounted = false;
    const auto checked =
        mountCopyAndCheck(QFileInfo(dmgPath).absoluteFilePath(), work, expectedBundleIdentifier,
                          expectedVersion, options, mounted);
    // detachAndCleanUp: runs on every way out.
    if (mounted) {
        (void)runCommand(
            options.tools.hdiutil,
            {QStringLiteral("detach"), work + QStringLiteral("/mnt"), QStringLiteral("-force")},
            QStringLiteral("执行系统命令失败"));
    }
    if (!checked) {
        QDir(work).removeRecursively();
        return std::unexpected(checked.error());
    }
    return StagedUpdateBundle{work, work + QStringLiteral("/staged/") + appName};
}

} // namespace AppSelfInstaller
