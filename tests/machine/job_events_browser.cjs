// A job's event stream read by Chromium's EventSource from a page on another
// loopback port, through a relay that cuts the first connection after the
// first event: the browser reconnects with Last-Event-ID and gets the rest
// with no repeats, and after the exit event the 204 stops it reconnecting.
// Usage: node job_events_browser.cjs BRIDGE_BINARY
'use strict';
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');
const { within, startBridge, killBridge, launchChromium } = require('../support/bridge_process.cjs');

function listen(server) {
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

function request(port, method, target, body, token) {
  return new Promise((resolve, reject) => {
    const headers = token ? { Authorization: 'Bearer ' + token } : {};
    const req = http.request({ host: '127.0.0.1', port, method, path: target, headers }, (res) => {
      let text = '';
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, json: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// Forwards connections to the bridge with the bridge's Host; the first one is
// cut as soon as the event holding "one" has passed. Records each request's
// Last-Event-ID.
function relay(bridgePort, seen) {
  let connections = 0;
  return net.createServer((client) => {
    const first = ++connections === 1;
    const upstream = net.connect(bridgePort, '127.0.0.1');
    let head = '';
    let headDone = false;
    client.on('data', (chunk) => {
      if (headDone) return upstream.write(chunk);
      head += chunk.toString('latin1');
      const end = head.indexOf('\r\n\r\n');
      if (end < 0) return;
      headDone = true;
      const id = /\r\nlast-event-id: *([^\r]*)/i.exec(head);
      seen.push(id ? id[1] : '');
      upstream.write(head.replace(/\r\nHost: [^\r]*/i, '\r\nHost: 127.0.0.1:' + bridgePort), 'latin1');
    });
    let answer = '';
    upstream.on('data', (chunk) => {
      client.write(chunk);
      answer += chunk.toString('latin1');
      if (first && answer.includes('"text":"one\\n"}\n\n')) {
        client.destroy();
        upstream.destroy();
      }
    });
    upstream.on('error', () => client.destroy());
    client.on('error', () => upstream.destroy());
    upstream.on('close', () => client.destroy());
    client.on('close', () => upstream.destroy());
  });
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-jobs-browser-'));
  const { bridge, port } = await startBridge(binary, dir);
  let browser;
  const servers = [];
  try {
    const token = (await request(port, 'POST', '/pair/start')).json.token;
    await request(port, 'POST', '/settings/permission-mode', { mode: 'yolo' }, token);
    const started = await request(port, 'POST', '/tool/shell.start',
                                  { command: 'read go; echo one; sleep 2; echo two; sleep 2; echo three; exit 5' }, token);
    if (started.status !== 200) throw new Error('shell.start: ' + JSON.stringify(started));
    const jobId = started.json.result.jobId;

    const seen = [];
    const relayServer = relay(port, seen);
    servers.push(relayServer);
    const relayPort = await listen(relayServer);
    const pageServer = http.createServer((req, res) => {
      res.setHeader('Content-Type', 'text/html; charset=utf-8');
      res.end('<!doctype html><title>jobs</title><body></body>');
    });
    servers.push(pageServer);
    const pagePort = await listen(pageServer);

    browser = await launchChromium();
    const page = await browser.newPage();
    await page.goto('http://127.0.0.1:' + pagePort + '/');
    const url = 'http://127.0.0.1:' + relayPort + '/jobs/' + jobId + '/events?token=' + encodeURIComponent(token);
    const reading = page.evaluate((url) => new Promise((resolve) => {
      const events = [];
      let opens = 0;
      const source = new EventSource(url);
      source.onopen = () => { opens++; };
      for (const type of ['stdout', 'stderr', 'exit'])
        source.addEventListener(type, (e) => events.push({ type, id: e.lastEventId, data: JSON.parse(e.data) }));
      // After the exit the browser reconnects once; the 204 closes it for good.
      const check = setInterval(() => {
        if (source.readyState === EventSource.CLOSED) {
          clearInterval(check);
          resolve({ events, opens });
        }
      }, 100);
      setTimeout(() => { clearInterval(check); resolve({ events, opens, timedOut: true, state: source.readyState }); },
                 30000);
    }), url);
    // The job prints once the page's stream is connected, so every line
    // reaches it live.
    await within(15000, (async () => { while (seen.length === 0) await new Promise((r) => setTimeout(r, 50)); })(),
                 'the first connection');
    await new Promise((r) => setTimeout(r, 300));
    const written = await request(port, 'POST', '/tool/shell.write', { jobId, input: 'go\n' }, token);
    if (written.status !== 200) throw new Error('shell.write: ' + JSON.stringify(written));
    const outcome = await reading;

    const texts = outcome.events.map((e) => e.type + ':' + (e.type === 'exit' ? e.data.exitCode : e.data.text));
    const expected = ['stdout:one\n', 'stdout:two\n', 'stdout:three\n', 'exit:5'];
    if (JSON.stringify(texts) !== JSON.stringify(expected))
      throw new Error('events ' + JSON.stringify(outcome) + ', expected ' + JSON.stringify(expected));
    if (outcome.timedOut) throw new Error('the EventSource never closed: ' + JSON.stringify(outcome));
    // The first connection fresh, the second resuming after "one", the third
    // after the exit (answered 204).
    if (JSON.stringify(seen) !== JSON.stringify(['', '4-0', '14-0-end']))
      throw new Error('Last-Event-ID values ' + JSON.stringify(seen));
    if (outcome.events[3].id !== '14-0-end') throw new Error('exit id ' + outcome.events[3].id);
    console.log('job events in Chromium: live, resumed without repeats, closed after the exit');
  } finally {
    if (browser) await browser.close();
    for (const server of servers) server.close();
    killBridge(bridge);
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((err) => { console.error(err); process.exit(1); });
