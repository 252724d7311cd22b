'use strict';
// A Figma plugin session without Figma: the installed ui.html's own script and code.js, run under Node over
// the stand-in `figma`, talking to the relay through a real WebSocket. The socket sends Origin "null", as
// the plugin's iframe does in Figma (the Chromium test proves that is what a browser sends).

const { WebSocket } = require('ws');
const { createFakeFigma } = require('../plugin/fake_figma');
const { loadCode, loadPanel } = require('../plugin/load_plugin');

/** A socket as the plugin's iframe opens it; every frame sent or received goes into `frames`. */
function iframeWebSocket(frames) {
  return class IframeWebSocket extends WebSocket {
    constructor(url) {
      super(url, { origin: 'null' });
      this.on('message', (data) => frames.push(String(data)));
    }

    send(data, ...rest) {
      frames.push(String(data));
      return super.send(data, ...rest);
    }
  };
}

/**
 * Opens the plugin in a stand-in Figma file.
 *   uiHtml     the installed ui.html (token, ports and version filled in by setup)
 *   fileName   the document's name
 * Gives { figma, state(), frames, close() }.
 */
function openPluginSession({ uiHtml, fileName }) {
  const figma = createFakeFigma({ fileName, pages: ['Page 1'] });
  const { startPlugin } = loadCode();
  const { startPanel } = loadPanel(uiHtml);
  const shown = [];
  const frames = [];
  let toPanel = () => {};

  figma.testing.connectPanel((message) => toPanel(message));
  const stopDocument = startPlugin(figma, uiHtml);
  const stopPanel = startPanel({
    WebSocket: iframeWebSocket(frames),
    crypto: globalThis.crypto,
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
    frames,
    /** The user closes the plugin: Figma tears down the panel and the document side. */
    close() {
      stopPanel();
      figma.testing.close();
      stopDocument();
    },
  };
}

module.exports = { openPluginSession };
