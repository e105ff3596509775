#pragma once

// Small stand-ins for the disk-image, copy, signing and launch tools, written
// as shell scripts into a test's scratch folder, and helpers to build fake
// application bundles.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace StandIns {

inline bool writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

inline bool writeExecutable(const QString& path, const QByteArray& script) {
    return writeFile(path, "#!/bin/sh\n" + script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
}

inline int modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777)
                                                                    : -1;
}

inline QByteArray infoPlist(const QByteArray& identifier, const QByteArray& version) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                     "<plist version=\"1.0\">\n<dict>\n"
                     "\t<key>CFBundleName</key>\n\t<string>Quillmere</string>\n"
                     "\t<key>LSUIElement</key>\n\t<true/>\n"
                     "\t<key>CFBundleDocumentTypes</key>\n\t<array><dict><key>x</key>"
                     "<string>y</string></dict></array>\n";
    if (!identifier.isNull()) {
        xml += "\t<key>CFBundleIdentifier</key>\n\t<string>" + identifier + "</string>\n";
    }
    if (!version.isNull()) {
        xml += "\t<key>CFBundleShortVersionString</key>\n\t<string>" + version + "</string>\n";
    }
    return xml + "</dict>\n</plist>\n";
}

// A bundle folder with an Info.plist (unless `plist` is null) and an
// executable marker file whose content names the bundle.
inline bool makeBundle(const QString& path, const QByteArray& plist) {
    return (plist.isNull() || writeFile(path + "/Contents/Info.plist", plist)) &&
           writeFile(path + "/Contents/MacOS/Quillmere", QFileInfo(path).fileName().toUtf8());
}

// hdiutil: "attach ... -mountpoint MNT IMAGE" copies the folder that stands
// in for the image into MNT; "detach MNT -force" empties it. A file
// FAIL_ATTACH in the image fails loudly, FAIL_SILENT with status 3 and no
// output. Every call is logged.
inline QByteArray hdiutil(const QString& log) {
    return "log='" + log.toUtf8() + "'\n" + R"SH(printf '%s\n' "$*" >> "$log"
case "$1" in
attach)
    mnt="$5"; image="$6"
    if [ -e "$image/FAIL_ATTACH" ]; then
        echo "hdiutil: attach: verbose detail" >&2
        echo "hdiutil: attach failed - image not recognized" >&2
        exit 1
    fi
    [ -e "$image/FAIL_SILENT" ] && exit 3
    cp -R -- "$image/." "$mnt/" ;;
detach)
    find "$2" -mindepth 1 -delete ;;
*)  exit 1 ;;
esac
)SH";
}

// ditto SRC DST: copies; a file FAIL_COPY in SRC copies part of it and fails.
inline QByteArray ditto() {
    return R"SH(if [ -e "$1/FAIL_COPY" ]; then
    mkdir -p -- "$2/Contents"
    echo "ditto: $2/Contents/MacOS: Permission denied" >&2
    exit 1
fi
cp -R -- "$1" "$2"
)SH";
}

// codesign: "--verify --deep --strict B" fails when B holds
// Contents/BROKEN_SIGNATURE; "-dv B" prints the team from Contents/TEAM.
inline QByteArray codesign() {
    return R"SH(case "$1" in
--verify)
    if [ -e "$4/Contents/BROKEN_SIGNATURE" ]; then
        echo "$4: a sealed resource is missing or invalid" >&2
        exit 1
    fi ;;
-dv)
    echo "Executable=$2/Contents/MacOS/Quillmere" >&2
    if [ -f "$2/Contents/TEAM" ]; then
        echo "TeamIdentifier=$(cat -- "$2/Contents/TEAM")" >&2
    else
        echo "TeamIdentifier=not set" >&2
    fi ;;
*)  exit 1 ;;
esac
)SH";
}

// open: appends each argument on a line of its own to the log.
inline QByteArray open(const QString& log) {
    return "printf '%s\\n' \"$@\" >> '" + log.toUtf8() + "'\n";
}

} // namespace StandIns
