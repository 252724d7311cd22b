// The relay's plugin side with a real WebSocket client: Origins, Hosts, the handshake's proofs, frame sizes
// and garbage. Every refused connection is refused before any tool call can reach it, and the install
// token never crosses the wire.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import WebSocket from 'ws';
import { makeHome, freshPorts, startRelay, stopAll, query, relaySession, removeHome, waitFor, proof, freshNonce } from './support/rig.mjs';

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

// Sends one frame; resolves with what came back.
function send(ws, frame) {
  const got = next(ws);
  ws.send(frame);
  return got;
}

const version = process.env.TESSARON_VERSION ?? '0.1.0';
const hello = (nonce) => JSON.stringify({ type: 'hello', nonce });
const proofFrame = (p, extra = {}) => JSON.stringify({ type: 'proof', proof: p, pluginVersion: version, fileName: 'Probe', editor: 'figma', ...extra });

// Says hello; resolves with the panel's nonce and what came back (the challenge, or a close).
async function challenge(ws, nonce = freshNonce()) {
  const got = next(ws);
  ws.send(hello(nonce));
  return { nonce, ...(await got) };
}

// A whole handshake proving `token` at `provePort`; resolves with the nonces, the proof sent and the outcome.
async function handshake(ws, token, provePort = port) {
  const c = await challenge(ws);
  if (!c.message) return c;
  const sent = proof('panel', token, provePort, c.nonce, c.message.nonce);
  const got = next(ws);
  ws.send(proofFrame(sent));
  return { panelNonce: c.nonce, relayNonce: c.message.nonce, sent, ...(await got) };
}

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

test('the relay proves the current and the previous token, bound to its own port and both nonces', async () => {
  const r = await open();
  const c = await challenge(r.ws);
  assert.equal(c.message.type, 'challenge');
  assert.match(c.message.nonce, /^[0-9a-f]{64}$/);
  assert.deepEqual(c.message.proofs, [h.token, h.previous].map((t) => proof('relay', t, port, c.nonce, c.message.nonce)));
  const again = await open();
  const d = await challenge(again.ws, c.nonce);
  assert.notEqual(d.message.nonce, c.message.nonce, 'a fresh relay nonce on every handshake');
  r.ws.terminate();
  again.ws.terminate();
});

test('the handshake: a proof of the current token is welcomed, of the previous one as outdated, anything else closed', async () => {
  const stranger = 'f0'.repeat(32);
  const cases = [
    { name: 'current token', run: (ws) => handshake(ws, h.token), welcome: true, outdated: false },
    { name: 'previous token', run: (ws) => handshake(ws, h.previous), welcome: true, outdated: true },
    { name: 'wrong token', run: (ws) => handshake(ws, stranger), close: 4001 },
    { name: 'a proof for another port (what a forwarder in the middle passes on)', run: (ws) => handshake(ws, h.token, port + 1), close: 4001 },
    {
      name: 'a replayed proof',
      run: async (ws) => {
        const earlier = await open();
        const seen = await handshake(earlier.ws, h.token);
        assert.equal(seen.message?.type, 'welcome');
        earlier.ws.close();
        await challenge(ws, seen.panelNonce);
        const got = next(ws);
        ws.send(proofFrame(seen.sent));
        return got;
      },
      close: 4001,
    },
    { name: 'the relay\'s own proof sent back', run: async (ws) => { const c = await challenge(ws); const got = next(ws); ws.send(proofFrame(c.message.proofs[0])); return got; }, close: 4001 },
    { name: 'the token itself', run: async (ws) => { await challenge(ws); const got = next(ws); ws.send(proofFrame(h.token)); return got; }, close: 4001 },
    { name: 'an old-style hello with the token', run: (ws) => send(ws, JSON.stringify({ type: 'hello', token: h.token, pluginVersion: version, fileName: 'Probe' })), close: 4003 },
    { name: 'hello without a nonce', run: (ws) => send(ws, JSON.stringify({ type: 'hello' })), close: 4003 },
    { name: 'a short nonce', run: (ws) => send(ws, hello(freshNonce().slice(2))), close: 4003 },
    { name: 'a long nonce', run: (ws) => send(ws, hello(freshNonce() + 'ab')), close: 4003 },
    { name: 'a nonce in capitals', run: (ws) => send(ws, hello('AB'.repeat(32))), close: 4003 },
    { name: 'a nonce that is no string', run: (ws) => send(ws, JSON.stringify({ type: 'hello', nonce: 12345 })), close: 4003 },
    { name: 'an oversized nonce', run: (ws) => send(ws, hello('a'.repeat(100000))), close: 4003 },
    { name: 'a proof frame without the proof', run: async (ws) => { await challenge(ws); return send(ws, JSON.stringify({ type: 'proof', fileName: 'Probe' })); }, close: 4003 },
    { name: 'a short proof', run: async (ws) => { await challenge(ws); return send(ws, proofFrame('ab'.repeat(31))); }, close: 4003 },
    { name: 'an oversized proof', run: async (ws) => { await challenge(ws); return send(ws, proofFrame('ab'.repeat(5000))); }, close: 4003 },
    { name: 'an oversized file name', run: async (ws) => { const c = await challenge(ws); return send(ws, proofFrame(proof('panel', h.token, port, c.nonce, c.message.nonce), { fileName: 'x'.repeat(20000) })); }, close: 4003 },
    { name: 'a second hello instead of the proof', run: async (ws) => { await challenge(ws); return send(ws, hello(freshNonce())); }, close: 4003 },
    { name: 'a proof before the hello', run: (ws) => send(ws, proofFrame(h.token)), close: 4003 },
    { name: 'a result before the handshake', run: (ws) => send(ws, JSON.stringify({ type: 'result', id: 'c1', ok: true, result: {} })), close: 4003 },
    { name: 'no hello', run: (ws) => next(ws), close: 4002 },
    { name: 'no proof after the challenge', run: async (ws) => { await challenge(ws); return next(ws); }, close: 4002 },
    { name: 'garbage text', run: (ws) => send(ws, '{{{ not json'), close: 4003 },
    { name: 'a binary frame', run: (ws) => send(ws, Buffer.from([1, 2, 3])), close: 4003, counted: false },
    { name: 'a frame past the limit', run: (ws) => send(ws, 'x'.repeat(maxFrame + 1)), close: [1009, 1006], counted: false },
  ];
  for (const c of cases) {
    const before = (await query(h)).refused.token;
    const r = await open();
    assert.ok(r.open, c.name);
    const outcome = await c.run(r.ws);
    if (c.welcome) {
      assert.equal(outcome.message?.type, 'welcome', `${c.name}: ${JSON.stringify(outcome)}`);
      assert.equal(outcome.message.outdated, c.outdated, c.name);
      const plugins = (await query(h)).plugins;
      assert.deepEqual(plugins.map((p) => [p.fileName, p.outdated]), [['Probe', c.outdated]], c.name);
      r.ws.close();
      await waitFor(async () => (await query(h)).plugins.length === 0, 'the session gone');
    } else {
      // Past the size limit the relay closes while the frame still arrives, so the close frame may be lost.
      assert.ok([c.close].flat().includes(outcome.close), `${c.name}: ${JSON.stringify(outcome)}`);
      await noPluginReachable();
      if (c.counted !== false) assert.equal((await query(h)).refused.token, before + 1, `${c.name}: counted`);
    }
  }
});

test('no form of the install token ever crosses the wire', async () => {
  const frames = [];
  const r = await open();
  const send0 = r.ws.send.bind(r.ws);
  r.ws.send = (data, ...rest) => { frames.push(String(data)); return send0(data, ...rest); };
  r.ws.on('message', (data) => frames.push(String(data)));
  const outcome = await handshake(r.ws, h.token);
  assert.equal(outcome.message?.type, 'welcome');
  const call = session.call('get_document_info');
  await waitFor(() => frames.some((f) => f.includes('"call"')), 'the call to reach the plugin');
  const { id } = JSON.parse(frames.find((f) => f.includes('"call"')));
  r.ws.send(JSON.stringify({ type: 'result', id, ok: true, result: { name: 'Probe' } }));
  assert.equal((await call).ok, true);
  r.ws.close();
  await waitFor(async () => (await query(h)).plugins.length === 0, 'the session gone');

  assert.ok(frames.length >= 5, frames.join('\n'));
  const wire = frames.join('\n');
  for (const token of [h.token, h.previous]) {
    const bytes = Buffer.from(token, 'hex');
    for (const form of [token, token.toUpperCase(), bytes.toString('base64'), bytes.toString('base64url'), bytes.toString('latin1')]) {
      assert.ok(!wire.includes(form), `the token went out as ${form}`);
    }
  }
});

test('after the welcome: a frame at the limit is taken, one past it or garbage closes the session', async () => {
  const atLimit = await open();
  assert.equal((await handshake(atLimit.ws, h.token)).message.type, 'welcome');
  const big = JSON.stringify({ type: 'activity', kind: 'selection', pad: '' });
  atLimit.ws.send(big.slice(0, -2) + 'x'.repeat(maxFrame - big.length) + '"}');
  atLimit.ws.send(JSON.stringify({ type: 'ping' }));
  assert.deepEqual((await next(atLimit.ws)).message, { type: 'pong' });

  for (const [name, frame, code] of [['past the limit', 'x'.repeat(maxFrame + 1), [1009, 1006]], ['garbage', 'not json at all', [4003]]]) {
    const r = await open();
    assert.equal((await handshake(r.ws, h.token)).message.type, 'welcome');
    r.ws.send(frame);
    const { close } = await next(r.ws);
    assert.ok(code.includes(close), `${name}: ${close}`);
  }
  atLimit.ws.close();
  await waitFor(async () => (await query(h)).plugins.length === 0, 'every session gone');
  await noPluginReachable();
});
