// The status page's agent-token section in headless Chromium against a real
// bridge: minting shows a client configuration whose URL and header work at
// /mcp, the agent is listed, and its revoke button shuts it out.
// Usage (through tests/control/status_page_buttons.sh): node status_page_agents.cjs BRIDGE_BINARY
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { check, startBridge, killBridge, launchChromium } = require('../support/bridge_process.cjs');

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
  const { bridge, url: bridgeUrl } = await startBridge(binary, dir);
  let browser;
  try {
    browser = await launchChromium();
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
    killBridge(bridge);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
