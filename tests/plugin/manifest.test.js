'use strict';
// The manifest Figma reads when the user imports the plugin.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { pluginDir } = require('./load_plugin');

const manifest = JSON.parse(fs.readFileSync(path.join(pluginDir, 'manifest.json'), 'utf8'));
const paths = fs.readFileSync(path.join(pluginDir, '..', 'src', 'engine', 'engine_paths.h'), 'utf8');
const relayPorts = /relayPorts\{([\d,\s]+)\}/.exec(paths)[1].split(',').map((p) => Number(p.trim()));

test('the manifest names a Figma development plugin with dynamic page access and its two files at the root', () => {
  assert.equal(manifest.name, 'Tessaron');
  assert.deepEqual(manifest.editorType, ['figma']);
  assert.equal(manifest.documentAccess, 'dynamic-page');
  for (const file of [manifest.main, manifest.ui]) {
    assert.match(file, /^[a-z]+\.(js|html)$/, 'at the folder root, no dashes');
    assert.ok(fs.existsSync(path.join(pluginDir, file)));
  }
});

test('network access is limited to the relay\'s ports on localhost, as WebSocket and http', () => {
  assert.ok(relayPorts.length > 0 && relayPorts.every((p) => p > 1024 && p < 65536));
  const expected = [...relayPorts.map((p) => `ws://localhost:${p}`), ...relayPorts.map((p) => `http://localhost:${p}`)];
  assert.deepEqual(manifest.networkAccess.allowedDomains, expected);
  assert.deepEqual(manifest.networkAccess.devAllowedDomains, expected);
  assert.ok(manifest.networkAccess.reasoning.length > 0);
});
