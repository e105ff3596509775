#!/usr/bin/env bash
# Builds the program (only what it needs, not the tests) and runs it. Set-up
# and build output go to a log, so that what follows is the program's own;
# the log is shown when the build fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${QUILLMERE_BUILD_DIR:-$root/build}"
mkdir -p "$build"
log="$build/run-build.log"
printf 'run: setting up and building quillmere (log: %s)\n' "$log" >&2
if ! "$root/scripts/build.sh" --target quillmere >"$log" 2>&1; then
  printf 'run: the build failed; the end of its log:\n' >&2
  tail -n 80 "$log" >&2
  exit 1
fi
# The program shows itself in the desktop's tray and windows; without a
# display it ends here with a message rather than failing inside Qt.
if [ -z "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: this Wayland session has no XWayland (DISPLAY is not set); Quillmere needs X11 or XWayland." >&2
  else
    echo "run.sh: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); run Quillmere from a desktop session." >&2
  fi
  exit 1
fi
exec "$build/bin/quillmere" "$@"
