// tools/call round trip through tessaron mcp → relay → a stand-in plugin that answers at once, against a
// floor of the same two hops made by programs that only move bytes (relay_floor_hops: standard
// input ⇄ Unix socket, Unix socket ⇄ WebSocket) and the same plugin, alternated in blocks in one run.
//
//   cmake -B build -DTESSARON_BENCH=ON && cmake --build build --target tessaron-engine relay_floor_hops
//   node bench/relay_round_trip.mjs build [blocks=20] [callsPerBlock=100]
// Prints the medians and their ratio; exits 1 when the chain's median is over twice the floor's.

import { spawn } from 'node:child_process';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import WebSocket from 'ws';

const build = resolve(process.argv[2] ?? 'build');
const blocks = Number(process.argv[3] ?? 20);
const perBlock = Number(process.argv[4] ?? 100);
process.env.TESSARON_ENGINE ??= join(build, 'lib/tessaron/bin/tessaron');
const { engine, makeHome, freshPorts, envFor, startRelay, stopAll, removeHome, standInPlugin } = await import('../tests/node/support/rig.mjs');
const floorProgram = join(build, 'bench/relay_floor/relay_floor_hops');

// The plugin's side of both chains: parse the call, answer it.
function respond(ws) {
  ws.on('message', (data) => {
    const m = JSON.parse(data);
    if (m.type === 'call') ws.send(JSON.stringify({ type: 'result', id: m.id, ok: true, result: { nodes: [] } }));
  });
}

function open(url, origin) {
  const ws = new WebSocket(url, origin ? { origin } : {});
  return new Promise((res, rej) => { ws.once('open', () => res(ws)); ws.once('error', rej); });
}

// A line-speaking child: send(line) resolves with the answer line carrying the same id.
function lineChild(child) {
  const waiting = new Map();
  createInterface({ input: child.stdout }).on('line', (line) => {
    const m = JSON.parse(line);
    const w = waiting.get(String(m.id));
    if (w) { waiting.delete(String(m.id)); w(m); }
  });
  return (id, line) => new Promise((res) => { waiting.set(String(id), res); child.stdin.write(line + '\n'); });
}

const h = makeHome();
const ports = freshPorts();
const children = [];
try {
  // The chain.
  await startRelay(h, ports);
  const { ws: plugin } = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Bench', pingMs: 0 });
  respond(plugin);
  const mcp = spawn(engine, ['mcp'], { env: envFor(h, ports), stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(mcp);
  const mcpSend = lineChild(mcp);
  await mcpSend('init', JSON.stringify({ jsonrpc: '2.0', id: 'init', method: 'initialize', params: { protocolVersion: '2025-11-25', capabilities: {}, clientInfo: { name: 'bench', version: '1' } } }));
  mcp.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');

  // The floor.
  const floorSocket = join(h.data, 'floor.sock');
  const floorPort = ports[2] + 10;
  const floorRelay = spawn(floorProgram, ['unix-to-websocket', floorSocket, String(floorPort)], { stdio: ['ignore', 'pipe', 'inherit'] });
  children.push(floorRelay);
  await new Promise((res) => floorRelay.stdout.once('data', res));
  respond(await open(`ws://127.0.0.1:${floorPort}/`));
  const floorHop = spawn(floorProgram, ['pipe-to-unix', floorSocket], { stdio: ['pipe', 'pipe', 'inherit'] });
  children.push(floorHop);
  const floorSend = lineChild(floorHop);

  let next = 1;
  const chainCall = () => { const id = next++; return mcpSend(id, JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call', params: { name: 'get_selection', arguments: {} } })); };
  const floorCall = () => { const id = next++; return floorSend(id, JSON.stringify({ type: 'call', id, tool: 'get_selection', args: {} })); };
  async function block(call, samples) {
    for (let i = 0; i < perBlock; i++) {
      const t = process.hrtime.bigint();
      const answer = await call();
      samples?.push(Number(process.hrtime.bigint() - t) / 1000);
      if (answer.error || answer.result?.isError || answer.ok === false) throw new Error(JSON.stringify(answer));
    }
  }
  await block(chainCall); await block(floorCall); // warm-up
  const chain = [], floor = [];
  for (let b = 0; b < blocks; b++) {
    await block(chainCall, chain);
    await block(floorCall, floor);
  }
  const q = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
  const row = (name, xs) => console.log(`${name.padEnd(34)} median ${q(xs, 0.5).toFixed(1).padStart(7)} µs   p90 ${q(xs, 0.9).toFixed(1).padStart(7)} µs   (${xs.length} calls)`);
  row('tools/call via mcp → relay → plugin', chain);
  row('floor: the same two hops, bytes only', floor);
  const ratio = q(chain, 0.5) / q(floor, 0.5);
  console.log(`ratio of medians: ${ratio.toFixed(2)} (goal: at most 2)`);
  plugin.terminate();
  process.exitCode = ratio <= 2 ? 0 : 1;
} finally {
  for (const c of children) c.kill('SIGKILL');
  stopAll();
  removeHome(h);
  setTimeout(() => process.exit(), 100);
}
