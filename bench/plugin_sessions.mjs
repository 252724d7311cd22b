// Holds N plugin sessions open on the relay the way the plugin's panel does (Origin "null", the install
// token in the first frame, a ping every 10 s) until it is stopped. Used by engine_status_bench.sh.
//   node bench/plugin_sessions.mjs <port> <install-token file> <count>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../package.json', import.meta.url));
const WebSocket = require('ws');

const [port, tokenFile, count] = process.argv.slice(2);
const token = JSON.parse(readFileSync(tokenFile, 'utf8')).current;
for (let i = 1; i <= Number(count); i++) {
  const ws = new WebSocket(`ws://127.0.0.1:${port}/`, { origin: 'null' });
  ws.on('open', () => {
    ws.send(JSON.stringify({ type: 'hello', token, pluginVersion: process.env.TESSARON_VERSION || '0.1.0', fileName: `Poster ${i}`, editor: 'figma' }));
    setInterval(() => ws.send('{"type":"ping"}'), 10000);
  });
  ws.on('message', (data) => {
    const m = JSON.parse(data);
    if (m.type === 'call') ws.send(JSON.stringify({ type: 'result', id: m.id, ok: true, result: {} }));
  });
  ws.on('close', (code) => { console.error(`session ${i} closed (${code})`); process.exit(1); });
  ws.on('error', (e) => { console.error(`session ${i}: ${e.message}`); process.exit(1); });
}
