// Shared pieces of the relay and MCP server tests: a temporary HOME with an install token, the relay
// started from the built engine, a stand-in plugin session speaking the plugin's WebSocket conversation,
// and clean-up of everything started.

import { spawn } from 'node:child_process';
import { createHmac, randomBytes } from 'node:crypto';
import { mkdtempSync, mkdirSync, writeFileSync, existsSync, rmSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import WebSocket from 'ws';

export const engine = process.env.TESSARON_ENGINE;
if (!engine) throw new Error('TESSARON_ENGINE must name the built engine program');

const started = [];

export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'tessaron-relay-test-'));
  const data = join(home, '.tessaron');
  mkdirSync(data, { mode: 0o700 });
  const token = randomBytes(32).toString('hex');
  const previous = randomBytes(32).toString('hex');
  writeFileSync(join(data, 'install-token'), JSON.stringify({ current: token, previous, issuedMs: Date.now() }),
    { mode: 0o600 });
  return { home, data, token, previous, socket: join(data, 'relay.sock') };
}

// Three candidate ports in a range no other test uses at the same time (each test file runs alone in its
// process; the pid spreads them).
export function freshPorts() {
  const base = 40000 + ((process.pid * 7 + Math.floor(Math.random() * 1000) * 3) % 20000);
  return [base, base + 1, base + 2];
}

export function envFor(h, ports, extra = {}) {
  return { ...process.env, HOME: h.home, TESSARON_RELAY_PORTS: ports.join(','), TESSARON_SOCKET: join(h.data, 'app.sock'), ...extra };
}

export async function startRelay(h, ports, extra = {}) {
  const child = spawn(engine, ['relay'], { env: envFor(h, ports, extra), stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  started.push(child);
  const until = Date.now() + 10000;
  while (Date.now() < until) {
    if (existsSync(h.socket) && (await query(h).catch(() => null))) return Object.assign(child, { stderrText: () => stderr });
    if (child.exitCode !== null) throw new Error(`relay exited ${child.exitCode}: ${stderr}`);
    await sleep(20);
  }
  throw new Error('relay did not come up');
}

export function stopAll() {
  for (const child of started.splice(0)) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
}

// A status/doctor style query over relay.sock: one snapshot.
export async function query(h) {
  const net = await import('node:net');
  return new Promise((resolve, reject) => {
    const s = net.createConnection(h.socket);
    let buf = '';
    const timer = setTimeout(() => { s.destroy(); reject(new Error('query timed out')); }, 2000);
    s.on('connect', () => s.write('{"type":"hello","role":"query"}\n{"type":"query"}\n'));
    s.on('data', (d) => { buf += d; });
    s.on('error', (e) => { clearTimeout(timer); reject(e); });
    s.on('close', () => {
      clearTimeout(timer);
      try { resolve(JSON.parse(buf.split('\n')[0])); } catch (e) { reject(e); }
    });
  });
}

export async function waitFor(predicate, what, ms = 5000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const v = await Promise.resolve().then(predicate).catch(() => false); // a busy relay may miss a query
    if (v) return v;
    await sleep(20);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The handshake's proof (see plugin_wire.h), made with Node's HMAC, apart from the relay's and the panel's.
export function proof(side, token, port, panelNonce, relayNonce) {
  return createHmac('sha256', Buffer.from(token, 'hex')).update(`${side}|${port}|${panelNonce}|${relayNonce}`).digest('hex');
}

export const freshNonce = () => randomBytes(32).toString('hex');

// The stand-in plugin: connects like the plugin's panel, proves the token, then answers each call with
// handler(tool, args, id) (a value, or a promise; a thrown Error becomes {ok:false,error}). `calls`
// lists what it was asked, `cancels` the ids the relay gave up on.
// It pings every `pingMs` as the real panel does (0: never, to play a dead one).
export async function standInPlugin({ port, token, fileName = 'Poster', version, handler, origin = 'null', host, pingMs = 500 } = {}) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/`, {
    origin, headers: host ? { Host: host } : {}, maxPayload: 64 * 1024 * 1024,
  });
  const plugin = { ws, calls: [], cancels: [], fileName };
  await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); ws.once('unexpected-response', (_, res) => reject(new Error(`HTTP ${res.statusCode}`))); });
  // One listener from the start: a call can arrive in the same read as the welcome.
  let welcomed, failed;
  const welcome = new Promise((resolve, reject) => {
    welcomed = resolve;
    failed = reject;
    ws.once('close', (code) => reject(new Error(`closed ${code}`)));
  });
  const panelNonce = freshNonce();
  ws.on('message', async (data) => {
    const m = JSON.parse(data);
    if (m.type === 'challenge') {
      if (!m.proofs.includes(proof('relay', token, port, panelNonce, m.nonce))) {
        failed(new Error('the relay did not prove the token'));
        ws.close();
        return;
      }
      ws.send(JSON.stringify({
        type: 'proof', proof: proof('panel', token, port, panelNonce, m.nonce),
        pluginVersion: version ?? process.env.TESSARON_VERSION ?? '0.1.0', fileName, editor: 'figma',
      }));
      return;
    }
    if (m.type === 'welcome') { welcomed(m); return; }
    if (m.type === 'cancel') { plugin.cancels.push(m.id); return; }
    if (m.type !== 'call') return;
    plugin.calls.push(m);
    if (!handler) return;
    try {
      const result = await handler(m.tool, m.args, m.id);
      if (result === undefined) return; // the test answers later, or never
      ws.send(JSON.stringify({ type: 'result', id: m.id, ok: true, result }));
    } catch (e) {
      ws.send(JSON.stringify({ type: 'result', id: m.id, ok: false, error: e.message }));
    }
  });
  ws.send(JSON.stringify({ type: 'hello', nonce: panelNonce }));
  plugin.welcome = await welcome;
  if (pingMs > 0) {
    const timer = setInterval(() => { if (ws.readyState === WebSocket.OPEN) ws.send('{"type":"ping"}'); }, pingMs);
    ws.once('close', () => clearInterval(timer));
  }
  plugin.send = (m) => ws.send(JSON.stringify(m));
  plugin.close = () => new Promise((resolve) => { if (ws.readyState === WebSocket.CLOSED) resolve(); else { ws.once('close', resolve); ws.close(); } });
  return plugin;
}

// What a process holds: open descriptors and resident memory (kB).
export function footprint(pid) {
  const fds = readdirSync(`/proc/${pid}/fd`).length;
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return { fds, rss };
}

export function removeHome(h) {
  rmSync(h.home, { recursive: true, force: true });
}

// An MCP session straight on relay.sock, as `tessaron mcp` speaks to the relay: call() sends one call
// and resolves with the relay's answer.
export async function relaySession(h, { client = 'test-client', pid = process.pid } = {}) {
  const net = await import('node:net');
  const s = net.createConnection(h.socket);
  await new Promise((resolve, reject) => { s.once('connect', resolve); s.once('error', reject); });
  s.write(JSON.stringify({ type: 'hello', role: 'mcp', client, clientVersion: '1', pid }) + '\n');
  const waiters = new Map();
  let buf = '';
  let next = 1;
  s.on('data', (d) => {
    buf += d;
    let i;
    while ((i = buf.indexOf('\n')) >= 0) {
      const m = JSON.parse(buf.slice(0, i));
      buf = buf.slice(i + 1);
      const w = waiters.get(m.id);
      if (w) { waiters.delete(m.id); w(m); }
    }
  });
  const closed = new Promise((resolve) => s.once('close', resolve));
  return {
    socket: s,
    closed,
    call(tool, args = {}, waitMs = 0) {
      const id = String(next++);
      const answer = new Promise((resolve) => waiters.set(id, resolve));
      s.write(JSON.stringify({ type: 'call', id, tool, args, waitMs }) + '\n');
      return Object.assign(answer, { id });
    },
    cancel(id) { s.write(JSON.stringify({ type: 'cancel', id }) + '\n'); },
    close() { s.end(); return closed; },
  };
}

// The MCP SDK's stdio client running `tessaron mcp` in the test HOME.
export async function mcpClient(env, name = 'sdk-test') {
  const { Client } = await import('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = await import('@modelcontextprotocol/sdk/client/stdio.js');
  const client = new Client({ name, version: '1.0.0' });
  const transport = new StdioClientTransport({ command: engine, args: ['mcp'], env, stderr: 'pipe' });
  await client.connect(transport);
  return client;
}
