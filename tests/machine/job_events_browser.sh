#!/usr/bin/env bash
# Runs job_events_browser.cjs: installs Chromium (Debian) and playwright-core
# (npm, into a cache folder outside the repository) when missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
binary="${1:?usage: job_events_browser.sh BRIDGE_BINARY}"
"$root/scripts/install-deps" "$root/tests/control/browser_packages.txt"
modules="${XDG_CACHE_HOME:-$HOME/.cache}/havrel-bridge-tests"
if [[ ! -d "$modules/node_modules/playwright-core" ]]; then
  npm install --silent --no-audit --no-fund --prefix "$modules" playwright-core@1 >/dev/null
fi
NODE_PATH="$modules/node_modules" exec node "$here/job_events_browser.cjs" "$binary"
