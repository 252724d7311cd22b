'use strict';
// The panel in a real headless Chromium, loaded the way Figma loads it (an iframe whose document is a data:
// URL), against the real relay: the Origin the browser really sends from there is one the relay accepts, and
// the handshake runs there (such a document is no secure context, so no crypto.subtle: the panel's own
// HMAC and the browser's getRandomValues; it is welcomed only once both proofs held). The same panel served
// from an ordinary http origin is refused.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');

const { findChromium, launchChromium } = require('./chromium');
const { filledUiHtml } = require('./load_plugin');
const { repo, makeHome, writeInstallToken, runEngine, startRelay, freshPorts, queryRelay, until } = require('../e2e/engine_home');

const chromium = findChromium();
const engine = process.env.TESSARON_ENGINE || path.join(repo, 'build', 'lib', 'tessaron', 'bin', 'tessaron');

/** A page standing in for Figma's window: it holds the panel's iframe and plays the document side. */
function hostPage(iframeSrc) {
  return `<!DOCTYPE html><html><body><iframe id="panel" src="${iframeSrc}"></iframe><script>
  window.states = [];
  addEventListener('message', (event) => {
    const message = event.data && event.data.pluginMessage;
    if (!message) return;
    if (message.type === 'ready') {
      document.getElementById('panel').contentWindow.postMessage({ pluginMessage: { type: 'file', fileName: 'Browser check' } }, '*');
    } else if (message.type === 'connection') {
      states.push(message);
    }
  });
  </script></body></html>`;
}

test('the panel in a data: iframe connects to the relay; served from an http origin it is refused', { skip: !chromium && 'chromium is not installed' }, async (t) => {
  const home = makeHome();
  const token = writeInstallToken(home.dataDir);
  const version = runEngine(engine, ['--version'], home.env).stdout.trim().split(/\s+/).pop();
  const ports = freshPorts();
  const relay = await startRelay(engine, home, ports);
  const ui = filledUiHtml({ token, ports, version });
  const server = http.createServer((request, response) => {
    const pages = {
      '/figma-like.html': hostPage(`data:text/html;base64,${Buffer.from(ui).toString('base64')}`),
      '/web-page.html': hostPage('/ui.html'),
      '/ui.html': ui,
    };
    response.statusCode = pages[request.url] ? 200 : 404;
    response.setHeader('content-type', 'text/html; charset=utf-8');
    response.end(pages[request.url] || '');
  }).listen(0, '127.0.0.1');
  await new Promise((resolve) => server.once('listening', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await launchChromium(chromium);
  t.after(async () => {
    await browser.close();
    server.close();
    await relay.stop();
    home.remove();
  });

  const figmaLike = await browser.open(`${origin}/figma-like.html`);
  const states = async (page) => (await page.evaluate('window.states')) || [];
  await until(async () => (await states(figmaLike)).some((s) => s.state === 'connected'), 'the data: iframe to be welcomed', 15000);
  const welcomed = await queryRelay(home.dataDir);
  assert.deepEqual(welcomed.plugins.map((p) => [p.fileName, p.outdated]), [['Browser check', false]]);
  assert.equal(welcomed.refused.origin, 0);

  const webPage = await browser.open(`${origin}/web-page.html`);
  await until(async () => (await states(webPage)).some((s) => s.rounds >= 1), 'the http page to try every port', 15000);
  assert.ok((await states(webPage)).every((s) => s.state === 'waiting'), 'a page from an http origin must not be let in');
  assert.ok((await states(figmaLike)).at(-1).state === 'connected', 'the data: iframe stays connected');
  const after = await queryRelay(home.dataDir);
  assert.ok(after.refused.origin >= 1, 'the relay refused the page for its Origin');
  assert.equal(after.plugins.length, 1);
});
