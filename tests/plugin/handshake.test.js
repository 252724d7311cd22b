'use strict';
// The panel's script (from ui.html, filled in as `setup` fills it) against the real relay: the two prove
// the install token to each other without sending it, and a forwarding listener in the middle, on a port
// the panel tries before the relay's, passes neither proof on.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { WebSocket, WebSocketServer } = require('ws');

const { loadPanel, filledUiHtml } = require('./load_plugin');
const { repo, makeHome, runEngine, startRelay, freshPorts, queryRelay, until } = require('../e2e/engine_home');

const engine = process.env.TESSARON_ENGINE || path.join(repo, 'build', 'lib', 'tessaron', 'bin', 'tessaron');

class IframeWebSocket extends WebSocket {
  constructor(url) {
    super(url, { origin: 'null' });
  }
}

function proof(side, token, port, panelNonce, relayNonce) {
  return crypto.createHmac('sha256', Buffer.from(token, 'hex')).update(`${side}|${port}|${panelNonce}|${relayNonce}`).digest('hex');
}

/** The plugin's panel with the given token; `frames` holds every frame it sent and received. */
function startPanel({ token, ports, version }) {
  const { startPanel: start } = loadPanel(filledUiHtml({ token, ports, version }));
  const panel = { shown: [], frames: [], handler: null };
  class Recorded extends IframeWebSocket {
    constructor(url) {
      super(url);
      this.on('message', (data) => panel.frames.push(String(data)));
    }
    send(data, ...rest) {
      panel.frames.push(String(data));
      return super.send(data, ...rest);
    }
  }
  panel.stop = start({
    WebSocket: Recorded,
    crypto: globalThis.crypto,
    setTimeout,
    clearTimeout,
    now: () => Date.now(),
    toDocument: () => {},
    onDocumentMessage: (handler) => { panel.handler = handler; },
    show: (state) => panel.shown.push(state),
    languages: ['en-US'],
  });
  panel.handler({ type: 'file', fileName: 'Secret plans' });
  return panel;
}

/**
 * Another program on a port the panel tries first, passing every frame through to the relay's port (as a
 * plugin would connect: Origin null, a Host at the relay's port). `fromPanel` and `fromRelay` hold what it saw.
 */
async function forwarder(relayPort) {
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await new Promise((resolve) => server.once('listening', resolve));
  const seen = { port: server.address().port, fromPanel: [], fromRelay: [], relayCloses: [] };
  server.on('connection', (inner) => {
    const outer = new WebSocket(`ws://127.0.0.1:${relayPort}/`, { origin: 'null' });
    const early = [];
    outer.on('open', () => early.splice(0).forEach((f) => outer.send(f)));
    outer.on('message', (data) => { seen.fromRelay.push(String(data)); if (inner.readyState === WebSocket.OPEN) inner.send(String(data)); });
    outer.on('close', (code) => { seen.relayCloses.push(code); inner.close(); });
    outer.on('error', () => inner.close());
    inner.on('message', (data) => {
      seen.fromPanel.push(String(data));
      if (outer.readyState === WebSocket.OPEN) outer.send(String(data));
      else early.push(String(data));
    });
    inner.on('close', () => outer.close());
  });
  seen.close = () => new Promise((resolve) => { for (const c of server.clients) c.terminate(); server.close(resolve); });
  return seen;
}

function tokenFile(dataDir, current, previous) {
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(dataDir, 'install-token'), JSON.stringify({ current, previous, issuedMs: Date.now() }), { mode: 0o600 });
}

test('panel and relay prove the token to each other; a forwarder in the middle passes neither proof on', async (t) => {
  const home = makeHome();
  const current = crypto.randomBytes(32).toString('hex');
  const previous = crypto.randomBytes(32).toString('hex');
  tokenFile(home.dataDir, current, previous);
  const version = runEngine(engine, ['--version'], home.env).stdout.trim().split(/\s+/).pop();
  const ports = freshPorts();
  const relay = await startRelay(engine, home, ports);
  const proxy = await forwarder(ports[0]);
  const panels = [];
  t.after(async () => {
    panels.forEach((p) => p.stop());
    await proxy.close();
    await relay.stop();
    home.remove();
  });

  await t.test('the panel refuses the forwarder, having sent it only its hello, and connects to the relay itself', async () => {
    const panel = startPanel({ token: current, ports: [proxy.port, ports[0]], version });
    panels.push(panel);
    await until(() => panel.shown.at(-1) === 'connected', 'the panel to be welcomed on the relay\'s own port');
    assert.deepEqual(proxy.fromPanel.map((f) => Object.keys(JSON.parse(f))), [['type', 'nonce']]);
    assert.equal(JSON.parse(proxy.fromRelay[0]).type, 'challenge', 'the relay did answer through the forwarder');
    const snapshot = await queryRelay(home.dataDir);
    assert.deepEqual(snapshot.plugins.map((p) => [p.fileName, p.outdated]), [['Secret plans', false]]);

    const wire = [...panel.frames, ...proxy.fromPanel, ...proxy.fromRelay].join('\n');
    for (const token of [current, previous]) {
      assert.ok(!wire.includes(token) && !wire.includes(Buffer.from(token, 'hex').toString('base64')), 'a token went out');
    }
    panel.stop();
    await until(async () => (await queryRelay(home.dataDir)).plugins.length === 0, 'the session gone');
  });

  await t.test('a plugin that proves the token for the port it dialled through the forwarder is refused by the relay', async () => {
    const before = (await queryRelay(home.dataDir)).refused.token;
    const ws = new IframeWebSocket(`ws://127.0.0.1:${proxy.port}/`);
    await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
    const panelNonce = crypto.randomBytes(32).toString('hex');
    const messages = [];
    ws.on('message', (data) => messages.push(JSON.parse(String(data))));
    const closed = new Promise((resolve) => ws.once('close', resolve));
    ws.send(JSON.stringify({ type: 'hello', nonce: panelNonce }));
    await until(() => messages.length === 1, 'the challenge');
    const relayNonce = messages[0].nonce;
    assert.ok(!messages[0].proofs.includes(proof('relay', current, proxy.port, panelNonce, relayNonce)), 'the relay proved itself for a port it does not listen on');
    ws.send(JSON.stringify({ type: 'proof', proof: proof('panel', current, proxy.port, panelNonce, relayNonce), pluginVersion: version, fileName: 'Careless', editor: 'figma' }));
    await closed;
    assert.equal(proxy.relayCloses.at(-1), 4001);
    const snapshot = await queryRelay(home.dataDir);
    assert.equal(snapshot.plugins.length, 0);
    assert.equal(snapshot.refused.token, before + 1);
  });

  await t.test('a panel installed with the previous token is welcomed as outdated', async () => {
    const panel = startPanel({ token: previous, ports, version });
    panels.push(panel);
    await until(() => panel.shown.at(-1) === 'connected', 'the outdated panel to be welcomed');
    const snapshot = await queryRelay(home.dataDir);
    assert.deepEqual(snapshot.plugins.map((p) => [p.fileName, p.outdated]), [['Secret plans', true]]);
  });
});
