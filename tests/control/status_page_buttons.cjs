// Clicks the status page's repair and quit buttons in headless Chromium
// against a real bridge. Usage: node status_page_buttons.cjs BRIDGE_BINARY
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { freePort, within, bridgeEnv, bridgeListening, killBridge, launchChromium } =
  require('../support/bridge_process.cjs');

async function resultText(page, wanted) {
  await page.waitForFunction(
    (text) => document.getElementById('controlResult').textContent === text, wanted, { timeout: 15000 });
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-browser-'));
  const copy = path.join(dir, 'havrel-bridge');
  fs.copyFileSync(binary, copy);
  fs.chmodSync(copy, 0o755);
  const port = await freePort();
  // Alone in its own process namespace, repair sees no other bridge of this
  // machine and can stop none of them.
  const bridge = spawn('unshare', ['--user', '--map-root-user', '--pid', '--fork', '--mount-proc', copy], {
    env: bridgeEnv(port, dir),
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => bridge.on('exit', (code, signal) => resolve({ code, signal })));
  let browser;
  try {
    await bridgeListening(bridge);

    browser = await launchChromium();
    const page = await browser.newPage();
    await page.goto('http://127.0.0.1:' + port + '/');
    await page.getByRole('button', { name: '修复连接' }).click();
    await resultText(page, '修复完成：已关闭其他桥接 0 个，并重新打开本页。');
    await page.getByRole('button', { name: '关闭桥接' }).click();
    await resultText(page, '桥接正在关闭。');
    const end = await within(10000, exited, 'bridge exit');
    if (end.code !== 0) throw new Error('the bridge ended with ' + JSON.stringify(end));
    const log = fs.readFileSync(path.join(dir, 'data', 'bridge-startup.log'), 'utf8');
    for (const line of ['repair requested: stopped=0 detail=no other bridge process found',
                        'quit requested from local control page']) {
      if (!log.includes(' ' + line + '\n')) throw new Error('startup log lacks "' + line + '":\n' + log);
    }
    console.log('status page buttons: repair and quit work');
  } finally {
    if (browser) await browser.close();
    killBridge(bridge);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
