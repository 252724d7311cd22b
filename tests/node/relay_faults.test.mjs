// Faults along the chain: the relay killed during a call, a plugin leaving during one, deadlines and
// busy plugins, dead plugins found by their silence, two files routed by binding, and a load of sessions
// and calls none of which may be lost or misrouted, with the relay back to its idle footprint after.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import { engine, makeHome, freshPorts, envFor, startRelay, stopAll, standInPlugin, waitFor, query, relaySession, mcpClient, footprint, removeHome } from './support/rig.mjs';

const h = makeHome();
const ports = freshPorts();
const env = envFor(h, ports, { TESSARON_RELAY_WAIT_MS: '3000', TESSARON_CALL_DEADLINE_MS: '500' });
const relayEnv = { TESSARON_CALL_DEADLINE_MS: '500', TESSARON_PLUGIN_SILENT_MS: '1500' };
let relay;
after(() => { stopAll(); removeHome(h); });

test('a second relay leaves the first alone and exits at once', async () => {
  const first = await startRelay(h, ports, relayEnv);
  const second = spawnSync(engine, ['relay'], { env: envFor(h, ports), timeout: 5000, encoding: 'utf8' });
  assert.equal(second.status, 0);
  assert.match(second.stderr, /already running/);
  assert.equal(first.exitCode, null);
  assert.equal((await query(h)).port, ports[0]);
  first.kill('SIGKILL');
  await waitFor(() => first.exitCode !== null || first.signalCode !== null, 'the relay gone');
});

test('the relay killed during a call: the caller gets a tool error at once, and the server reconnects', async () => {
  relay = await startRelay(h, ports, relayEnv);
  let plugin = await standInPlugin({ port: ports[0], token: h.token, handler: () => undefined });
  const client = await mcpClient(env);
  try {
      const started = Date.now();
      const pending = client.callTool({ name: 'get_selection', arguments: {} });
      await waitFor(() => plugin.calls.length === 1, 'the call at the plugin');
      relay.kill('SIGKILL');
      const r = await pending;
      assert.equal(r.isError, true);
      assert.match(r.content[0].text, /relay stopped during this call/);
      assert.ok(Date.now() - started < 500 + 5000);

      relay = await startRelay(h, ports, relayEnv);
      plugin = await standInPlugin({ port: ports[0], token: h.token, handler: () => ({ nodes: [] }) });
      const again = await client.callTool({ name: 'get_selection', arguments: {} });
      assert.equal(again.isError, false, JSON.stringify(again));
      assert.deepEqual(again.structuredContent, { nodes: [] });
  } finally {
    await client.close();
    await plugin.close();
  }
});

test('a plugin leaving during a call, one outliving its deadline, one gone silent', async () => {
  const session = await relaySession(h);
  // Leaving mid-call.
  const leaving = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Leaving', handler: () => undefined });
  const call = session.call('get_selection');
  await waitFor(() => leaving.calls.length === 1, 'the call at the plugin');
  leaving.ws.terminate();
  const gone = await call;
  assert.equal(gone.reason, 'gone');
  assert.match(gone.error, /closed in the Figma file “Leaving” during this call/);
  await waitFor(async () => (await query(h)).plugins.length === 0, 'the session gone');

  // Outliving the deadline: marked busy, no more calls until it answers.
  const slow = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Slow', handler: () => undefined });
  const late = await session.call('get_selection');
  assert.equal(late.reason, 'deadline');
  assert.ok(slow.cancels.includes(slow.calls[0].id));
  assert.equal((await query(h)).plugins[0].busy, true);
  const refused = await session.call('get_selection');
  assert.equal(refused.reason, 'busy');
  assert.match(refused.error, /still working on an earlier request in “Slow”/);
  assert.equal(slow.calls.length, 1, 'a busy plugin gets no more calls');
  slow.send({ type: 'result', id: slow.calls[0].id, ok: true, result: {} });
  await waitFor(async () => !(await query(h)).plugins[0].busy, 'busy cleared by the late answer');
  const next = session.call('get_selection');
  await waitFor(() => slow.calls.length === 2, 'the next call delivered');
  slow.send({ type: 'result', id: slow.calls[1].id, ok: true, result: { nodes: [] } });
  assert.equal((await next).ok, true);

  // Silent past the limit: let go. One that pings stays.
  const silent = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Silent', pingMs: 0 });
  const pinging = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Pinging', pingMs: 300 });
  await waitFor(async () => !(await query(h)).plugins.some((p) => p.fileName === 'Silent'), 'the silent one let go');
  assert.ok((await query(h)).plugins.some((p) => p.fileName === 'Pinging'), 'the pinging one stays');
  void silent;
  await slow.close();
  await pinging.close();
  await session.close();
});

test('a call waits a bounded time for a plugin session when asked to', async () => {
  const session = await relaySession(h);
  const quick = await session.call('get_document_info', {}, 0);
  assert.equal(quick.reason, 'no-plugin');
  const waiting = session.call('get_document_info', {}, 3000);
  await sleep(300);
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Arrived', handler: () => ({ name: 'Arrived' }) });
  const r = await waiting;
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal(r.file, 'Arrived');
  await plugin.close();
  await waitFor(async () => (await query(h)).plugins.length === 0, 'the session gone');
  const expired = await session.call('get_document_info', {}, 300);
  assert.equal(expired.reason, 'no-plugin');
  await session.close();
});

test('two files: calls go to the bound one, else to the most recently active', async () => {
  const handler = (name) => (tool, args) => ({ file: name, tool, args });
  const a = await standInPlugin({ port: ports[0], token: h.token, fileName: 'A', handler: handler('A') });
  const b = await standInPlugin({ port: ports[0], token: h.token, fileName: 'B', handler: handler('B') });
  const one = await relaySession(h, { client: 'claude-code' });
  const two = await relaySession(h, { client: 'codex-mcp-client' });
  const free = await relaySession(h);
  assert.equal((await one.call('select_file', { fileName: 'A' })).ok, true);
  assert.equal((await two.call('select_file', { fileName: 'B' })).ok, true);
  const missing = await free.call('select_file', { fileName: 'C' });
  assert.equal(missing.reason, 'not-found');
  for (let i = 0; i < 5; i++) {
    assert.equal((await one.call('get_node', { nodeId: `${i}:1` })).result.file, 'A');
    assert.equal((await two.call('get_node', { nodeId: `${i}:2` })).result.file, 'B');
  }
  a.send({ type: 'activity', kind: 'selection' });
  await sleep(50);
  assert.equal((await free.call('get_selection')).result.file, 'A');
  b.send({ type: 'activity', kind: 'page' });
  await sleep(50);
  assert.equal((await free.call('get_selection')).result.file, 'B');
  // A rename keeps the binding.
  a.send({ type: 'file', fileName: 'A2' });
  await sleep(50);
  assert.equal((await one.call('get_selection')).result.file, 'A');
  const snap = await query(h);
  assert.deepEqual(snap.mcpSessions.map((s) => s.boundFile).sort(), ['A2', 'B', 'B'], JSON.stringify(snap.mcpSessions));
  assert.equal(snap.mcpSessions.find((s) => s.client === 'codex-mcp-client').agent, 'codex');
  // The bound file leaving: a sentence, no call to the other file.
  await a.close();
  await waitFor(async () => (await query(h)).plugins.length === 1, 'A gone');
  const unbound = await one.call('get_selection');
  assert.equal(unbound.reason, 'unbound');
  assert.equal(b.calls.filter((c) => c.tool === 'get_selection').length, 1);
  await Promise.all([one.close(), two.close(), free.close(), b.close()]);
});

test('20 MCP sessions with 200 calls each in flight: none lost or misrouted; the relay back to idle', async () => {
  // A relay with the usual deadline: thousands of calls queue at two plugins.
  relay.kill('SIGKILL');
  await waitFor(() => relay.exitCode !== null || relay.signalCode !== null, 'the relay gone');
  relay = await startRelay(h, ports);
  const relayPid = relay.pid;
  const answer = (name) => (tool, args) => ({ file: name, nodeId: args.nodeId });
  const files = [await standInPlugin({ port: ports[0], token: h.token, fileName: 'Left', handler: answer('Left') }),
    await standInPlugin({ port: ports[0], token: h.token, fileName: 'Right', handler: answer('Right') })];
  const idle = footprint(relayPid);
  // The servers keep the usual deadline too: on a busy machine the last of 4000 queued calls waits longer
  // than the short one the other cases use.
  const loadEnv = envFor(h, ports, { TESSARON_RELAY_WAIT_MS: '3000' });
  const clients = await Promise.all(Array.from({ length: 20 }, (_, i) => mcpClient(loadEnv, `load-${i}`)));
  try {
  await Promise.all(clients.map((c, i) => c.callTool({ name: 'select_file', arguments: { fileName: i % 2 ? 'Right' : 'Left' } })));
  const results = await Promise.all(clients.flatMap((c, i) => Array.from({ length: 200 }, (_, k) =>
    c.callTool({ name: 'get_node', arguments: { nodeId: `${i}:${k}` } }, CallToolResultSchema, { timeout: 60000 })
      .then((r) => ({ i, k, r })))));
  assert.equal(results.length, 4000);
  for (const { i, k, r } of results) {
    assert.equal(r.isError, false, r.content?.[0]?.text);
    assert.equal(r.structuredContent.nodeId, `${i}:${k}`);
    assert.equal(r.structuredContent.file, i % 2 ? 'Right' : 'Left');
  }
  await Promise.all(clients.map((c) => c.close()));
  await waitFor(async () => (await query(h)).mcpSessions.length === 0, 'every session gone');
  const snap = await query(h);
  assert.equal(snap.plugins.reduce((n, p) => n + p.completedCalls, 0), 4000);
  await sleep(200);
  const now = footprint(relayPid);
  console.log(`relay footprint: idle ${JSON.stringify(idle)}, after the load ${JSON.stringify(now)}`);
  assert.equal(now.fds, idle.fds, 'descriptors back to idle');
  assert.ok(now.rss < idle.rss + 16 * 1024, `memory ${now.rss} kB vs idle ${idle.rss} kB`);
  } finally {
    // A failed check must not leave sessions and sockets holding the test process open.
    await Promise.allSettled(clients.map((c) => c.close()));
    await Promise.allSettled(files.map((f) => f.close()));
  }
});
