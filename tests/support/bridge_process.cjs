// What the Node test scripts share: a free loopback port, a check that
// throws, a deadline on a promise, a bridge started on its own port and data
// folder, and headless Chromium.
'use strict';
const { spawn } = require('child_process');
const net = require('net');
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

function within(ms, promise, what) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what + ' took over ' + ms + ' ms')), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The environment of a bridge on port with its data in dir/data and no
// control window.
function bridgeEnv(port, dir) {
  return { ...process.env, LOCAL_HAVREL_HOST: '127.0.0.1', LOCAL_HAVREL_PORT: String(port),
           LOCAL_HAVREL_DATA: path.join(dir, 'data'), LOCAL_HAVREL_GUI: '0' };
}

// Resolves once the started bridge's banner says it listens; rejects when it
// ends first or takes over 20 s.
function bridgeListening(bridge) {
  return within(20000, new Promise((resolve, reject) => {
    let banner = '';
    bridge.stdout.on('data', (chunk) => { banner += chunk; if (banner.includes('listening')) resolve(); });
    bridge.on('exit', () => reject(new Error('the bridge did not start')));
  }), 'bridge start');
}

// Starts the bridge binary on a free port (bridgeEnv); resolves once it
// listens. A bridge that does not start is killed and the promise rejects.
async function startBridge(binary, dir) {
  const port = await freePort();
  const bridge = spawn(binary, [], { env: bridgeEnv(port, dir), stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await bridgeListening(bridge);
  } catch (err) {
    bridge.kill('SIGKILL');
    throw err;
  }
  return { bridge, port, url: 'http://127.0.0.1:' + port };
}

// Kills the bridge unless it has already ended.
function killBridge(bridge) {
  if (bridge.exitCode === null && bridge.signalCode === null) bridge.kill('SIGKILL');
}

// Debian's chromium, headless, through playwright-core (found on NODE_PATH
// only by the scripts that use a browser).
function launchChromium() {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
}

module.exports = { freePort, check, within, bridgeEnv, bridgeListening, startBridge, killBridge, launchChromium };
