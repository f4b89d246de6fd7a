#!/usr/bin/env bash
# Runs status_page_buttons.cjs (or the script named second, beside it): installs Chromium (Debian) and playwright-core
# (npm, into a cache folder outside the repository) when missing. Exits 77
# (skipped) where no private process namespace can be made.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
binary="${1:?usage: status_page_buttons.sh BRIDGE_BINARY [SCRIPT]}"
script="${2:-status_page_buttons.cjs}"

if ! unshare --user --map-root-user --pid --fork --mount-proc true 2>/dev/null; then
  echo "skipped: no private process namespace available"
  exit 77
fi
"$root/scripts/install-deps" "$here/browser_packages.txt"
modules="${XDG_CACHE_HOME:-$HOME/.cache}/havrel-bridge-tests"
if [[ ! -d "$modules/node_modules/playwright-core" ]]; then
  npm install --silent --no-audit --no-fund --prefix "$modules" playwright-core@1 >/dev/null
fi
NODE_PATH="$modules/node_modules" exec node "$here/$script" "$binary"
