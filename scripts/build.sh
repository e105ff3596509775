#!/usr/bin/env bash
# Set-up, then configure and build into build/ (or $QUILLMERE_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export QUILLMERE_DEPS_DIR="$("$root/scripts/setup.sh")"
build="${QUILLMERE_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DQUILLMERE_DEPS_DIR="$QUILLMERE_DEPS_DIR" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
