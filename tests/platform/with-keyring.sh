#!/bin/sh
# Runs a command inside a private D-Bus session with its own gnome-keyring,
# unlocked, in a throw-away home folder; the real user's keyrings are never
# touched. The command learns that the keyring is up from
# QUILLMERE_TEST_SECRET_SERVICE=1; without dbus-run-session or
# gnome-keyring-daemon it runs without it (and its tests skip, saying why).
set -eu

if [ -z "${QUILLMERE_KEYRING_SESSION:-}" ]; then
    if ! command -v dbus-run-session >/dev/null 2>&1 ||
        ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
        echo "with-keyring: dbus-run-session or gnome-keyring-daemon is missing" >&2
        exec "$@"
    fi
    QUILLMERE_KEYRING_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

home="$(mktemp -d)"
keyring_pid=""
cleanup() {
    if [ -n "$keyring_pid" ]; then
        kill "$keyring_pid" 2>/dev/null || true
        wait "$keyring_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT INT TERM

# Unlock prompts must fail at once, never open on a real display.
unset DISPLAY WAYLAND_DISPLAY
export HOME="$home"
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# An empty password would leave the new login keyring wanting a prompt.
printf '%s' 'quillmere-test-keyring' |
    gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null &
keyring_pid=$!

# Wait until the daemon owns the Secret Service name on this bus.
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$keyring_pid" 2>/dev/null; then
        echo "with-keyring: gnome-keyring-daemon did not come up" >&2
        exit 1
    fi
    sleep 0.1
done

export QUILLMERE_TEST_SECRET_SERVICE=1
status=0
"$@" || status=$?
exit "$status"
