#!/usr/bin/env node
'use strict';
// The whole chain without Figma, in a throw-away home folder:
//   the relay; `tessaron setup`; a plugin session (the installed ui.html's script and code.js over the
//   stand-in figma, with a real WebSocket); the official MCP SDK client, naming itself Claude Code, as the
//   agent calling create_text through `tessaron mcp`; then `tessaron status --json | inspect`.
//
// By hand:  node tests/e2e/chain.js [--build build] [--keep]
// (--keep leaves the home folder for a look; every step is printed.)

const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { repo, makeHome, runEngine, startRelay, freshPorts, until } = require('./engine_home');
const { openPluginSession } = require('./plugin_session');

const FILE_NAME = 'Chain check';
const TEXT = 'Hello from the agent';
const HEARTBEAT_WINDOW_MS = 30000; // the relay's silent limit: a plugin gone longer is dropped

/** Makes the home look like one where a Linux Figma client is installed and was opened once. */
function installFigmaClient(home, env) {
  const applications = path.join(env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(path.join(applications, 'figma-linux.desktop'),
    '[Desktop Entry]\nType=Application\nName=Figma\nExec=/bin/true %U\n');
  fs.mkdirSync(path.join(env.XDG_CONFIG_HOME, 'figma-linux'), { recursive: true });
}

function status(engine, inspect, env) {
  const report = runEngine(engine, ['status', '--json'], env);
  if (report.status !== 0) throw new Error(`status failed (${report.status}): ${report.stderr}`);
  const derived = spawnSync(inspect, ['--access-granted', '--plugin-seen', '-'], { input: report.stdout, encoding: 'utf8' });
  if (derived.status !== 0) throw new Error(`inspect failed: ${derived.stderr}`);
  return { raw: JSON.parse(report.stdout.slice(report.stdout.indexOf('{'))), app: JSON.parse(derived.stdout) };
}

async function agentCall(engine, env, tool, args) {
  const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
  const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
  const transport = new StdioClientTransport({ command: engine, args: ['mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'claude-code', version: '2.1.348' });
  await client.connect(transport);
  try {
    const tools = await client.listTools();
    const result = await client.callTool({ name: tool, arguments: args });
    return { tools: tools.tools.map((t) => t.name), result, close: () => client.close() };
  } catch (error) {
    await client.close();
    throw error;
  }
}

/**
 * Runs the chain; throws with a readable message at the first step that does not hold.
 * Gives what it saw, for a test to check further.
 */
async function runChain({ engine, inspect, log = () => {}, keep = false }) {
  const home = makeHome();
  // Every command of this home (relay, setup, status, mcp) uses ports of its own, away from a real relay.
  home.env.TESSARON_RELAY_PORTS = freshPorts().join(',');
  const seen = {};
  let relay = null;
  let session = null;
  let agent = null;
  try {
    installFigmaClient(home.home, home.env);
    log(`home: ${home.home}`);

    relay = await startRelay(engine, home);
    log(`relay: listening (ports ${home.env.TESSARON_RELAY_PORTS})`);

    const setup = runEngine(engine, ['setup', '--json'], home.env);
    if (setup.status !== 0) throw new Error(`setup failed (${setup.status}): ${setup.stdout}${setup.stderr}`);
    const uiHtml = fs.readFileSync(path.join(home.dataDir, 'plugin', 'ui.html'), 'utf8');
    if (uiHtml.includes('__TESSARON_')) throw new Error('setup left a placeholder in the installed ui.html');
    log('setup: plugin installed with its token');

    session = openPluginSession({ uiHtml, fileName: FILE_NAME });
    await until(() => session.state() === 'connected', 'the plugin session to be welcomed by the relay');
    log('plugin: connected');

    agent = await agentCall(engine, home.env, 'create_text', { characters: TEXT, x: 40, y: 60 });
    seen.tools = agent.tools;
    seen.result = agent.result;
    if (agent.result.isError) throw new Error(`create_text failed: ${JSON.stringify(agent.result.content)}`);
    log(`agent: create_text answered ${JSON.stringify(agent.result.content).slice(0, 200)}`);

    const page = session.figma.currentPage;
    const made = page.children.find((node) => node.type === 'TEXT' && node.characters === TEXT);
    if (!made) throw new Error('the stand-in document holds no text node with the characters sent');
    seen.node = { id: made.id, x: made.x, y: made.y };
    log(`document: text ${made.id} "${made.characters}"`);

    const live = status(engine, inspect, home.env);
    seen.live = live;
    log(`status: stage ${live.app.stage}, currentFile ${live.raw.currentFile}, claude.loaded ${JSON.stringify(live.raw.claude)}`);
    log(`        ${live.app.connection.map((c) => `${c.kind} ${c.tick}`).join(', ')}`);

    const installed = JSON.parse(fs.readFileSync(path.join(home.dataDir, 'install-token'), 'utf8'));
    seen.wire = session.frames.join('\n');
    seen.token = installed.current;
    if (seen.wire.includes(installed.current)) throw new Error('the install token went over the WebSocket');
    log(`wire: ${session.frames.length} frames, no install token among them`);

    await agent.close();
    agent = null;
    const closedAt = Date.now();
    session.close();
    session = null;
    const after = await until(() => {
      const now = status(engine, inspect, home.env);
      return now.raw.currentFile === undefined && !(now.raw.openFiles || []).length ? now : null;
    }, 'status to drop the closed file', HEARTBEAT_WINDOW_MS + 5000, 250);
    seen.afterClose = after;
    seen.dropMs = Date.now() - closedAt;
    log(`plugin closed: the file left the report after ${seen.dropMs} ms`);
    return seen;
  } finally {
    if (agent) await agent.close().catch(() => {});
    if (session) session.close();
    if (relay) await relay.stop();
    if (keep) log(`kept ${home.home}`);
    else home.remove();
  }
}

module.exports = { runChain, FILE_NAME, TEXT, HEARTBEAT_WINDOW_MS };

if (require.main === module) {
  const args = process.argv.slice(2);
  const build = path.resolve(args.includes('--build') ? args[args.indexOf('--build') + 1] : path.join(repo, 'build'));
  runChain({
    engine: path.join(build, 'lib', 'tessaron', 'bin', 'tessaron'),
    inspect: path.join(build, 'tools', 'inspect', 'inspect'),
    log: (line) => console.log(line),
    keep: args.includes('--keep'),
  }).then(() => console.log('the chain holds'), (error) => {
    console.error(`the chain broke: ${error.message}`);
    process.exitCode = 1;
  });
}
