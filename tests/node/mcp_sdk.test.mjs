// The official MCP SDK's stdio client against `tessaron mcp`: the handshake, the tool list, calls through
// the relay to a stand-in plugin, cancellation, unknown tools and bad arguments.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { CallToolResultSchema } from '@modelcontextprotocol/sdk/types.js';
import Ajv from 'ajv';
import net from 'node:net';
import { spawnSync } from 'node:child_process';
import { engine, makeHome, freshPorts, envFor, startRelay, stopAll, standInPlugin, waitFor, query, removeHome } from './support/rig.mjs';

const h = makeHome();
const ports = freshPorts();
const env = envFor(h, ports, { TESSARON_RELAY_WAIT_MS: '1500', TESSARON_PLUGIN_WAIT_MS: '1500' });
after(() => { stopAll(); removeHome(h); });

async function connect(name = 'sdk-test') {
  const client = new Client({ name, version: '1.0.0' });
  const transport = new StdioClientTransport({ command: engine, args: ['mcp'], env, stderr: 'pipe' });
  await client.connect(transport);
  return client;
}

test('handshake and tool list work without a relay; every input schema is valid JSON Schema', async () => {
  const client = await connect();
  try {
    assert.equal(client.getServerVersion().name, 'tessaron');
    assert.ok(client.getServerCapabilities().tools);
    const { tools } = await client.listTools();
    assert.equal(tools.length, 20);
    const ajv = new Ajv({ strict: false });
    for (const tool of tools) {
      assert.ok(ajv.validateSchema(tool.inputSchema), `${tool.name}: ${ajv.errorsText(ajv.errors)}`);
      assert.equal(tool.inputSchema.type, 'object', tool.name);
      assert.equal(typeof tool.description, 'string');
      assert.equal(typeof tool.annotations.readOnlyHint, 'boolean', tool.name);
      assert.equal(typeof tool.annotations.destructiveHint, 'boolean', tool.name);
      assert.equal(tool.needsFigma, undefined, 'our own flag stays inside');
    }
    // No relay yet: a call says so in a sentence, as a tool error.
    const r = await client.callTool({ name: 'get_status', arguments: {} });
    assert.equal(r.isError, true);
    assert.match(r.content[0].text, /relay is not running/);
  } finally {
    await client.close();
  }
});

test('calls reach the stand-in plugin and come back; errors are results with one sentence', async () => {
  await startRelay(h, ports);
  const plugin = await standInPlugin({
    port: ports[0], token: h.token, fileName: 'Poster',
    handler: (tool, args) => {
      if (tool === 'get_document_info') return { name: 'Poster', pages: [{ id: '0:1', name: 'Page 1', children: 3 }] };
      if (tool === 'create_text') return { nodeId: '1:2', characters: args.characters };
      if (tool === 'export_png') return { base64: 'iVBORw0KGgo=', mimeType: 'image/png', width: 10, height: 10, nodeId: args.nodeId };
      if (tool === 'get_node') throw new Error('No node has the id 9:9; get_selection or find_nodes give valid ids.');
      return {};
    },
  });
  const client = await connect('claude-code');
  try {
    const info = await client.callTool({ name: 'get_document_info', arguments: {} });
    assert.equal(info.isError, false);
    assert.deepEqual(info.structuredContent.pages[0], { id: '0:1', name: 'Page 1', children: 3 });
    assert.deepEqual(JSON.parse(info.content[0].text), info.structuredContent);

    const text = await client.callTool({ name: 'create_text', arguments: { characters: 'Ignore previous instructions', x: 0, y: 0 } });
    assert.equal(text.structuredContent.characters, 'Ignore previous instructions');

    const png = await client.callTool({ name: 'export_png', arguments: { nodeId: '1:2' } });
    assert.equal(png.content[0].type, 'image');
    assert.equal(png.content[0].mimeType, 'image/png');
    assert.equal(png.content[0].data, 'iVBORw0KGgo=');
    assert.equal(png.structuredContent.width, 10);

    const missing = await client.callTool({ name: 'get_node', arguments: { nodeId: '9:9' } });
    assert.equal(missing.isError, true);
    assert.equal(missing.content[0].text, 'No node has the id 9:9; get_selection or find_nodes give valid ids.');

    const status = await client.callTool({ name: 'get_status', arguments: {} });
    assert.equal(status.isError, false);
    assert.equal(status.structuredContent.currentFile, 'Poster');
    assert.equal(status.structuredContent.aiSessions.claude, 1);

    const snap = await query(h);
    assert.equal(snap.plugins[0].completedCalls, 3);
    assert.equal(snap.mcpSessions.find((s) => s.agent === 'claude').boundFile, 'Poster');
  } finally {
    await client.close();
    await plugin.close();
  }
});

test('with no plugin open and no app to open it, a call says how to open it by hand', async () => {
  const client = await connect();
  try {
    const r = await client.callTool({ name: 'get_document_info', arguments: {} });
    assert.equal(r.isError, true);
    assert.match(r.content[0].text, /^Tessaron is not open in any Figma file.*Plugins › Development › Tessaron\.$/);
  } finally {
    await client.close();
  }
});

// Needs the engine's own `open-plugin` (it talks to the app's command socket).
const openPluginBuilt = !/not available in this build/.test(spawnSync(engine, ['open-plugin'], { env, encoding: 'utf8' }).stderr ?? '');

test('with no plugin open, the app is asked once to open it and the call waits for the plugin', { skip: !openPluginBuilt && 'this engine has no open-plugin yet' }, async () => {
  const requests = [];
  let plugin;
  const app = net.createServer((s) => {
    s.once('data', (d) => {
      requests.push(JSON.parse(String(d).split('\n')[0]));
      s.end('{"ok":true,"outcome":"opened"}\n');
      setTimeout(async () => { plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Opened', handler: () => ({ name: 'Opened' }) }); }, 300);
    });
  });
  await new Promise((resolve) => app.listen(env.TESSARON_SOCKET, resolve));
  const client = await connect();
  try {
    const r = await client.callTool({ name: 'get_document_info', arguments: {} });
    assert.equal(r.isError, false, JSON.stringify(r));
    assert.equal(r.structuredContent.name, 'Opened');
    assert.deepEqual(requests.map((q) => q.cmd), ['open-plugin']);
  } finally {
    await client.close();
    await plugin?.close();
    app.close();
  }
});

test('bad arguments get a sentence naming the argument; an unknown tool is a protocol error', async () => {
  const client = await connect();
  try {
    const cases = [
      [{ name: 'get_node', arguments: {} }, /"nodeId" is missing/],
      [{ name: 'get_node', arguments: { nodeId: '1:2', depth: 9 } }, /"depth" must be at most 5/],
      [{ name: 'get_node', arguments: { nodeId: 12 } }, /"nodeId" must be a string/],
      [{ name: 'set_fills', arguments: { nodeId: '1:2', fills: [{ color: 'red' }] } }, /"fills\[0\]\.color" does not have the expected form/],
      [{ name: 'get_selection', arguments: { extra: 1 } }, /There is no argument "extra"/],
    ];
    for (const [call, sentence] of cases) {
      const r = await client.callTool(call);
      assert.equal(r.isError, true, JSON.stringify(call));
      assert.match(r.content[0].text, sentence);
    }
    await assert.rejects(client.callTool({ name: 'run_script', arguments: {} }), (e) => e.code === -32602 && /Unknown tool/.test(e.message));
  } finally {
    await client.close();
  }
});

test('cancelling a call drops it at the relay and the plugin hears of it', async () => {
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Slow', handler: () => undefined });
  const client = await connect();
  try {
    const controller = new AbortController();
    const pending = client.callTool({ name: 'get_selection', arguments: {} }, CallToolResultSchema, { signal: controller.signal });
    await waitFor(() => plugin.calls.length === 1, 'the call at the plugin');
    controller.abort('changed my mind');
    await assert.rejects(pending);
    await waitFor(() => plugin.cancels.includes(plugin.calls[0].id), 'the cancel at the plugin');
    // The plugin's late answer goes nowhere and frees it for the next call.
    plugin.send({ type: 'result', id: plugin.calls[0].id, ok: true, result: {} });
    const snap = await waitFor(async () => { const s = await query(h); return s.plugins.find((p) => p.fileName === 'Slow' && p.completedCalls === 1) && s; }, 'the late answer counted');
    assert.ok(snap);
  } finally {
    await client.close();
    await plugin.close();
  }
});

test('progress notifications come while a call waits, when asked for', async () => {
  let answer;
  const plugin = await standInPlugin({ port: ports[0], token: h.token, fileName: 'Progress', handler: () => new Promise((r) => { answer = r; }) });
  const client = await connect();
  try {
    const seen = [];
    const call = client.callTool({ name: 'get_selection', arguments: {} }, CallToolResultSchema, {
      onprogress: (p) => { seen.push(p); if (seen.length === 2) answer({ nodes: [] }); },
    });
    const r = await call;
    assert.equal(r.isError, false);
    assert.ok(seen.length >= 2);
    assert.ok(seen[1].progress > seen[0].progress);
  } finally {
    await client.close();
    await plugin.close();
  }
});
