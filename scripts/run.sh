#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
exec "${QUILLMERE_BUILD_DIR:-$root/build}/bin/quillmere" "$@"
