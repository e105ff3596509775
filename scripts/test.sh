#!/usr/bin/env bash
# Builds the program and its tests and runs every test. Arguments go to ctest
# (for example `scripts/test.sh -L audio` runs one subsystem); a label or
# filter that selects no test is an error, not a pass.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${QUILLMERE_BUILD_DIR:-$root/build}"
jobs="${QUILLMERE_JOBS:-$(nproc)}"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
