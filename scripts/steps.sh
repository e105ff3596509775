# Sourced by the set-up and build scripts. Every step that can fail runs
# through `step`, which keeps the tool's output out of the way while it works
# and, when it fails, stops with what failed, the command and the tool's own
# output, so that a failure never surfaces later as a confusing follow-on.
#
#   step_tag=setup                      # the prefix of every message
#   step "fetching X" npm pack X        # runs the command, stops on failure
#   fail "what went wrong" ["details"]  # stops at once

step_tag="${step_tag:-setup}"

say() { printf '%s: %s\n' "$step_tag" "$*" >&2; }

fail() { # what [details...]
  say "FAILED: $1"
  shift
  local line
  for line in "$@"; do
    printf '  %s\n' "$line" >&2
  done
  exit 1
}

step() { # what command [args...]
  local what="$1"
  shift
  local log status=0
  log="$(mktemp "${TMPDIR:-/tmp}/quillmere-step.XXXXXX")" || fail "$what" "no temporary file for the log"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    rm -f "$log"
    return 0
  fi
  {
    say "FAILED: $what"
    printf '  command: %s\n' "$(printf '%q ' "$@")"
    printf '  exit status %d; its output (last 80 lines, whole log in %s):\n' "$status" "$log"
    tail -n 80 "$log" | sed 's/^/    /'
  } >&2
  exit 1
}
