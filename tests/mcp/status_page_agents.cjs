// The status page's agent-token section in headless Chromium against a real
// bridge: minting shows a client configuration whose URL and header work at
// /mcp, the agent is listed, and its revoke button shuts it out.
// Usage (through tests/control/status_page_buttons.sh): node status_page_agents.cjs BRIDGE_BINARY
'use strict';
const { chromium } = require('playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function check(condition, what) {
  if (!condition) throw new Error(what);
}

// initialize at the configured URL with the configured header: its status.
async function initializeWith(server) {
  const answer = await fetch(server.url, {
    method: 'POST',
    headers: { ...server.headers, 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize',
                           params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'page-test', version: '1' } } }),
  });
  return answer.status;
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-agents-'));
  const port = await freePort();
  const bridgeUrl = 'http://127.0.0.1:' + port;
  const bridge = spawn(binary, [], {
    env: { ...process.env, LOCAL_HAVREL_HOST: '127.0.0.1', LOCAL_HAVREL_PORT: String(port),
           LOCAL_HAVREL_DATA: path.join(dir, 'data'), LOCAL_HAVREL_GUI: '0' },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let browser;
  try {
    await new Promise((resolve, reject) => {
      let banner = '';
      bridge.stdout.on('data', (chunk) => { banner += chunk; if (banner.includes('listening')) resolve(); });
      bridge.on('exit', () => reject(new Error('the bridge did not start')));
    });
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--no-first-run'],
    });
    const page = await browser.newPage();
    await page.goto(bridgeUrl + '/');
    await page.locator('#agentTokens p').waitFor({ timeout: 10000 });

    await page.locator('#agentName').fill('editor');
    await page.getByRole('button', { name: '生成令牌' }).click();
    await page.locator('#agentConfig:not([hidden])').waitFor({ timeout: 10000 });
    const config = JSON.parse(await page.locator('#agentConfigText').textContent());
    const server = config.mcpServers['havrel-bridge'];
    check(server.url === bridgeUrl + '/mcp', 'the configuration names ' + server.url);
    check(/^Bearer [A-Za-z0-9_-]{43}$/.test(server.headers.Authorization), 'the configuration has no bearer header');
    check(await initializeWith(server) === 200, 'the shown configuration does not reach /mcp');

    const listed = page.locator('.agent-token[data-agent-name="editor"]');
    await listed.waitFor({ timeout: 10000 });
    check(!(await page.locator('#agentTokens').textContent()).includes(server.headers.Authorization.slice(7)),
          'the list shows the token');
    await listed.getByRole('button', { name: '撤销' }).click();
    await listed.waitFor({ state: 'detached', timeout: 10000 });
    check(await initializeWith(server) === 401, 'a revoked token still reaches /mcp');
    console.log('status page agents: mint, configuration and revoke work');
  } finally {
    if (browser) await browser.close();
    if (bridge.exitCode === null && bridge.signalCode === null) bridge.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
