// The relay's wake-ups while idle with one plugin connected that pings as the real one does (every
// heartbeat). Counts the context switches of every thread of the relay over a window.
//
//   node bench/relay_idle.mjs build [seconds=30]
// Prints wake-ups per second and what the heartbeat needs; exits 1 when it is more than twice that.

import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const build = resolve(process.argv[2] ?? 'build');
const seconds = Number(process.argv[3] ?? 30);
process.env.TESSARON_ENGINE ??= join(build, 'lib/tessaron/bin/tessaron');
const { makeHome, freshPorts, startRelay, stopAll, standInPlugin, removeHome } = await import('../tests/node/support/rig.mjs');
const heartbeatMs = 10000; // plugin_wire.h

function switches(pid) {
  let n = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    const status = readFileSync(`/proc/${pid}/task/${task}/status`, 'utf8');
    n += Number(/^voluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]) + Number(/^nonvoluntary_ctxt_switches:\s+(\d+)/m.exec(status)[1]);
  }
  return n;
}

const h = makeHome();
const ports = freshPorts();
try {
  const relay = await startRelay(h, ports);
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Idle', pingMs: 0 });
  const timer = setInterval(() => plugin.send({ type: 'ping' }), heartbeatMs);
  await sleep(2000);
  const before = switches(relay.pid);
  await sleep(seconds * 1000);
  const woke = switches(relay.pid) - before;
  clearInterval(timer);
  const perSecond = woke / seconds;
  const needed = 1000 / heartbeatMs; // one ping in, one pong out: one wake-up per heartbeat
  console.log(`relay wake-ups while idle with one plugin: ${woke} in ${seconds} s = ${perSecond.toFixed(2)}/s (the heartbeat needs ${needed.toFixed(2)}/s)`);
  process.exitCode = perSecond <= 2 * needed ? 0 : 1;
  await plugin.close();
} finally {
  stopAll();
  removeHome(h);
}
