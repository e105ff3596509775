#!/usr/bin/env bash
# The tests that need no window (labels data, audio, llm, update, app,
# platform, fuzz and setup), built with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-sanitize/ (or
# $QUILLMERE_SANITIZE_BUILD_DIR) and run there. A finding (a bad memory
# access, a leak, undefined behaviour) fails the test it happens in, with
# the report in the test's output. Arguments go to ctest, for example
#
#   scripts/sanitize.sh -R SessionTest
#
# What the checks are told to pass over (only inside the libraries the
# program uses, never in its own code) is in tests/sanitizers/, with why.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
step_tag=sanitize
. "$root/scripts/steps.sh"

deps="$("$root/scripts/setup.sh")" || exit 1
build="${QUILLMERE_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
step "configuring the sanitizer build in $build" \
  cmake -S "$root" -B "$build" -G Ninja -DQUILLMERE_DEPS_DIR="$deps" -DQUILLMERE_SANITIZE=ON

# Only what those tests need: the program and the window tests are not built.
labels=(data audio llm update app platform fuzz setup)
targets=()
for folder in tests/support tests/data tests/audio tests/llm tests/update tests/app tests/platform fuzz; do
  targets+=(--target "$folder/all")
done
# Build and test jobs: all cores unless told otherwise (a shared machine).
jobs="${QUILLMERE_SANITIZE_JOBS:-$(nproc)}"
test_jobs="${QUILLMERE_SANITIZE_TEST_JOBS:-$jobs}"
cmake --build "$build" -j "$jobs" "${targets[@]}"

supp="$root/tests/sanitizers"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1:print_suppressions=0${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
label_regex="^($(IFS='|'; echo "${labels[*]}"))\$"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$test_jobs" -L "$label_regex" -LE "^x11$" "$@"
