// The MCP Inspector's command-line mode against a real bridge: tools/list
// with an agent token lists every tool, and its strict check of the schemas
// finds nothing a client could not read. Usage (through mcp_clients.sh):
// node mcp_cli_list.cjs BRIDGE_BINARY, with MCP_INSPECTOR_BIN set.
'use strict';
const { execFile } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { check, startBridge } = require('../support/bridge_process.cjs');

function inspector(args, env) {
  return new Promise((resolve) => {
    execFile(process.env.MCP_INSPECTOR_BIN, ['--cli', ...args], { env, timeout: 120000, maxBuffer: 16 << 20 },
             (error, stdout, stderr) => resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-inspector-'));
  const { bridge, url } = await startBridge(binary, dir);
  try {
    const page = await (await fetch(url + '/')).text();
    const key = (page.match(/name="havrel-console" content="([^"]*)"/) || [])[1];
    const minted = await fetch(url + '/console/agent-tokens', {
      method: 'POST', headers: { 'X-Havrel-Console': key }, body: JSON.stringify({ name: 'inspector' }) });
    check(minted.status === 201, 'minting answered ' + minted.status);
    const token = (await minted.json()).token;
    // The catalogue file the inspector may write stays in the test's folder.
    const env = { ...process.env, HOME: dir, MCP_CATALOG_PATH: path.join(dir, 'mcp.json') };
    const listed = await inspector([url + '/mcp', '--transport', 'http', '--header', 'Authorization: Bearer ' + token,
                                    '--method', 'tools/list', '--strict'], env);
    check(listed.code === 0, 'inspector tools/list exited ' + listed.code + ': ' + listed.stderr);
    const { tools } = JSON.parse(listed.stdout);
    const names = tools.map((tool) => tool.name);
    for (const name of ['shell.run', 'fs.list', 'fs.write_many', 'fs.undo', 'input.keyboard'])
      check(names.includes(name), 'the inspector did not list ' + name);
    const refused = await inspector([url + '/mcp', '--transport', 'http', '--header', 'Authorization: Bearer wrong',
                                     '--method', 'tools/list'], env);
    check(refused.code !== 0, 'the inspector was let in with a wrong token');
    console.log('MCP Inspector CLI: ' + tools.length + ' tools listed, strict schema check clean, wrong token refused');
  } finally {
    bridge.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
