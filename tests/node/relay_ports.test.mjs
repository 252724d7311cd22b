// The relay's port: the first free candidate, a skipped one named in its errors, none free reported as
// the port problem (never a port outside the list the plugin knows). A stop by signal says goodbye to
// the plugins and removes relay.sock.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { existsSync, statSync, readFileSync, chmodSync } from 'node:fs';
import { makeHome, freshPorts, startRelay, stopAll, standInPlugin, query, waitFor, removeHome } from './support/rig.mjs';

const h = makeHome();
const ports = freshPorts();
const squatters = [];
after(() => { stopAll(); squatters.forEach((s) => s.close()); removeHome(h); });

const squat = (port) => new Promise((resolve) => { const s = net.createServer().listen(port, '127.0.0.1', () => { squatters.push(s); resolve(); }); });

test('a taken port is skipped and named; all taken is the port problem', async () => {
  await squat(ports[0]);
  let relay = await startRelay(h, ports);
  let snap = await query(h);
  assert.equal(snap.port, ports[1]);
  assert.equal(snap.portProblem, '');
  assert.ok(snap.errors.some((e) => e.includes(`Port ${ports[0]} is taken by another program`)), JSON.stringify(snap.errors));
  relay.kill('SIGKILL');
  await waitFor(() => relay.signalCode !== null, 'the relay gone');

  await squat(ports[1]);
  await squat(ports[2]);
  relay = await startRelay(h, ports);
  snap = await query(h);
  assert.equal(snap.port, 0);
  assert.match(snap.portProblem, new RegExp(`Ports ${ports[0]}, ${ports[1]} and ${ports[2]} are all taken`));
  relay.kill('SIGKILL');
  await waitFor(() => relay.signalCode !== null, 'the relay gone');
  squatters.splice(0).forEach((s) => s.close());
});

test('relay.sock is 0600 in a 0700 folder; the state file remembers the plugin seen once', async () => {
  chmodSync(h.data, 0o755);
  const relay = await startRelay(h, ports);
  assert.equal(statSync(h.data).mode & 0o777, 0o700);
  assert.equal(statSync(h.socket).mode & 0o777, 0o600);
  assert.equal(existsSync(`${h.data}/relay-state.json`), false);
  const plugin = await standInPlugin({ port: ports[0], token: h.token, version: '0.0.9' });
  const state = await waitFor(() => existsSync(`${h.data}/relay-state.json`) && JSON.parse(readFileSync(`${h.data}/relay-state.json`, 'utf8')), 'the state file');
  assert.equal(state.pluginSeen, true);
  assert.equal(state.lastPluginVersion, '0.0.9');
  assert.ok(Math.abs(state.firstSeenMs - Date.now()) < 60000);
  assert.equal(plugin.welcome.outdated, true, 'another version than the engine\'s');
  await plugin.close();
  relay.kill('SIGKILL');
  await waitFor(() => relay.signalCode !== null, 'the relay gone');
});

test('SIGTERM closes plugin sessions with the relay\'s own code and removes relay.sock', async () => {
  const relay = await startRelay(h, ports);
  const plugin = await standInPlugin({ port: ports[0], token: h.token });
  const closed = new Promise((resolve) => plugin.ws.once('close', resolve));
  relay.kill('SIGTERM');
  assert.equal(await closed, 4004);
  await waitFor(() => relay.exitCode !== null, 'the relay ended');
  assert.equal(relay.exitCode, 0);
  assert.equal(existsSync(h.socket), false);
});
