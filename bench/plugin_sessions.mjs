// Holds N plugin sessions open on the relay the way the plugin's panel does (Origin "null", the handshake
// proving the install token, a ping every 10 s) until it is stopped. Used by engine_status_bench.sh.
//   node bench/plugin_sessions.mjs <port> <install-token file> <count>
import { createHmac, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../package.json', import.meta.url));
const WebSocket = require('ws');

const [port, tokenFile, count] = process.argv.slice(2);
const token = JSON.parse(readFileSync(tokenFile, 'utf8')).current;
const proof = (side, panelNonce, relayNonce) =>
  createHmac('sha256', Buffer.from(token, 'hex')).update(`${side}|${port}|${panelNonce}|${relayNonce}`).digest('hex');
for (let i = 1; i <= Number(count); i++) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { origin: 'null' });
  const panelNonce = randomBytes(32).toString('hex');
  ws.on('open', () => {
    ws.send(JSON.stringify({ type: 'hello', nonce: panelNonce }));
    setInterval(() => ws.send('{"type":"ping"}'), 10000);
  });
  ws.on('message', (data) => {
    const m = JSON.parse(data);
    if (m.type === 'challenge') {
      ws.send(JSON.stringify({ type: 'proof', proof: proof('panel', panelNonce, m.nonce), pluginVersion: process.env.TESSARON_VERSION || '0.1.0', fileName: `Poster ${i}`, editor: 'figma' }));
    } else if (m.type === 'call') ws.send(JSON.stringify({ type: 'result', id: m.id, ok: true, result: {} }));
  });
  ws.on('close', (code) => { console.error(`session ${i} closed (${code})`); process.exit(1); });
  ws.on('error', (e) => { console.error(`session ${i}: ${e.message}`); process.exit(1); });
}
