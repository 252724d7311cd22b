'use strict';
// tsc --checkJs --noEmit over the plugin: code.js against the published Figma plugin typings (no DOM: the
// plugin sandbox has none), and the script inside ui.html against the browser's DOM. Exit 1 on any error.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const ts = require('typescript');

const repo = path.join(__dirname, '..', '..');
const plugin = path.join(repo, 'plugin');
const typings = require.resolve('@figma/plugin-typings/index.d.ts', { paths: [repo] });

function check(files, lib) {
  const program = ts.createProgram(files, {
    allowJs: true, checkJs: true, noEmit: true, target: ts.ScriptTarget.ES2021, lib, types: [],
    noImplicitReturns: true, noUnusedLocals: true, noFallthroughCasesInSwitch: true,
  });
  return ts.getPreEmitDiagnostics(program);
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tessaron-ui-check-'));
const uiScript = path.join(scratch, 'ui-script.js');
const html = fs.readFileSync(path.join(plugin, 'ui.html'), 'utf8');
fs.writeFileSync(uiScript, /<script>([\s\S]*?)<\/script>/.exec(html)[1]);

const diagnostics = [
  ...check([path.join(plugin, 'code.js'), typings], ['lib.es2021.d.ts']),
  ...check([uiScript], ['lib.es2021.d.ts', 'lib.dom.d.ts', 'lib.dom.iterable.d.ts']),
];
fs.rmSync(scratch, { recursive: true, force: true });

const host = { getCanonicalFileName: (f) => f, getCurrentDirectory: () => repo, getNewLine: () => '\n' };
if (diagnostics.length) {
  process.stderr.write(ts.formatDiagnostics(diagnostics, host).replaceAll(uiScript, 'plugin/ui.html <script>'));
  process.exit(1);
}
console.log('plugin/code.js and the script of plugin/ui.html type-check');
