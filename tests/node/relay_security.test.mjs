// The relay's plugin side with a real WebSocket client: Origins, Hosts, tokens, frame sizes and garbage.
// Every refused connection is refused before any tool call can reach it.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { makeHome, freshPorts, startRelay, stopAll, query, relaySession, removeHome, waitFor } from './support/rig.mjs';

const h = makeHome();
const ports = freshPorts();
const port = ports[0];
const maxFrame = 16 * 1024 * 1024;
let session;

before(async () => {
  await startRelay(h, ports, { TESSARON_HELLO_DEADLINE_MS: '700' });
  session = await relaySession(h);
});
after(() => { stopAll(); removeHome(h); });

// Opens a connection; resolves with what happened: {status} for an HTTP refusal, else {open:true, ws}.
function open({ origin = 'null', host, address = '127.0.0.1' } = {}) {
  const url = `ws://${address}:${port}/`;
  const options = { maxPayload: 64 * 1024 * 1024, headers: {} };
  if (origin !== 'none') options.origin = origin;
  if (host) options.headers.Host = host;
  const ws = new WebSocket(url, options);
  return new Promise((resolve) => {
    ws.once('open', () => resolve({ open: true, ws }));
    ws.once('unexpected-response', (_, res) => { resolve({ status: res.statusCode }); ws.terminate(); });
    ws.once('error', (e) => resolve({ error: e.message }));
  });
}

// Resolves with the first message or the close code, whichever comes first.
function next(ws) {
  return new Promise((resolve) => {
    const onMessage = (d) => { ws.off('close', onClose); resolve({ message: JSON.parse(d) }); };
    const onClose = (code) => { ws.off('message', onMessage); resolve({ close: code }); };
    ws.once('message', onMessage);
    ws.once('close', onClose);
  });
}

const hello = (token) => JSON.stringify({ type: 'hello', token, pluginVersion: '0.1.0', fileName: 'Probe', editor: 'figma' });

async function noPluginReachable() {
  const r = await session.call('get_document_info');
  assert.equal(r.ok, false);
  assert.equal(r.reason, 'no-plugin');
}

test('the upgrade: only Origin "null" and a loopback Host at our port get through', async () => {
  const cases = [
    { name: 'Origin null, Host 127.0.0.1', opts: {}, ok: true },
    { name: 'Origin null, Host localhost', opts: { host: `localhost:${port}` }, ok: true },
    { name: 'Origin null, Host [::1]', opts: { host: `[::1]:${port}` }, ok: true },
    { name: 'over IPv6 loopback', opts: { address: '[::1]' }, ok: true },
    { name: 'a web page', opts: { origin: 'https://evil.example' }, status: 403, counter: 'origin' },
    { name: 'a local web page', opts: { origin: `http://localhost:${port}` }, status: 403, counter: 'origin' },
    { name: 'no Origin', opts: { origin: 'none' }, status: 403, counter: 'origin' },
    { name: 'a rebound name', opts: { host: `evil.example:${port}` }, status: 403, counter: 'host' },
    { name: 'another port', opts: { host: `localhost:${port + 100}` }, status: 403, counter: 'host' },
    { name: 'no port', opts: { host: 'localhost' }, status: 403, counter: 'host' },
  ];
  for (const c of cases) {
    const before = (await query(h)).refused;
    const r = await open(c.opts);
    if (c.ok) {
      assert.ok(r.open, `${c.name}: ${JSON.stringify(r)}`);
      r.ws.terminate();
    } else {
      assert.equal(r.status, c.status, c.name);
      const after = (await query(h)).refused;
      assert.equal(after[c.counter], before[c.counter] + 1, c.name);
      await noPluginReachable();
    }
  }
});

test('the first frame: the right token is welcomed, the previous one as outdated, anything else closed', async () => {
  const cases = [
    { name: 'right token', send: (ws) => ws.send(hello(h.token)), welcome: true, outdated: false },
    { name: 'previous token', send: (ws) => ws.send(hello(h.previous)), welcome: true, outdated: true },
    { name: 'wrong token', send: (ws) => ws.send(hello('0'.repeat(64))), close: 4001 },
    { name: 'short token', send: (ws) => ws.send(hello(h.token.slice(0, 63))), close: 4001 },
    { name: 'missing token', send: (ws) => ws.send(JSON.stringify({ type: 'hello', pluginVersion: '0.1.0', fileName: 'Probe' })), close: 4001 },
    { name: 'late hello', send: () => {}, close: 4002 },
    { name: 'a call before hello', send: (ws) => ws.send(JSON.stringify({ type: 'result', id: 'c1', ok: true, result: {} })), close: 4001 },
    { name: 'garbage text', send: (ws) => ws.send('{{{ not json'), close: 4003 },
    { name: 'a binary frame', send: (ws) => ws.send(Buffer.from([1, 2, 3])), close: 4003 },
    { name: 'a frame past the limit', send: (ws) => ws.send('x'.repeat(maxFrame + 1)), close: [1009, 1006] },
  ];
  for (const c of cases) {
    const r = await open();
    assert.ok(r.open, c.name);
    const got = next(r.ws);
    c.send(r.ws);
    const outcome = await got;
    if (c.welcome) {
      assert.equal(outcome.message?.type, 'welcome', c.name);
      assert.equal(outcome.message.outdated, c.outdated, c.name);
      r.ws.close();
      await waitFor(async () => (await query(h)).plugins.length === 0, 'the session gone');
    } else {
      // Past the size limit the relay closes while the frame still arrives, so the close frame may be lost.
      assert.ok([c.close].flat().includes(outcome.close), `${c.name}: ${JSON.stringify(outcome)}`);
      await noPluginReachable();
    }
  }
  assert.ok((await query(h)).refused.token >= 5);
});

test('after hello: a frame at the limit is taken, one past it or garbage closes the session', async () => {
  const atLimit = await open();
  atLimit.ws.send(hello(h.token));
  assert.equal((await next(atLimit.ws)).message.type, 'welcome');
  const big = JSON.stringify({ type: 'activity', kind: 'selection', pad: '' });
  atLimit.ws.send(big.slice(0, -2) + 'x'.repeat(maxFrame - big.length) + '"}');
  atLimit.ws.send(JSON.stringify({ type: 'ping' }));
  assert.deepEqual((await next(atLimit.ws)).message, { type: 'pong' });

  for (const [name, frame, code] of [['past the limit', 'x'.repeat(maxFrame + 1), [1009, 1006]], ['garbage', 'not json at all', [4003]]]) {
    const r = await open();
    r.ws.send(hello(h.token));
    assert.equal((await next(r.ws)).message.type, 'welcome');
    r.ws.send(frame);
    const { close } = await next(r.ws);
    assert.ok(code.includes(close), `${name}: ${close}`);
  }
  atLimit.ws.close();
  await waitFor(async () => (await query(h)).plugins.length === 0, 'every session gone');
  await noPluginReachable();
});
