# Sourced by the set-up and build scripts. Every step that can fail runs
# through `step`, which keeps the tool's output out of the way while it works
# and, when it fails, stops with what failed, the command and the tool's own
# output, so that a failure never surfaces later as a confusing follow-on.
#
#   step_tag=setup                      # the prefix of every message
#   step "fetching X" npm pack X        # runs the command, stops on failure
#   fail "what went wrong" ["details"]  # stops at once
#   apt_install_missing list.txt [pkg]  # the Debian packages not there yet
#
# A command substitution that fails inside the arguments of a command does
# not stop a script under `set -e`: only the command's own status counts. Put
# its result in a variable on a line of its own first.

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

as_root() { # command [args...]
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs whichever Debian packages of a list (one a line, "#" starts a
# comment) and of the extra names are not installed yet, in one go.
apt_install_missing() { # list-file [extra-package...]
  local list="$1"
  shift
  [ -r "$list" ] || fail "reading the Debian package list" "$list is missing"
  local wanted missing=() name status p
  mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
  wanted+=("$@")
  [ "${#wanted[@]}" -gt 0 ] || return 0
  # One query for all of them; names dpkg has never heard of are missing too.
  local -A installed=()
  while read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed["$name"]=1; fi
  done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
  for p in "${wanted[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  say "installing ${#missing[@]} Debian packages: ${missing[*]}"
  step "updating the Debian package lists" \
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  step "installing Debian packages" \
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
