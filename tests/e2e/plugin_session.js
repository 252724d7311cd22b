'use strict';
// A Figma plugin session without Figma: the installed ui.html's own script and code.js, run under Node over
// the stand-in `figma`, talking to the relay through a real WebSocket. The socket sends Origin "null", as
// the plugin's iframe does in Figma (the Chromium test proves that is what a browser sends).

const { WebSocket } = require('ws');
const { createFakeFigma } = require('../plugin/fake_figma');
const { loadCode, loadPanel } = require('../plugin/load_plugin');

class IframeWebSocket extends WebSocket {
  constructor(url) {
    super(url, { origin: 'null' });
  }
}

/**
 * Opens the plugin in a stand-in Figma file.
 *   uiHtml     the installed ui.html (token, ports and version filled in by setup)
 *   fileName   the document's name
 * Gives { figma, state(), close() }.
 */
function openPluginSession({ uiHtml, fileName }) {
  const figma = createFakeFigma({ fileName, pages: ['Page 1'] });
  const { startPlugin } = loadCode();
  const { startPanel } = loadPanel(uiHtml);
  const shown = [];
  let toPanel = () => {};

  figma.testing.connectPanel((message) => toPanel(message));
  const stopDocument = startPlugin(figma, uiHtml);
  const stopPanel = startPanel({
    WebSocket: IframeWebSocket,
    setTimeout,
    clearTimeout,
    now: () => Date.now(),
    toDocument: (message) => setImmediate(() => figma.testing.fromPanel(message)),
    onDocumentMessage: (handler) => { toPanel = handler; },
    show: (state, text) => shown.push({ state, text }),
    languages: ['en-US'],
  });
  return {
    figma,
    state: () => (shown.length ? shown.at(-1).state : 'waiting'),
    shown,
    /** The user closes the plugin: Figma tears down the panel and the document side. */
    close() {
      stopPanel();
      figma.testing.close();
      stopDocument();
    },
  };
}

module.exports = { openPluginSession };
