// The official MCP TypeScript SDK's client against a real bridge: initialize,
// list every tool, read and search files, write two files and undo them in
// mode "yolo", a call parked in mode "ask" that the console approves while
// the client waits, a denied call, and the two tokens /mcp must refuse.
// Usage: node mcp_sdk_client.cjs BRIDGE_BINARY
'use strict';
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { check, startBridge } = require('../support/bridge_process.cjs');

async function connect(url, token) {
  const client = new Client({ name: 'havrel-sdk-test', version: '1.0.0' });
  const transport = new StreamableHTTPClientTransport(new URL(url + '/mcp'), {
    requestInit: { headers: { Authorization: 'Bearer ' + token } },
  });
  await client.connect(transport);
  return { client, transport };
}

async function expectRefused(url, token, what) {
  let refusal;
  try {
    const { client } = await connect(url, token);
    await client.close();
  } catch (error) {
    refusal = error;
  }
  check(refusal && /401/.test(String(refusal.message) + String(refusal.code)), what + ' was not refused with 401: ' + refusal);
}

function textOf(result) {
  return result.content.filter((item) => item.type === 'text').map((item) => item.text).join('\n');
}

async function main() {
  const binary = process.argv[2];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'havrel-mcp-'));
  const work = path.join(dir, 'work');
  fs.mkdirSync(work);
  fs.writeFileSync(path.join(work, 'notes.txt'), 'hello\nTODO: write more\n');
  const { bridge, url } = await startBridge(binary, dir);
  try {
    const page = await (await fetch(url + '/')).text();
    const key = (page.match(/name="havrel-console" content="([^"]*)"/) || [])[1];
    check(key, 'the status page carries no console key');
    const consoleHeaders = { 'X-Havrel-Console': key, 'Content-Type': 'application/json' };
    const pageToken = (await (await fetch(url + '/pair/start', { method: 'POST' })).json()).token;
    const setMode = async (mode) => {
      const answer = await fetch(url + '/settings/permission-mode', {
        method: 'POST', headers: { Authorization: 'Bearer ' + pageToken }, body: JSON.stringify({ mode }) });
      check(answer.status === 200, 'setting mode ' + mode + ': ' + answer.status);
    };
    const minted = await fetch(url + '/console/agent-tokens', {
      method: 'POST', headers: consoleHeaders, body: JSON.stringify({ name: 'sdk-test' }) });
    check(minted.status === 201, 'minting answered ' + minted.status);
    const agentToken = (await minted.json()).token;

    const { client, transport } = await connect(url, agentToken);
    check(client.getServerVersion().name === 'havrel-bridge', 'serverInfo name');
    check(typeof transport.sessionId === 'string' && transport.sessionId.length > 0, 'no session id');

    // Every catalogue row, the page's unpublished tools among them.
    const { tools } = await client.listTools();
    const published = (await (await fetch(url + '/tools', { headers: { Authorization: 'Bearer ' + pageToken } })).json()).tools;
    const names = new Set(tools.map((tool) => tool.name));
    for (const name of ['shell.run', 'fs.list', 'fs.search', 'fs.write_many', 'fs.undo', 'git.diff', ...published.map((t) => t.name)])
      check(names.has(name), 'tools/list lacks ' + name);
    check(tools.length > published.length, 'tools/list holds only the published tools');
    for (const tool of tools) check(tool.inputSchema && tool.inputSchema.type === 'object', tool.name + ' has no object schema');
    const list = tools.find((tool) => tool.name === 'fs.list');
    check(list.annotations.readOnlyHint === true && list.inputSchema.required.includes('path'), 'fs.list schema or hints');
    check(tools.find((tool) => tool.name === 'fs.delete').annotations.destructiveHint === true, 'fs.delete not destructive');

    const listed = await client.callTool({ name: 'fs.list', arguments: { path: work } });
    check(!listed.isError && textOf(listed).includes('notes.txt'), 'fs.list: ' + JSON.stringify(listed));
    check(listed.structuredContent && typeof listed.structuredContent === 'object', 'fs.list has no structured content');
    const found = await client.callTool({ name: 'fs.search', arguments: { path: work, query: 'TODO', mode: 'content' } });
    check(!found.isError && textOf(found).includes('write more'), 'fs.search: ' + JSON.stringify(found));

    await setMode('yolo');
    const written = await client.callTool({ name: 'fs.write_many', arguments: { files: [
      { path: path.join(work, 'a.txt'), content: 'a\n' }, { path: path.join(work, 'b.txt'), content: 'b\n' }] } });
    check(!written.isError, 'fs.write_many: ' + JSON.stringify(written));
    check(fs.readFileSync(path.join(work, 'b.txt'), 'utf8') === 'b\n', 'fs.write_many wrote nothing');
    const transactionId = written.structuredContent.transactionId;
    check(typeof transactionId === 'string', 'fs.write_many gave no transactionId');
    const undone = await client.callTool({ name: 'fs.undo', arguments: { transactionId } });
    check(!undone.isError, 'fs.undo: ' + JSON.stringify(undone));
    check(!fs.existsSync(path.join(work, 'a.txt')) && !fs.existsSync(path.join(work, 'b.txt')), 'fs.undo left the files');

    // In mode "ask" the call waits while the console answers it.
    await setMode('ask');
    const decide = async (approved) => {
      for (let i = 0; i < 500; ++i) {
        const { approvals } = await (await fetch(url + '/console/approvals', { headers: consoleHeaders })).json();
        if (approvals.length > 0) {
          check(approvals[0].agent === 'sdk-test', 'the parked call does not name the agent');
          const answer = await fetch(url + '/console/approval/' + approvals[0].requestId, {
            method: 'POST', headers: consoleHeaders, body: JSON.stringify({ approved }) });
          return answer.status;
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      throw new Error('no call was parked');
    };
    const approvedFolder = path.join(work, 'approved');
    const [made, approvedStatus] = await Promise.all([
      client.callTool({ name: 'fs.mkdir', arguments: { path: approvedFolder } }), decide(true)]);
    check(approvedStatus === 200, 'console approval answered ' + approvedStatus);
    check(!made.isError && fs.statSync(approvedFolder).isDirectory(), 'approved fs.mkdir: ' + JSON.stringify(made));
    const deniedFolder = path.join(work, 'denied');
    const [refused, deniedStatus] = await Promise.all([
      client.callTool({ name: 'fs.mkdir', arguments: { path: deniedFolder } }), decide(false)]);
    check(deniedStatus === 403, 'console denial answered ' + deniedStatus);
    check(refused.isError === true && textOf(refused) === 'Tool call denied by user.', 'denied fs.mkdir: ' + JSON.stringify(refused));
    check(!fs.existsSync(deniedFolder), 'the denied call ran');

    const log = fs.readFileSync(path.join(dir, 'data', 'tool-log.jsonl'), 'utf8');
    check(log.includes('"agent":"sdk-test"'), 'the tool log does not name the agent');

    await transport.terminateSession();
    await client.close();
    await expectRefused(url, agentToken + 'x', 'a wrong token');
    await expectRefused(url, pageToken, "the page's pairing token");
    console.log('MCP SDK client: ' + tools.length + ' tools listed; calls, approvals and refusals as expected');
  } finally {
    bridge.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error && error.stack ? error.stack : error);
  process.exit(1);
});
