#!/usr/bin/env bash
# Runs an MCP client script beside this one (mcp_sdk_client.cjs unless named
# second) against the built bridge: installs Node.js (Debian) and the MCP SDK
# (npm, pinned to its major version, into the cache folder the browser tests
# use) when missing; for mcp_cli_list.cjs also the MCP Inspector, in a
# folder of its own there, its command given as MCP_INSPECTOR_BIN.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
binary="${1:?usage: mcp_clients.sh BRIDGE_BINARY [SCRIPT]}"
script="${2:-mcp_sdk_client.cjs}"

"$root/scripts/install-deps" "$here/mcp_packages.txt"
modules="${XDG_CACHE_HOME:-$HOME/.cache}/havrel-bridge-tests"
if [[ ! -d "$modules/node_modules/@modelcontextprotocol/sdk" ]]; then
  npm install --silent --no-audit --no-fund --prefix "$modules" @modelcontextprotocol/sdk@1 >/dev/null
fi
if [[ "$script" == mcp_cli_list.cjs ]]; then
  if [[ ! -x "$modules/inspector/node_modules/.bin/mcp-inspector" ]]; then
    mkdir -p "$modules/inspector"
    npm install --silent --no-audit --no-fund --prefix "$modules/inspector" @modelcontextprotocol/inspector@2 >/dev/null
  fi
  export MCP_INSPECTOR_BIN="$modules/inspector/node_modules/.bin/mcp-inspector"
fi
NODE_PATH="$modules/node_modules" exec node "$here/$script" "$binary"
