#!/usr/bin/env bash
# Long fuzzing runs, outside CI. Builds the libFuzzer targets with clang 19
# (installing it when missing) into build-fuzz/, then fuzzes one target:
#
#   scripts/fuzz.sh terms 600     # fuzz the term list for ten minutes
#   scripts/fuzz.sh list          # the targets
#
# New inputs go to build-fuzz/corpus/<target>, seeded from fuzz/corpus; a
# failing input is written to fuzz/crashes/<target>/, where CI replays it on
# every run once it is committed (after the fault is mended). Extra arguments
# go to libFuzzer (for example -jobs=4 -workers=4).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step_tag=fuzz
. "$root/scripts/steps.sh"
target="${1:-list}"
seconds="${2:-300}"
shift $(( $# > 2 ? 2 : $# ))

targets=$(sed -n 's/^ *\([a-z]*\):quillmere_.*/\1/p' "$root/fuzz/CMakeLists.txt")
if [ "$target" = list ] || ! grep -qx "$target" <<<"$targets"; then
  echo "targets:" $targets >&2
  [ "$target" = list ]
  exit
fi

apt_install_missing "$root/scripts/apt-packages-fuzz.txt"

deps="$("$root/scripts/setup.sh")"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
  -DQUILLMERE_BUILD_FUZZERS=ON -DQUILLMERE_BUILD_TESTS=OFF \
  -DQUILLMERE_DEPS_DIR="$deps" >/dev/null
cmake --build "$build" --target "quillmere_fuzz_$target"

corpus="$build/corpus/$target"
crashes="$root/fuzz/crashes/$target"
mkdir -p "$corpus" "$crashes"
exec "$build/bin/quillmere_fuzz_$target" "$corpus" "$root/fuzz/corpus/$target" \
  -max_total_time="$seconds" -artifact_prefix="$crashes/" -timeout=20 -rss_limit_mb=4096 "$@"
