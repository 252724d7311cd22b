// Claude Code's own health check (`claude mcp list`, the stateless protocol era) reports `tessaron mcp`
// connected, in a temporary HOME with the folder marked trusted and no relay running.

import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, writeFileSync, mkdirSync, readFileSync, chmodSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { engine, makeHome, removeHome } from './support/rig.mjs';

const claude = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'node_modules', '.bin', 'claude');
const h = makeHome();
after(() => removeHome(h));

test('claude mcp list reports the server connected', { skip: !existsSync(claude) && 'node_modules/.bin/claude is missing' }, async () => {
  const project = join(h.home, 'project');
  mkdirSync(project);
  // The server runs behind a wrapper that keeps what the client sent, to see which protocol era it used.
  const sent = join(h.home, 'sent.log');
  const wrapper = join(h.home, 'tessaron-mcp.sh');
  writeFileSync(wrapper, `#!/bin/sh\ntee -a '${sent}' | '${engine}' mcp\n`);
  chmodSync(wrapper, 0o755);
  writeFileSync(join(h.home, '.claude.json'), JSON.stringify({
    hasCompletedOnboarding: true,
    mcpServers: { tessaron: { type: 'stdio', command: wrapper, args: [], env: {} } },
    projects: { [project]: { hasTrustDialogAccepted: true } },
  }));
  const { stdout } = await new Promise((resolve, reject) => {
    execFile(claude, ['mcp', 'list'], {
      cwd: project, timeout: 60000,
      env: { PATH: process.env.PATH, HOME: h.home, TESSARON_RELAY_WAIT_MS: '500', DISABLE_AUTOUPDATER: '1' },
    }, (error, stdout, stderr) => (error ? reject(new Error(`${error.message}\n${stdout}\n${stderr}`)) : resolve({ stdout })));
  });
  const line = stdout.split('\n').find((l) => l.startsWith('tessaron'));
  assert.ok(line, stdout);
  assert.match(line, /Connected/, stdout);
  const methods = readFileSync(sent, 'utf8').trim().split('\n').map((l) => JSON.parse(l).method);
  assert.equal(methods[0], 'server/discover');
  assert.ok(methods.includes('tools/list'));
  assert.ok(!methods.includes('initialize'), `the stateless era needs no handshake: ${methods}`);
});
