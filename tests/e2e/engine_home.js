'use strict';
// A throw-away home folder for the engine, and the engine's commands run inside it.

const { spawn, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repo = path.join(__dirname, '..', '..');

/** A new empty home; its environment keeps the engine's and the agents' files inside it. */
function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaron-home-'));
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    CODEX_HOME: path.join(home, '.codex'),
    PATH: `${path.join(repo, 'node_modules', '.bin')}:${process.env.PATH}`,
  };
  fs.mkdirSync(env.CODEX_HOME, { recursive: true });
  for (const key of ['TESSARON_SOCKET', 'TESSARON_FIGMA_APP', 'APPIMAGE', 'XDG_RUNTIME_DIR', 'DBUS_SESSION_BUS_ADDRESS']) delete env[key];
  return {
    home, env, dataDir: path.join(home, '.tessaron'),
    remove: () => {
      stopRelaysOf(home);
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Writes an install token the way `setup` keeps it (0600 in the 0700 folder); gives the token. */
function writeInstallToken(dataDir) {
  const token = crypto.randomBytes(32).toString('hex');
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  fs.writeFileSync(path.join(dataDir, 'install-token'), JSON.stringify({ current: token, previous: '', issuedMs: Date.now() }), { mode: 0o600 });
  return token;
}

function runEngine(engine, args, env, input) {
  const result = spawnSync(engine, args, { env, input, encoding: 'utf8', timeout: 60000 });
  if (result.error) throw result.error;
  return result;
}

async function until(condition, what, ms = 10000, stepMs = 50) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, stepMs));
  }
}

/**
 * Three loopback ports for a test's relay, away from the real ones (38451 to 38453) so that a test never
 * meets the user's own relay or another test's; the pid spreads concurrent runs.
 */
function freshPorts() {
  const base = 40000 + ((process.pid * 7 + Math.floor(Math.random() * 1000) * 3) % 20000);
  return [base, base + 1, base + 2];
}

/** Starts `tessaron relay` in the home (on `ports` when given); resolves once it answers on relay.sock. */
async function startRelay(engine, { env, dataDir }, ports) {
  const relayEnv = ports ? { ...env, TESSARON_RELAY_PORTS: ports.join(',') } : env;
  const child = spawn(engine, ['relay'], { env: relayEnv, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-8000); });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  let gone = null;
  exited.then((how) => { gone = how; });
  await until(() => {
    if (gone) throw new Error(`the relay exited (${JSON.stringify(gone)}): ${stderr}`);
    return fs.existsSync(path.join(dataDir, 'relay.sock')) && queryRelay(dataDir).catch(() => null);
  }, 'the relay to listen');
  return {
    child,
    stderr: () => stderr,
    async stop() {
      if (!gone) child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

/**
 * Stops any relay still running for this home (setup may start one detached when none answers): the
 * processes whose HOME is this home and whose command line runs `relay`, each by its id.
 */
function stopRelaysOf(home) {
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const environ = fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      const args = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
      if (environ.includes(`HOME=${home}`) && args.includes('relay')) process.kill(Number(pid), 'SIGTERM');
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
}

/** Asks the relay for its snapshot over relay.sock, as `status` does. */
function queryRelay(dataDir) {
  const net = require('node:net');
  return new Promise((resolve, reject) => {
    const socket = net.createConnection(path.join(dataDir, 'relay.sock'));
    let text = '';
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('the relay did not answer the query')); }, 3000);
    socket.on('connect', () => socket.write('{"type":"hello","role":"query"}\n{"type":"query"}\n'));
    socket.on('data', (data) => { text += data; });
    socket.on('error', (error) => { clearTimeout(timer); reject(error); });
    socket.on('close', () => {
      clearTimeout(timer);
      try { resolve(JSON.parse(text.split('\n')[0])); } catch (error) { reject(error); }
    });
  });
}

module.exports = { repo, makeHome, writeInstallToken, runEngine, startRelay, freshPorts, queryRelay, stopRelaysOf, until };
