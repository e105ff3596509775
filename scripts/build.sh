#!/usr/bin/env bash
# Set-up, then configure and build into build/ (or $QUILLMERE_BUILD_DIR).
#
#   scripts/build.sh [--target NAME]... [cmake options...]
#
# Without --target everything is built (the program and its tests); the
# options go to the configure step, for example -DQUILLMERE_BUILD_BENCHMARKS=ON.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step_tag=build
. "$root/scripts/steps.sh"

targets=()
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target)
      [ $# -ge 2 ] || fail "reading the arguments" "--target needs a name"
      targets+=(--target "$2")
      shift 2
      ;;
    *)
      options+=("$1")
      shift
      ;;
  esac
done

# Not inside `export VAR="$(...)"`: there the exit status of set-up would be
# that of `export`, and the build would go on without what set-up failed to
# bring. Set-up has already said what failed.
deps="$("$root/scripts/setup.sh")" || exit 1
export QUILLMERE_DEPS_DIR="$deps"
build="${QUILLMERE_BUILD_DIR:-$root/build}"
step "configuring the build in $build" \
  cmake -S "$root" -B "$build" -G Ninja -DQUILLMERE_DEPS_DIR="$QUILLMERE_DEPS_DIR" "${options[@]}"
jobs="${QUILLMERE_JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs" "${targets[@]}"
