'use strict';
// The panel's script (from ui.html, filled in as `setup` fills it) under Node with a real WebSocket, against
// a small stand-in for the relay's side of the conversation. Its timers run on a hand-driven clock.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const net = require('node:net');
const { WebSocket, WebSocketServer } = require('ws');

const { loadPanel, filledUiHtml } = require('./load_plugin');

const TOKEN = 'ab'.repeat(32);

/** The handshake's proof, made here with Node's own HMAC, apart from the panel's Web Crypto one. */
function proof(side, token, port, panelNonce, relayNonce) {
  return crypto.createHmac('sha256', Buffer.from(token, 'hex')).update(`${side}|${port}|${panelNonce}|${relayNonce}`).digest('hex');
}

function handClock() {
  let now = 0;
  let nextId = 0;
  const timers = new Map();
  return {
    setTimeout: (fn, ms) => { timers.set(++nextId, { at: now + ms, fn }); return nextId; },
    clearTimeout: (id) => timers.delete(id),
    now: () => now,
    delays: () => [...timers.values()].map((t) => t.at - now).sort((a, b) => a - b),
    advance(ms) {
      now += ms;
      const due = [...timers].filter(([, t]) => t.at <= now).sort((a, b) => a[1].at - b[1].at);
      for (const [id, t] of due) { timers.delete(id); t.fn(); }
    },
  };
}

async function until(condition, what, ms = 5000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

async function closedPort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await new Promise((resolve) => server.once('listening', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

/**
 * A relay stand-in: proves `tokens` at `provePort` (its own port unless told otherwise) to a hello (or sends
 * what `challenge` makes of that), welcomes a panel proof for one of them (the second as outdated) unless
 * told to refuse every proof, answers pings unless told to stay silent.
 */
async function relayStandIn({ tokens = [TOKEN], provePort, challenge, refuseProofs = false } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  const relay = { server, port: server.address().port, frames: [], sockets: [], silent: false, origins: [] };
  server.on('connection', (socket, request) => {
    relay.sockets.push(socket);
    relay.origins.push(request.headers.origin);
    const port = provePort ?? relay.port;
    const relayNonce = crypto.randomBytes(32).toString('hex');
    let panelNonce = null;
    socket.on('message', (data) => {
      const frame = JSON.parse(String(data));
      relay.frames.push(frame);
      if (frame.type === 'hello') {
        panelNonce = frame.nonce;
        const proper = { type: 'challenge', nonce: relayNonce, proofs: tokens.map((t) => proof('relay', t, port, panelNonce, relayNonce)) };
        socket.send(JSON.stringify(challenge ? challenge(proper, panelNonce) : proper));
      } else if (frame.type === 'proof') {
        const which = tokens.findIndex((t) => proof('panel', t, port, panelNonce, relayNonce) === frame.proof);
        if (which >= 0 && !refuseProofs) socket.send(JSON.stringify({ type: 'welcome', relayVersion: '0.1.0', outdated: which > 0 }));
        else socket.close(4001);
      } else if (frame.type === 'ping' && !relay.silent) socket.send(JSON.stringify({ type: 'pong' }));
    });
  });
  relay.last = () => relay.sockets.at(-1);
  relay.close = () => new Promise((resolve) => { for (const s of server.clients) s.terminate(); server.close(resolve); });
  return relay;
}

function startTestPanel({ ports, languages = ['en-US'], token = TOKEN }) {
  const { startPanel } = loadPanel(filledUiHtml({ token, ports, version: '0.1.0' }));
  const clock = handClock();
  const panel = { clock, toDocument: [], shown: [], handler: null };
  panel.stop = startPanel({
    WebSocket,
    crypto: globalThis.crypto,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    now: clock.now,
    toDocument: (message) => panel.toDocument.push(message),
    onDocumentMessage: (handler) => { panel.handler = handler; },
    show: (state, text) => panel.shown.push([state, text]),
    languages,
  });
  panel.state = () => panel.shown.at(-1);
  panel.fromDocument = (message) => panel.handler(message);
  return panel;
}

test('the panel tries the ports in order, proves the token without sending it, names version and file, and relays calls both ways', async () => {
  const relay = await relayStandIn();
  const panel = startTestPanel({ ports: [await closedPort(), relay.port] });
  try {
    assert.deepEqual(panel.state(), ['waiting', 'Waiting for Tessaron']);
    assert.ok(panel.toDocument.some((m) => m.type === 'ready'));
    assert.equal(relay.frames.length, 0, 'no connection before the document side names the file');

    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.state()[0] === 'connected', 'the welcome');
    assert.deepEqual(panel.state(), ['connected', 'Connected to Tessaron']);
    assert.deepEqual(Object.keys(relay.frames[0]), ['type', 'nonce']);
    assert.match(relay.frames[0].nonce, /^[0-9a-f]{64}$/);
    const { proof: sent, ...rest } = relay.frames[1];
    assert.deepEqual(rest, { type: 'proof', pluginVersion: '0.1.0', fileName: 'Poster', editor: 'figma' });
    assert.match(sent, /^[0-9a-f]{64}$/);
    assert.ok(!JSON.stringify(relay.frames).includes(TOKEN), 'the token itself never goes out');
    assert.equal(relay.origins[0], undefined, 'Node sends no Origin; the browser test checks the real one');

    relay.last().send(JSON.stringify({ type: 'call', id: 'c1', tool: 'get_selection', args: {} }));
    relay.last().send(JSON.stringify({ type: 'cancel', id: 'c0' }));
    await until(() => panel.toDocument.some((m) => m.type === 'cancel'), 'the calls to reach the document');
    assert.deepEqual(panel.toDocument.filter((m) => m.type === 'call' || m.type === 'cancel'), [
      { type: 'call', id: 'c1', tool: 'get_selection', args: {} },
      { type: 'cancel', id: 'c0' },
    ]);

    panel.fromDocument({ type: 'result', id: 'c1', ok: true, result: { count: 0 } });
    panel.fromDocument({ type: 'activity', kind: 'selection' });
    panel.fromDocument({ type: 'file', fileName: 'Poster v2' });
    await until(() => relay.frames.length === 5, 'the answers');
    assert.deepEqual(relay.frames.slice(2), [
      { type: 'result', id: 'c1', ok: true, result: { count: 0 } },
      { type: 'activity', kind: 'selection' },
      { type: 'file', fileName: 'Poster v2' },
    ]);
  } finally {
    panel.stop();
    await relay.close();
  }
});

test('the panel pings every 10 s, and drops a relay silent for 30 s and connects again', async () => {
  const relay = await relayStandIn();
  const panel = startTestPanel({ ports: [relay.port] });
  try {
    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.state()[0] === 'connected', 'the welcome');
    panel.clock.advance(10000);
    await until(() => relay.frames.filter((f) => f.type === 'ping').length === 1, 'a ping');
    await new Promise((resolve) => setTimeout(resolve, 50)); // the pong arrives
    panel.clock.advance(10000);
    await until(() => relay.frames.filter((f) => f.type === 'ping').length === 2, 'a second ping');

    relay.silent = true;
    for (let i = 0; i < 3; i++) panel.clock.advance(10000);
    panel.clock.advance(10000);
    await until(() => panel.state()[0] === 'waiting', 'giving up on the silent relay');
    relay.silent = false;
    panel.clock.advance(1500);
    await until(() => relay.frames.filter((f) => f.type === 'hello').length === 2, 'a new hello');
    await until(() => panel.state()[0] === 'connected', 'the second welcome');
  } finally {
    panel.stop();
    await relay.close();
  }
});

test('with no relay the panel waits longer each round, up to 30 s; in Chinese it says so in Chinese', async () => {
  const ports = [await closedPort(), await closedPort()];
  const panel = startTestPanel({ ports, languages: ['zh-CN', 'en'] });
  try {
    panel.fromDocument({ type: 'file', fileName: '海报' });
    const rounds = () => panel.toDocument.filter((m) => m.type === 'connection' && m.state === 'waiting').at(-1).rounds;
    const waits = [];
    for (let round = 1; round <= 7; round++) {
      await until(() => rounds() === round, `round ${round} to end`);
      assert.equal(panel.clock.delays().length, 1);
      waits.push(panel.clock.delays()[0]);
      if (round < 7) panel.clock.advance(panel.clock.delays()[0]);
    }
    const base = waits.map((w) => Math.floor(w / 1000) * 1000);
    assert.deepEqual(base, [1000, 2000, 4000, 8000, 16000, 30000, 30000]);
    assert.ok(waits.every((w, i) => w - base[i] < 250), `jitter stays small: ${waits}`);
    assert.deepEqual(panel.state(), ['waiting', '正在等待 Tessaron']);

    const relay = await relayStandIn();
    try {
      panel.stop();
      const later = startTestPanel({ ports: [ports[0], relay.port], languages: ['zh-CN'] });
      later.fromDocument({ type: 'file', fileName: '海报' });
      await until(() => later.state()[0] === 'connected', 'the welcome');
      assert.deepEqual(later.state(), ['connected', '已连接到 Tessaron']);
      assert.equal(relay.frames[1].fileName, '海报');
      later.stop();
    } finally {
      await relay.close();
    }
  } finally {
    panel.stop();
  }
});

test('a listener that cannot prove our token at the port dialled learns nothing: the panel closes after its hello and tries the next port', async () => {
  const listeners = [
    { name: 'another user\'s relay (another token)', options: { tokens: ['ef'.repeat(32)] } },
    { name: 'a forwarder to our relay on another port', options: { provePort: 38452 } },
    { name: 'our proof for another panel nonce', options: { challenge: (proper) => ({ ...proper, proofs: [proof('relay', TOKEN, 0, '0'.repeat(64), proper.nonce)] }) } },
    { name: 'the panel\'s side of the proof', options: { challenge: (proper, panelNonce) => ({ ...proper, proofs: [proof('panel', TOKEN, 0, panelNonce, proper.nonce)] }) } },
    { name: 'no proofs', options: { challenge: (proper) => ({ ...proper, proofs: [] }) } },
    { name: 'proofs not a list', options: { challenge: (proper) => ({ ...proper, proofs: proper.proofs[0] }) } },
    { name: 'a short nonce', options: { challenge: (proper) => ({ ...proper, nonce: proper.nonce.slice(0, 32) }) } },
    { name: 'no nonce', options: { challenge: ({ nonce, ...rest }) => rest } },
    { name: 'a welcome instead of a challenge', options: { challenge: () => ({ type: 'welcome', relayVersion: '0.1.0', outdated: false }) } },
    { name: 'a call instead of a challenge', options: { challenge: () => ({ type: 'call', id: 'c1', tool: 'get_selection', args: {} }) } },
  ];
  for (const { name, options } of listeners) {
    const listener = await relayStandIn(options);
    const ours = await relayStandIn();
    const panel = startTestPanel({ ports: [listener.port, ours.port] });
    try {
      panel.fromDocument({ type: 'file', fileName: 'Secret plans' });
      await until(() => panel.state()[0] === 'connected', `${name}: the welcome from the next port`);
      assert.deepEqual(listener.frames.map((f) => Object.keys(f)), [['type', 'nonce']], `${name}: only the hello went out`);
      assert.equal(panel.toDocument.some((m) => m.type === 'call'), false, name);
    } finally {
      panel.stop();
      await listener.close();
      await ours.close();
    }
  }
});

test('refused everywhere (by the listener\'s proof or by the relay), the panel waits a minute', async () => {
  const stranger = await relayStandIn({ tokens: ['ef'.repeat(32)] });
  const refusing = await relayStandIn({ refuseProofs: true });
  const panel = startTestPanel({ ports: [stranger.port, refusing.port] });
  try {
    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.shown.length === 2, 'the round to end');
    assert.deepEqual(panel.state(), ['waiting', 'Waiting for Tessaron']);
    assert.ok(panel.clock.delays()[0] >= 60000, `${panel.clock.delays()}`);
  } finally {
    panel.stop();
    await stranger.close();
    await refusing.close();
  }
});

test('a panel installed with the relay\'s previous token recognises the relay\'s second proof and is welcomed', async () => {
  const relay = await relayStandIn({ tokens: ['cd'.repeat(32), TOKEN] });
  const panel = startTestPanel({ ports: [relay.port] });
  try {
    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.state()[0] === 'connected', 'the welcome');
    assert.equal(relay.frames[1].type, 'proof');
  } finally {
    panel.stop();
    await relay.close();
  }
});

test('the panel\'s own SHA-256 and HMAC give the published answers and Node\'s on every padding boundary', () => {
  const { sha256, hmacSha256, handshakeProof } = loadPanel(filledUiHtml({ token: TOKEN, ports: [1], version: '0.1.0' }));
  const hex = (bytes) => Buffer.from(bytes).toString('hex');
  const text = (s) => new Uint8Array(Buffer.from(s, 'latin1'));
  // FIPS 180-2 appendix B and RFC 4231 (cases 1, 2, 6, 7).
  const digests = [
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    ['abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq', '248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1'],
  ];
  for (const [message, digest] of digests) assert.equal(hex(sha256(text(message))), digest, JSON.stringify(message));
  const macs = [
    [Buffer.alloc(20, 0x0b), 'Hi There', 'b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7'],
    [Buffer.from('Jefe'), 'what do ya want for nothing?', '5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843'],
    [Buffer.alloc(131, 0xaa), 'Test Using Larger Than Block-Size Key - Hash Key First', '60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54'],
    [Buffer.alloc(131, 0xaa), 'This is a test using a larger than block-size key and a larger than block-size data. The key needs to be hashed before being used by the HMAC algorithm.', '9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2'],
  ];
  for (const [key, message, mac] of macs) assert.equal(hex(hmacSha256(new Uint8Array(key), text(message))), mac, message);

  for (const length of [1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 200, 1000]) {
    const bytes = crypto.randomBytes(length);
    assert.equal(hex(sha256(new Uint8Array(bytes))), crypto.createHash('sha256').update(bytes).digest('hex'), `${length} bytes`);
    const key = crypto.randomBytes(length % 100);
    assert.equal(hex(hmacSha256(new Uint8Array(key), new Uint8Array(bytes))), crypto.createHmac('sha256', key).update(bytes).digest('hex'), `key ${key.length}, ${length} bytes`);
  }
  const [n1, n2] = [crypto.randomBytes(32).toString('hex'), crypto.randomBytes(32).toString('hex')];
  assert.equal(handshakeProof('panel', TOKEN, 38451, n1, n2), proof('panel', TOKEN, 38451, n1, n2));
  assert.equal(handshakeProof('relay', TOKEN.toUpperCase(), 38453, n1, n2), proof('relay', TOKEN, 38453, n1, n2));
  assert.throws(() => handshakeProof('panel', '__TESSARON_TOKEN__', 38451, n1, n2));
});

test('the panel picks its language from the first one given', () => {
  const { panelLanguage, candidatePorts } = loadPanel(filledUiHtml({ token: TOKEN, ports: [1], version: '0.1.0' }));
  for (const [languages, expected] of [[['zh-CN'], 'zh'], [['zh-Hant-TW', 'en'], 'zh'], [['en-GB', 'zh-CN'], 'en'], [[undefined, ''], 'en'], [['ZH'], 'zh']]) {
    assert.equal(panelLanguage(languages), expected, JSON.stringify(languages));
  }
  assert.deepEqual(candidatePorts('[38452]'), [38452]);
  assert.deepEqual(candidatePorts('__TESSARON_PORTS__'), [38451, 38452, 38453]);
  assert.deepEqual(candidatePorts('[0, "x"]'), [38451, 38452, 38453]);
});
