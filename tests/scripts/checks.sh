# Sourced by the set-up script tests: the named checks they report, and an npm
# registry that refuses every fetch.

failures=0
check() { # description, then a command that must succeed
  local what="$1"
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }

# Points npm at a loopback port that was free a moment ago and that nothing
# listens on now, with its cache under the given folder, so a fetch fails at
# once instead of retrying or reaching the network.
use_unreachable_npm_registry() { # work folder
  local port
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  export npm_config_registry="http://127.0.0.1:$port/" npm_config_fetch_retries=0
  export npm_config_cache="$1/npm-cache" npm_config_update_notifier=false
}
