'use strict';
// The panel's script (from ui.html, filled in as `setup` fills it) under Node with a real WebSocket, against
// a small stand-in for the relay's side of the conversation. Its timers run on a hand-driven clock.

const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { WebSocket, WebSocketServer } = require('ws');

const { loadPanel, filledUiHtml } = require('./load_plugin');

const TOKEN = 'ab'.repeat(32);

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

/** A relay stand-in: welcomes a hello with the right token, answers pings unless told to stay silent. */
async function relayStandIn({ token = TOKEN } = {}) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  const relay = { server, port: server.address().port, frames: [], sockets: [], silent: false, origins: [] };
  server.on('connection', (socket, request) => {
    relay.sockets.push(socket);
    relay.origins.push(request.headers.origin);
    socket.on('message', (data) => {
      const frame = JSON.parse(String(data));
      relay.frames.push(frame);
      if (frame.type === 'hello') {
        if (frame.token === token) socket.send(JSON.stringify({ type: 'welcome', relayVersion: '0.1.0', outdated: false }));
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

test('the panel tries the ports in order, says hello with the token, version and file name, and relays calls both ways', async () => {
  const relay = await relayStandIn();
  const panel = startTestPanel({ ports: [await closedPort(), relay.port] });
  try {
    assert.deepEqual(panel.state(), ['waiting', 'Waiting for Tessaron']);
    assert.ok(panel.toDocument.some((m) => m.type === 'ready'));
    assert.equal(relay.frames.length, 0, 'no connection before the document side names the file');

    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.state()[0] === 'connected', 'the welcome');
    assert.deepEqual(panel.state(), ['connected', 'Connected to Tessaron']);
    assert.deepEqual(relay.frames[0], { type: 'hello', token: TOKEN, pluginVersion: '0.1.0', fileName: 'Poster', editor: 'figma' });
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
    await until(() => relay.frames.length === 4, 'the answers');
    assert.deepEqual(relay.frames.slice(1), [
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
      assert.equal(relay.frames[0].fileName, '海报');
      later.stop();
    } finally {
      await relay.close();
    }
  } finally {
    panel.stop();
  }
});

test('a relay that refuses the token (another user\'s) makes the panel try the next port; refused everywhere, it waits a minute', async () => {
  const stranger = await relayStandIn({ token: 'ef'.repeat(32) });
  const ours = await relayStandIn();
  const panel = startTestPanel({ ports: [stranger.port, ours.port], languages: ['zh-TW'] });
  const alone = startTestPanel({ ports: [stranger.port] });
  try {
    panel.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => panel.state()[0] === 'connected', 'the welcome from the second port');
    assert.deepEqual(panel.state(), ['connected', '已连接到 Tessaron']);
    assert.equal(stranger.frames[0].type, 'hello');

    alone.fromDocument({ type: 'file', fileName: 'Poster' });
    await until(() => alone.shown.length === 2, 'the refusal');
    assert.deepEqual(alone.state(), ['waiting', 'Waiting for Tessaron']);
    assert.ok(alone.clock.delays()[0] >= 60000);
  } finally {
    panel.stop();
    alone.stop();
    await stranger.close();
    await ours.close();
  }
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
