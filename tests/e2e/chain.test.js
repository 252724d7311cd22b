'use strict';
// The chain from an agent to a Figma file, end to end (see chain.js); what the app would show after it.

const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { repo } = require('./engine_home');
const { runChain, FILE_NAME, TEXT, HEARTBEAT_WINDOW_MS } = require('./chain');

const build = path.join(repo, 'build');
const engine = process.env.TESSARON_ENGINE || path.join(build, 'lib', 'tessaron', 'bin', 'tessaron');
const inspect = process.env.TESSARON_INSPECT || path.join(build, 'tools', 'inspect', 'inspect');

test('an agent creates a text in a Figma file through tessaron mcp, the relay and the plugin; status then shows it done', async () => {
  const seen = await runChain({ engine, inspect, log: (line) => test.diagnostic?.(line) });

  assert.ok(seen.tools.includes('create_text'));
  const text = seen.result.content.map((c) => c.text || '').join('');
  assert.match(text, new RegExp(seen.node.id.replace(':', '\\:')));
  assert.deepEqual([seen.node.x, seen.node.y], [40, 60]);
  assert.match(text, new RegExp(TEXT));

  const { raw, app } = seen.live;
  assert.equal(app.stage, 'done');
  assert.equal(raw.currentFile, FILE_NAME);
  assert.equal(raw.claude.loaded, 1);
  const rows = Object.fromEntries(app.connection.map((row) => [row.kind, row]));
  assert.equal(rows.pluginOnline.tick, 'good');
  assert.equal(rows.pluginOnline.detail, `Open in \u201c${FILE_NAME}\u201d`);
  assert.equal(rows.firstCall.tick, 'good');
  assert.equal(rows.loaded.tick, 'good');
  assert.equal(raw.openFiles.find((f) => f.fileName === FILE_NAME).completedCalls, 1);

  assert.match(seen.token, /^[0-9a-f]{64}$/);
  assert.match(seen.wire, /"type":"proof"/);
  assert.ok(!seen.wire.includes(seen.token), 'the install token never goes over the WebSocket');
  assert.ok(!seen.wire.includes(Buffer.from(seen.token, 'hex').toString('base64')));

  assert.ok(seen.dropMs <= HEARTBEAT_WINDOW_MS, `the closed file stayed ${seen.dropMs} ms`);
  const afterRows = Object.fromEntries(seen.afterClose.app.connection.map((row) => [row.kind, row]));
  assert.equal(afterRows.pluginOnline.tick, 'needsFix');
});
