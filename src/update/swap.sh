# Replaces the installed application with a staged update once the program
# that started this script has exited, then optionally opens the new version.
#
# Arguments: the old process id, the staged bundle, the target bundle, the
# work folder, the disk image (or an empty text) and "1" to relaunch. Every
# path must be absolute. The tools come from QM_DITTO, QM_OPEN and
# QM_OSASCRIPT, with the system's own paths as defaults.
#
# Every expansion is quoted, paths follow "--" wherever a utility takes
# options, and only a work folder named "qm-stage-<hex>..." is ever removed.

trap '' HUP INT TERM

[ "$#" -eq 6 ] || exit 1
OLD_PID="$1"
STAGED_APP="$2"
TARGET_APP="$3"
WORK_DIR="$4"
DMG_PATH="$5"
SHOULD_RELAUNCH="$6"
BACKUP_APP="$WORK_DIR/Quillmere-backup.app"
DITTO="${QM_DITTO:-/usr/bin/ditto}"
OPEN="${QM_OPEN:-/usr/bin/open}"
OSASCRIPT="${QM_OSASCRIPT:-/usr/bin/osascript}"

case "$OLD_PID" in
'' | 0* | *[!0-9]*) exit 1 ;;
esac
for path in "$STAGED_APP" "$TARGET_APP" "$WORK_DIR" "$DITTO" "$OPEN" "$OSASCRIPT"; do
    case "$path" in
    /*) ;;
    *) exit 1 ;;
    esac
done
case "$DMG_PATH" in
'' | /*) ;;
*) exit 1 ;;
esac

remove_work_dir() {
    case "${WORK_DIR##*/}" in
    qm-stage-[0-9A-F]*) rm -rf -- "$WORK_DIR" ;;
    esac
}

relaunch() {
    # The new version must not inherit the signals this script ignores.
    if [ "$SHOULD_RELAUNCH" = 1 ]; then
        (trap - HUP INT TERM && exec "$OPEN" "$TARGET_APP")
    fi
}

tries=0
while [ "$tries" -lt 150 ] && kill -0 "$OLD_PID" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
if kill -0 "$OLD_PID" 2>/dev/null; then
    remove_work_dir
    exit 1
fi

TARGET_PARENT="${TARGET_APP%/*}"
[ -n "$TARGET_PARENT" ] || TARGET_PARENT=/
mkdir -p -- "$TARGET_PARENT" 2>/dev/null

if [ -w "$TARGET_PARENT" ] && { [ ! -e "$TARGET_APP" ] || [ -w "$TARGET_APP" ]; }; then
    if [ -e "$TARGET_APP" ]; then
        if ! mv -- "$TARGET_APP" "$BACKUP_APP"; then
            remove_work_dir
            exit 1
        fi
    fi
    if "$DITTO" "$STAGED_APP" "$TARGET_APP"; then
        remove_work_dir
        if [ -n "$DMG_PATH" ] && [ -f "$DMG_PATH" ]; then
            rm -f -- "$DMG_PATH"
        fi
        relaunch
        exit 0
    fi
    # Nothing stood at the target but the old version, now set aside, so
    # whatever is there is the failed copy.
    rm -rf -- "$TARGET_APP"
    if [ -e "$BACKUP_APP" ] && ! mv -- "$BACKUP_APP" "$TARGET_APP"; then
        # The work folder holds the only copy of the old version: keep it.
        exit 1
    fi
    remove_work_dir
    exit 1
fi

# The target needs an administrator. The privileged command is this fixed
# program; the paths reach it only as its arguments. (Its text is meant to be
# taken literally: it is a program of its own.)
# shellcheck disable=SC2016,SC2089
QM_ADMIN_PROGRAM='
STAGED_APP="$1"
TARGET_APP="$2"
WORK_DIR="$3"
DMG_PATH="$4"
DITTO="$5"
BACKUP_APP="$WORK_DIR/Quillmere-backup.app"
for path in "$STAGED_APP" "$TARGET_APP" "$WORK_DIR" "$DITTO"; do
    case "$path" in
    /*) ;;
    *) exit 1 ;;
    esac
done
case "${WORK_DIR##*/}" in
qm-stage-[0-9A-F]*) ;;
*) exit 1 ;;
esac
if [ -e "$TARGET_APP" ]; then
    mv -- "$TARGET_APP" "$BACKUP_APP" || exit 1
fi
if "$DITTO" "$STAGED_APP" "$TARGET_APP"; then
    rm -rf -- "$WORK_DIR"
    case "$DMG_PATH" in
    /*) if [ -f "$DMG_PATH" ]; then rm -f -- "$DMG_PATH"; fi ;;
    esac
    exit 0
fi
rm -rf -- "$TARGET_APP"
if [ -e "$BACKUP_APP" ]; then
    mv -- "$BACKUP_APP" "$TARGET_APP"
fi
exit 1
'
QM_DITTO="$DITTO"
# shellcheck disable=SC2090
export QM_ADMIN_PROGRAM QM_DITTO

# The administrator's password is asked for by the system; "quoted form of"
# makes each argument one word of the privileged command line.
if "$OSASCRIPT" - "$STAGED_APP" "$TARGET_APP" "$WORK_DIR" "$DMG_PATH" <<'APPLESCRIPT'
on run argv
	set stagedApp to item 1 of argv
	set targetApp to item 2 of argv
	set workDir to item 3 of argv
	set dmgPath to item 4 of argv
	set adminProgram to system attribute "QM_ADMIN_PROGRAM"
	set dittoPath to system attribute "QM_DITTO"
	set command to "/bin/sh -c " & quoted form of adminProgram & " quillmere-updater"
	repeat with arg in {stagedApp, targetApp, workDir, dmgPath, dittoPath}
		set command to command & " " & quoted form of (arg as text)
	end repeat
	do shell script command with administrator privileges
end run
APPLESCRIPT
then
    relaunch
    exit 0
fi
# A failed privileged command put any old version it had set aside back, or
# left it in the work folder, which then stays.
[ -e "$BACKUP_APP" ] || remove_work_dir
exit 1
