#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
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
exec "${QUILLMERE_BUILD_DIR:-$root/build}/bin/quillmere" "$@"
