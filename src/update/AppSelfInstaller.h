#pragma once

#include "update/SemanticVersion.h"
#include "update/UpdateError.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <expected>
#include <optional>

// Turns a downloaded disk image into an installed new version: staging
// (mount, copy the application out, unmount, check identity, version and code
// signature) and the hand-over to the swap script that replaces the installed
// application once this process has exited. Every failure is
// InstallVerificationFailed with the step's text, except a failure to make
// the work folder (FileSystem). The installed application is never touched
// before the swap.
//
// The system tools are passed in by the caller; the defaults are where the
// disk-image platform keeps them. Where they are missing (as on Linux),
// mounting fails and nothing is ever staged: downloaded code whose signature
// cannot be checked is never run.
namespace AppSelfInstaller {

struct Tools {
    QString hdiutil = QStringLiteral("/usr/bin/hdiutil");
    QString ditto = QStringLiteral("/usr/bin/ditto");
    QString codesign = QStringLiteral("/usr/bin/codesign");
    QString osascript = QStringLiteral("/usr/bin/osascript");
    QString open = QStringLiteral("/usr/bin/open");
    QString shell = QStringLiteral("/bin/sh");
};

struct StagedUpdateBundle {
    QString workDirectory; // "qm-stage-<UUID>" in the private temporary folder
    QString stagedAppURL;  // <workDirectory>/staged/Quillmere.app

    friend bool operator==(const StagedUpdateBundle&, const StagedUpdateBundle&) = default;
};

struct StageOptions {
    Tools tools{};
    // The running program's bundle, whose signing team the staged copy must
    // share; empty for the bundle this program's own executable lives in.
    QString runningBundle{};
};

inline constexpr const char* bundleIdentifier = "com.oskel.quillmere";

// Whether an update can be staged here at all: the disk-image, copy and
// signing tools are there to run. They are not on Linux, where staging could
// only fail after the whole download; there the program offers the download
// page instead of the one-click update.
bool canStage(const Tools& tools = {});

// Runs `path` with `arguments` to the end and returns its standard output and
// standard error joined by a line break and trimmed. A non-zero exit fails
// with label + "（" + the output's last non-empty line (or "退出码 " + the
// status) + "）"; a program that cannot start fails with label + "：" + the
// reason. Blocks.
std::expected<QString, UpdateError> runCommand(const QString& path, const QStringList& arguments,
                                               const QString& label);

// Blocks while the tools run: call it from a worker thread. On success the
// work folder is kept for the swap script; on every failure it is removed
// and the image detached.
std::expected<StagedUpdateBundle, UpdateError>
stage(const QString& dmgPath, const QString& expectedBundleIdentifier,
      const std::optional<SemanticVersion>& expectedVersion, const StageOptions& options = {});

// The signing team of an ".app" bundle, from the signing tool; nothing for
// anything else, an unsigned bundle or a failing tool.
std::optional<QString> teamIdentifier(const QString& bundlePath, const Tools& tools = {});

// The ".app" bundle an executable lives in (the nearest ancestor folder whose
// name ends in ".app"), or the executable's own path when there is none.
QString owningBundle(const QString& executablePath);

// Where the new version goes: the running bundle itself, or
// "/Applications/Quillmere.app" when the program does not run from an
// ".app" bundle, runs from a mounted image or from a translocated copy.
QString installTargetURL(const QString& runningBundlePath);

// The fixed text of the swap script.
QString swapScriptText();

struct SwapScriptInvocation {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
};

// The shell, its arguments (the script, its name and its six arguments, with
// every path made absolute) and the environment that names the tools.
SwapScriptInvocation swapScriptInvocation(std::int32_t pid, const StagedUpdateBundle& bundle,
                                          const QString& target,
                                          const std::optional<QString>& dmgPath, bool relaunch,
                                          const Tools& tools = {});

// Starts the swap script detached from this process, with its standard
// streams on the null device, and returns at once. The script waits for
// process `pid` to exit, replaces `target` with the staged copy and, with
// `relaunch`, opens the new version.
std::expected<void, UpdateError>
launchSwapScript(std::int32_t pid, const StagedUpdateBundle& bundle, const QString& target,
                 const std::optional<QString>& dmgPath, bool relaunch, const Tools& tools = {});

} // namespace AppSelfInstaller
