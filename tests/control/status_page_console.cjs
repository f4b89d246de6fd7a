// The status page as an approvals console, in headless Chromium against a
// real bridge: a page of another loopback origin parks a risky call, the
// console lists it, approves it, remembers a tool for an hour, revokes the
// grant and stops everything. Usage: node status_page_console.cjs BRIDGE_BINARY
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { freePort, check, startBridge, killBridge, launchChromium } = require('../support/bridge_process.cjs');

// A blank page on another loopback port: a trusted origin that is not the
// bridge's own.
function servePage(port) {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>other page</title>');
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-console-'));
  const work = path.join(dir, 'work');
  fs.mkdirSync(work);
  const { bridge, url: bridgeUrl } = await startBridge(binary, dir);
  let browser;
  let other;
  try {
    const otherPort = await freePort();
    other = await servePage(otherPort);

    browser = await launchChromium();
    // The other page pairs and calls tools, as the hosted page would.
    const page = await browser.newPage();
    await page.goto('http://127.0.0.1:' + otherPort + '/');
    const token = await page.evaluate(async (url) => {
      const answer = await (await fetch(url + '/pair/start', { method: 'POST' })).json();
      return answer.token;
    }, bridgeUrl);
    check(typeof token === 'string' && token.length === 43, 'pairing from the other page failed');
    const pageCall = (method, route, body) => page.evaluate(async ({ url, token, method, route, body }) => {
      const response = await fetch(url + route, {
        method, headers: { Authorization: 'Bearer ' + token },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: response.status, data: await response.json() };
    }, { url: bridgeUrl, token, method, route, body });
    const mkdir = (name) => pageCall('POST', '/tool/fs.mkdir', { path: path.join(work, name) });

    // The other page reads the status page without the key.
    const seen = await page.evaluate(async (url) => (await fetch(url + '/')).text(), bridgeUrl);
    check(seen.includes('<meta name="havrel-console" content="">'), 'the other page was given the console key');

    const consolePage = await browser.newPage();
    await consolePage.goto(bridgeUrl + '/');
    const approval = (id) => consolePage.locator('.approval[data-request-id="' + id + '"]');

    // A risky call parks; the console lists it and approves it; the page
    // learns the outcome.
    const first = await mkdir('first');
    check(first.status === 409 && first.data.requestId, 'fs.mkdir did not park: ' + JSON.stringify(first));
    await approval(first.data.requestId).waitFor({ timeout: 10000 });
    check((await approval(first.data.requestId).textContent()).includes('fs.mkdir'), 'the listed approval lacks its tool');
    await approval(first.data.requestId).getByRole('button', { name: '批准', exact: true }).click();
    await approval(first.data.requestId).waitFor({ state: 'detached', timeout: 10000 });
    const outcome = await pageCall('GET', '/approval/' + first.data.requestId);
    check(outcome.status === 200 && outcome.data.state === 'approved' && outcome.data.result,
          'the page did not learn the approval: ' + JSON.stringify(outcome));
    check(fs.statSync(path.join(work, 'first')).isDirectory(), 'the approved call did not run');

    // "Allow this tool for an hour": the next identical call runs directly,
    // and its log line names the grant.
    const second = await mkdir('second');
    check(second.status === 409, 'the second call did not park');
    await approval(second.data.requestId).getByRole('button', { name: '允许此工具一小时' }).click();
    const grantItem = consolePage.locator('.grant');
    await grantItem.first().waitFor({ timeout: 10000 });
    const grantId = await grantItem.first().getAttribute('data-grant-id');
    const third = await mkdir('third');
    check(third.status === 200, 'the granted call did not run directly: ' + JSON.stringify(third));
    const log = fs.readFileSync(path.join(dir, 'data', 'tool-log.jsonl'), 'utf8').trim().split('\n');
    const lastLine = JSON.parse(log[log.length - 1]);
    check(lastLine.grant === grantId && lastLine.tool === 'fs.mkdir', 'the log line does not name the grant: ' + log[log.length - 1]);

    // Revoked, the same call parks again.
    await grantItem.first().getByRole('button', { name: '撤销' }).click();
    await grantItem.first().waitFor({ state: 'detached', timeout: 10000 });
    const fourth = await mkdir('fourth');
    check(fourth.status === 409, 'the call ran after its grant was revoked');

    // A background command the page started, once approved, is listed with a
    // Stop button that ends it.
    const started = await pageCall('POST', '/tool/shell.start', { command: 'sleep 60' });
    check(started.status === 409, 'shell.start did not park: ' + JSON.stringify(started));
    await approval(started.data.requestId).getByRole('button', { name: '批准', exact: true }).click();
    // The click's request may not have arrived yet: the outcome is awaited.
    let jobOutcome;
    for (let tries = 0; tries < 100; ++tries) {
      jobOutcome = await pageCall('GET', '/approval/' + started.data.requestId);
      if (!(jobOutcome.status === 200 && jobOutcome.data.state === 'pending')) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const jobId = jobOutcome.data.result && jobOutcome.data.result.jobId;
    check(jobId, 'the approved shell.start gave no job: ' + JSON.stringify(jobOutcome));
    const jobItem = consolePage.locator('.job[data-job-id="' + jobId + '"]');
    await jobItem.waitFor({ timeout: 10000 });
    check((await jobItem.textContent()).includes('sleep 60'), 'the listed job lacks its command');
    await jobItem.getByRole('button', { name: '停止' }).click();
    await jobItem.waitFor({ state: 'detached', timeout: 10000 });
    const jobRead = await pageCall('POST', '/tool/shell.read', { jobId });
    check(jobRead.status === 200 && jobRead.data.result.running === false,
          'the stopped job still runs: ' + JSON.stringify(jobRead));

    // Stop-all drops the grants and turns the badge red; resume lifts it.
    await approval(fourth.data.requestId).getByRole('button', { name: '允许此工具一小时' }).click();
    await grantItem.first().waitFor({ timeout: 10000 });
    await consolePage.getByRole('button', { name: '全部停止' }).click();
    await grantItem.first().waitFor({ state: 'detached', timeout: 10000 });
    await consolePage.locator('.grid .pill.danger', { hasText: 'paused' }).waitFor({ timeout: 10000 });
    await consolePage.locator('#badges .pill.danger').first().waitFor({ timeout: 10000 });
    const stopped = await mkdir('fifth');
    check(stopped.status === 409 && /emergency stop/.test(stopped.data.error), 'the stop did not hold');
    await consolePage.getByRole('button', { name: '恢复运行' }).click();
    await consolePage.locator('.grid .pill:not(.danger)', { hasText: 'running' }).first().waitFor({ timeout: 10000 });
    const after = await mkdir('sixth');
    check(after.status === 409, 'a dropped grant still let a call run: ' + JSON.stringify(after));
    console.log('status page console: approve, remember, revoke, stop a job and stop all work');
  } finally {
    if (browser) await browser.close();
    if (other) other.close();
    killBridge(bridge);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
