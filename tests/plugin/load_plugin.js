'use strict';
// Loads the plugin's two scripts the way their hosts do, without changing a byte of them: code.js as a
// plain script (its functions are read from the script's scope), and the script inside ui.html with the
// placeholders filled in as `setup` fills them.

const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const pluginDir = path.join(__dirname, '..', '..', 'plugin');
const codePath = path.join(pluginDir, 'code.js');
const uiPath = path.join(pluginDir, 'ui.html');

function loadCode() {
  const source = fs.readFileSync(codePath, 'utf8');
  const wrapped = `(function () {${source}\nreturn { ARGUMENTS, HANDLERS, answerCall, createCallQueue, startPlugin };\n})`;
  return vm.runInThisContext(wrapped, { filename: codePath })();
}

/** ui.html as `setup` installs it. */
function filledUiHtml({ token, ports, version }) {
  return fs.readFileSync(uiPath, 'utf8')
    .replaceAll('__TESSARON_TOKEN__', token)
    .replaceAll('__TESSARON_PORTS__', JSON.stringify(ports))
    .replaceAll('__TESSARON_VERSION__', version);
}

/** The panel's script from a filled-in ui.html, ready to start under Node. */
function loadPanel(html) {
  const match = /<script>([\s\S]*?)<\/script>/.exec(html);
  if (!match) throw new Error('ui.html has no inline script');
  const wrapped = `(function () {${match[1]}\nreturn { startPanel, panelLanguage, candidatePorts, sha256, hmacSha256, handshakeProof };\n})`;
  return vm.runInThisContext(wrapped, { filename: uiPath })();
}

module.exports = { loadCode, loadPanel, filledUiHtml, pluginDir };
