#!/bin/sh
# Runs a command on a private X desktop: its own Xvfb, the openbox window
# manager, a trayer tray at the top right, and a private D-Bus session, in a
# throw-away home. The real user's display, bus and files are never touched.
# Without Xvfb, openbox or trayer it runs the command without a desktop (the
# tests then skip, saying why): QUILLMERE_TEST_DESKTOP is set only when the
# desktop is up. With QUILLMERE_DESKTOP_TRAY=0 the desktop has no tray.
set -eu
tray="${QUILLMERE_DESKTOP_TRAY:-1}"

if [ -z "${QUILLMERE_DESKTOP_SESSION:-}" ]; then
    for tool in Xvfb openbox trayer dbus-run-session xdotool xprop; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "with-desktop: $tool is missing" >&2
            unset DISPLAY WAYLAND_DISPLAY
            exec "$@"
        fi
    done
    # The home comes first, so that what the bus starts on demand (the
    # keyring the program asks for) lives in it too.
    home="$(mktemp -d)"
    trap 'rm -rf "$home"' EXIT INT TERM
    export HOME="$home"
    export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
    export XDG_RUNTIME_DIR="$home/run"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    status=0
    QUILLMERE_DESKTOP_SESSION=1 dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi

home="$HOME"
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    for pid in $pids; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number to the pipe.
exec 3>"$home/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
pids="$pids $!"
tries=0
while [ ! -s "$home/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "with-desktop: Xvfb did not start" >&2
        cat "$home/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
exec 3>&-
export DISPLAY=":$(head -n1 "$home/display")"

openbox --sm-disable >"$home/openbox.log" 2>&1 &
pids="$pids $!"
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    [ "$tries" -lt 200 ] || { echo "with-desktop: openbox did not start" >&2; exit 1; }
    sleep 0.1
done

# The tray, unless the desktop is to have none.
start_tray() {
    trayer --edge top --align right --widthtype request --height 24 --SetDockType true \
        --SetPartialStrut true --expand true --transparent false --tint 0x303030 >"$home/trayer.log" 2>&1 &
    pids="$pids $!"
    until xprop -root 2>/dev/null | grep -q '_NET_SYSTEM_TRAY_S0\|_NET_WORKAREA'; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || break
        sleep 0.1
    done
    # The tray owns its selection once trayer's window is mapped.
    tries=0
    until xdotool search --class trayer >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ "$tries" -lt 100 ] || { echo "with-desktop: trayer did not start" >&2; exit 1; }
        sleep 0.1
    done
}
[ "$tray" = 0 ] || start_tray

export QUILLMERE_TEST_DESKTOP=1
export QT_QPA_PLATFORM=xcb
# What is tested is window management, not drawing: Qt Quick draws in
# software, which keeps Xvfb's GL emulation out of it.
export QT_QUICK_BACKEND=software
status=0
"$@" || status=$?
exit "$status"
