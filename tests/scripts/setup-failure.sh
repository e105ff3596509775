#!/usr/bin/env bash
# A set-up step that fails stops everything after it and says what failed,
# with the command and the tool's own message. The npm registry here is a
# loopback port that nothing listens on, so the first package cannot be
# fetched; the build must stop there, not go on to complain about what that
# package would have brought.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$root/tests/scripts/checks.sh"
command -v npm >/dev/null 2>&1 || { echo "SKIPPED: npm is not installed"; exit 77; }

work="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-setup-failure.XXXXXX")"
trap 'rm -rf "$work"' EXIT

use_unreachable_npm_registry "$work"
export QUILLMERE_DEPS_DIR="$work/deps" QUILLMERE_BUILD_DIR="$work/build"
# The logs that a failed step keeps stay in here too.
mkdir -p "$work/tmp"
export TMPDIR="$work/tmp"

for script in build run; do
  status=0
  "$root/scripts/$script.sh" >"$work/$script.out" 2>"$work/$script.err" || status=$?
  echo "--- scripts/$script.sh exited $status; standard error:"
  cat "$work/$script.err"
  check "$script: exit status 1" [ "$status" -eq 1 ]
  check "$script: says which step failed" \
    contains "$work/$script.err" "fetch-deps: FAILED: fetching nodejs-whisper@0.3.1 from the npm registry"
  check "$script: shows the command" \
    contains "$work/$script.err" "command: npm pack --pack-destination"
  check "$script: shows npm's own error" contains "$work/$script.err" "ECONNREFUSED"
  check "$script: goes no further than the failed step" lacks "$work/$script.err" "not found under"
  check "$script: never configured the build" [ ! -e "$work/build/CMakeCache.txt" ]
  check "$script: prints nothing on standard output" [ ! -s "$work/$script.out" ]
  check "$script: leaves no half-fetched package behind" \
    [ -z "$(find "$work/deps/npm" -mindepth 1 -maxdepth 1 2>/dev/null)" ]
done

[ "$failures" -eq 0 ]
