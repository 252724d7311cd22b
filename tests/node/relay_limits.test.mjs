// Limits that hold under bad input: calls in flight per session, the number of sessions, over-long lines,
// and a client that stops reading (the relay's memory must not grow without bound).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeHome, freshPorts, startRelay, stopAll, standInPlugin, waitFor, query, relaySession, footprint, removeHome } from './support/rig.mjs';

const h = makeHome();
const ports = freshPorts();
let relay;
// The bound on unsent answers is lowered from 64 MiB so that a few big answers cross it.
const unsentLimit = 8 * 1024 * 1024;
before(async () => { relay = await startRelay(h, ports, { TESSARON_RELAY_UNSENT_LIMIT_BYTES: String(unsentLimit) }); });
after(() => { stopAll(); removeHome(h); });

test('a session gets at most 256 calls in flight; the next is refused with a sentence', async () => {
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Never', handler: () => undefined });
  const session = await relaySession(h);
  const pending = Array.from({ length: 256 }, (_, i) => session.call('get_node', { nodeId: `${i}:1` }));
  const refused = await session.call('get_node', { nodeId: 'x' });
  assert.equal(refused.reason, 'limit');
  assert.match(refused.error, /Too many calls/);
  await waitFor(() => plugin.calls.length === 256, 'the calls at the plugin');
  for (const c of plugin.calls) plugin.send({ type: 'result', id: c.id, ok: true, result: { nodeId: c.args.nodeId } });
  const answers = await Promise.all(pending);
  answers.forEach((a, i) => assert.equal(a.result.nodeId, `${i}:1`));
  await session.close();
  await plugin.close();
});

test('sessions past the limit are turned away; an over-long line ends its session', async () => {
  const sessions = await Promise.all(Array.from({ length: 64 }, () => relaySession(h)));
  await waitFor(async () => (await query(h)).mcpSessions.length === 64, '64 sessions');
  const extra = await relaySession(h);
  await extra.closed;
  assert.equal((await query(h)).mcpSessions.length, 64);
  await Promise.all(sessions.map((s) => s.close()));
  await waitFor(async () => (await query(h)).mcpSessions.length === 0, 'sessions gone');

  const before = (await query(h)).refused.limits;
  const long = await relaySession(h);
  long.socket.write(`{"type":"call","id":"1","tool":"get_node","args":{"nodeId":"${'x'.repeat(1024 * 1024)}"}}\n`);
  await long.closed;
  assert.equal((await query(h)).refused.limits, before + 1);

  const plugins = [];
  for (let i = 0; i < 16; i++) plugins.push(await standInPlugin({ port: ports[0], token: h.token, fileName: `F${i}` }));
  await assert.rejects(standInPlugin({ port: ports[0], token: h.token, fileName: 'F16' }));
  assert.equal((await query(h)).plugins.length, 16);
  await Promise.all(plugins.map((p) => p.close()));
  await waitFor(async () => (await query(h)).plugins.length === 0, 'plugins gone');
});

test('a client that stops reading is let go before its answers pile up past the bound', async () => {
  const big = 'x'.repeat(1024 * 1024);
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Big', handler: () => ({ pad: big }) });
  await sleep(100);
  const idle = footprint(relay.pid);
  const s = net.createConnection(h.socket);
  await new Promise((resolve) => s.once('connect', resolve));
  s.write(JSON.stringify({ type: 'hello', role: 'mcp', client: 'stalled', pid: 1 }) + '\n');
  s.pause(); // never reads
  for (let i = 0; i < 16; i++) s.write(JSON.stringify({ type: 'call', id: String(i), tool: 'get_node', args: { nodeId: '1:1' } }) + '\n');
  const closed = new Promise((resolve) => s.once('close', resolve));
  s.resume(); s.pause(); // the close is noticed while paused too
  await waitFor(async () => (await query(h)).errors.some((e) => /stopped reading/.test(e)), 'the stalled client let go', 60000);
  s.destroy();
  await closed;
  await waitFor(async () => (await query(h)).mcpSessions.length === 0, 'the session gone');
  await sleep(300);
  const now = footprint(relay.pid);
  console.log(`relay footprint: before ${JSON.stringify(idle)}, after the stalled client ${JSON.stringify(now)}`);
  assert.equal(now.fds, idle.fds);
  assert.ok(now.rss < idle.rss + 8 * 1024, `memory ${now.rss} kB vs ${idle.rss} kB`);
  // The relay still serves.
  const session = await relaySession(h);
  assert.equal((await session.call('get_node', { nodeId: '1:1' })).ok, true);
  await session.close();
  await plugin.close();
});
