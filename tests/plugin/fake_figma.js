'use strict';
// A small stand-in for Figma's plugin API (`figma`), strict where Figma is strict:
//  - a text's characters, size or font cannot change before every font it uses is loaded;
//  - unknown or deleted ids give null; a deleted node refuses changes;
//  - nodes keep their parent and children; a node cannot go inside itself;
//  - pages other than the one open must be loaded (page.loadAsync) before their children are read;
//  - paints are checked like Figma checks them; exports give real PNG bytes of the right size.

const { solidPng } = require('./png');

const MIXED = Symbol('figma.mixed');

const fontKey = (font) => `${font.family}\u0000${font.style}`;

function checkPaints(paints) {
  if (!Array.isArray(paints)) throw new Error('Expected fills to be an array');
  for (const paint of paints) {
    const c = paint && paint.color;
    const inUnit = (v) => typeof v === 'number' && v >= 0 && v <= 1;
    if (!paint || paint.type !== 'SOLID' || !c || !inUnit(c.r) || !inUnit(c.g) || !inUnit(c.b)
      || (paint.opacity !== undefined && !inUnit(paint.opacity))) {
      throw new Error(`Invalid paint: ${JSON.stringify(paint)}`);
    }
  }
  return paints.map((p) => Object.freeze({ ...p, color: Object.freeze({ ...p.color }) }));
}

class FakeNode {
  constructor(doc, type, name) {
    this._doc = doc;
    this.id = doc._newId();
    this.type = type;
    this._name = name;
    this.parent = null;
    this.removed = false;
    doc._index.set(this.id, this);
  }
  _alive() {
    if (this.removed) throw new Error(`The node with id "${this.id}" does not exist`);
  }
  get name() { return this._name; }
  set name(value) { this._alive(); this._name = String(value); }
  remove() {
    this._alive();
    if (this.type === 'DOCUMENT') throw new Error('Cannot remove the document');
    const parent = this.parent;
    if (parent) parent._children.splice(parent._children.indexOf(this), 1);
    this.parent = null;
    const forget = (node) => {
      node.removed = true;
      this._doc._index.delete(node.id);
      for (const child of node._children || []) forget(child);
    };
    forget(this);
    // Figma deletes a group that has lost its last layer.
    if (parent && parent.type === 'GROUP' && parent._children.length === 0) parent.remove();
  }
}

const ContainerMixin = (Base) => class extends Base {
  constructor(...args) {
    super(...args);
    this._children = [];
  }
  get children() { return this._children.slice(); }
  appendChild(child) { this.insertChild(this._children.length, child); }
  insertChild(index, child) {
    this._alive();
    child._alive();
    for (let at = this; at; at = at.parent) {
      if (at === child) throw new Error('Cannot move a node inside itself');
    }
    if (child.type === 'PAGE' || child.type === 'DOCUMENT') throw new Error(`Cannot append a ${child.type} here`);
    if (child.parent) {
      const siblings = child.parent._children;
      const from = siblings.indexOf(child);
      siblings.splice(from, 1);
      if (child.parent === this && from < index) index -= 1;
      const old = child.parent;
      if (old !== this && old.type === 'GROUP' && old._children.length === 0) old.remove();
    }
    this._children.splice(Math.max(0, Math.min(index, this._children.length)), 0, child);
    child.parent = this;
  }
};

class SceneNode extends FakeNode {
  constructor(doc, type, name) {
    super(doc, type, name);
    this._x = 0;
    this._y = 0;
    this._width = 100;
    this._height = 100;
    this.visible = true;
    this.locked = false;
    this.rotation = 0;
    this.opacity = 1;
  }
  get x() { return this._x; }
  set x(v) { this._alive(); this._x = v; }
  get y() { return this._y; }
  set y(v) { this._alive(); this._y = v; }
  get width() { return this._width; }
  get height() { return this._height; }
  get absoluteRenderBounds() { return { x: this.x, y: this.y, width: this.width, height: this.height }; }
  resize(width, height) {
    this._alive();
    if (!(width >= 0.01 && height >= 0.01)) throw new Error('Expected width and height to be at least 0.01');
    this._width = width;
    this._height = height;
  }
  async exportAsync(settings) {
    this._alive();
    if (!settings || settings.format !== 'PNG') throw new Error('The stand-in exports PNG only');
    const scale = settings.constraint ? settings.constraint.value : 1;
    const width = Math.max(1, Math.round(this.width * scale));
    const height = Math.max(1, Math.round(this.height * scale));
    const paint = Array.isArray(this._fills) && this._fills[0];
    const rgba = paint
      ? [paint.color.r, paint.color.g, paint.color.b, paint.opacity === undefined ? 1 : paint.opacity].map((v) => Math.round(v * 255))
      : [0, 0, 0, 0];
    return solidPng(width, height, rgba);
  }
  _copyInto(copy) {
    for (const key of ['_x', '_y', '_width', '_height', 'visible', 'locked', 'rotation', 'opacity', '_fills', '_name']) copy[key] = this[key];
    for (const child of this._children || []) copy.appendChild(child.clone());
    return copy;
  }
}

class ShapeNode extends SceneNode {
  constructor(doc, type, name) {
    super(doc, type, name);
    this._fills = [];
    this.strokes = [];
    this.cornerRadius = 0;
  }
  get fills() { return this._fills; }
  set fills(value) { this._alive(); this._fills = checkPaints(value); }
}

class RectangleNode extends ShapeNode {
  constructor(doc) { super(doc, 'RECTANGLE', 'Rectangle'); }
  clone() { return this._doc._adopt(this._copyInto(new RectangleNode(this._doc)), 'cornerRadius', this); }
}

const LAYOUT_DEFAULTS = {
  layoutMode: 'NONE', itemSpacing: 0, paddingTop: 0, paddingRight: 0, paddingBottom: 0, paddingLeft: 0,
  primaryAxisAlignItems: 'MIN', counterAxisAlignItems: 'MIN',
};

class FrameNode extends ContainerMixin(ShapeNode) {
  constructor(doc, type = 'FRAME') {
    super(doc, type, 'Frame');
    this._fills = checkPaints([{ type: 'SOLID', color: { r: 1, g: 1, b: 1 } }]);
    Object.assign(this, { _layout: { ...LAYOUT_DEFAULTS } });
  }
  clone() {
    const copy = this._copyInto(new FrameNode(this._doc, this.type));
    copy._layout = { ...this._layout };
    copy.cornerRadius = this.cornerRadius;
    return this._doc._adopt(copy);
  }
}
for (const key of Object.keys(LAYOUT_DEFAULTS)) {
  Object.defineProperty(FrameNode.prototype, key, {
    get() { return this._layout[key]; },
    set(value) {
      this._alive();
      if (key === 'counterAxisAlignItems' && value === 'BASELINE' && this._layout.layoutMode !== 'HORIZONTAL') {
        throw new Error('BASELINE alignment requires horizontal auto layout');
      }
      this._layout[key] = value;
    },
  });
}

class GroupNode extends ContainerMixin(SceneNode) {
  constructor(doc) { super(doc, 'GROUP', 'Group'); }
  _bounds() {
    const kids = this._children;
    const left = Math.min(...kids.map((k) => k.x));
    const top = Math.min(...kids.map((k) => k.y));
    const right = Math.max(...kids.map((k) => k.x + k.width));
    const bottom = Math.max(...kids.map((k) => k.y + k.height));
    return { left, top, width: right - left, height: bottom - top };
  }
  get x() { return this._bounds().left; }
  set x(v) { const dx = v - this.x; for (const k of this._children) k.x += dx; }
  get y() { return this._bounds().top; }
  set y(v) { const dy = v - this.y; for (const k of this._children) k.y += dy; }
  get width() { return this._bounds().width; }
  get height() { return this._bounds().height; }
  clone() { return this._doc._adopt(this._copyInto(new GroupNode(this._doc))); }
}

class TextNode extends ShapeNode {
  constructor(doc) {
    super(doc, 'TEXT', 'Text');
    this._characters = '';
    this._runs = [{ end: 0, font: { family: 'Inter', style: 'Regular' } }];
    this._fontSize = 12;
    this._fills = checkPaints([{ type: 'SOLID', color: { r: 0, g: 0, b: 0 } }]);
  }
  _requireLoaded(fonts, what) {
    for (const font of fonts) {
      if (!this._doc._loadedFonts.has(fontKey(font))) {
        throw new Error(`in ${what}: Cannot write to node with unloaded font "${font.family} ${font.style}". Please call figma.loadFontAsync({ family: "${font.family}", style: "${font.style}" }) and await the returned promise first.`);
      }
    }
  }
  _fontsIn(start, end) {
    const fonts = [];
    let from = 0;
    for (const run of this._runs) {
      if (run.end > start && from < end && !fonts.some((f) => fontKey(f) === fontKey(run.font))) fonts.push(run.font);
      from = run.end;
    }
    return fonts;
  }
  _usedFonts() {
    return this._characters.length ? this._fontsIn(0, this._characters.length) : [this._runs[0].font];
  }
  get hasMissingFont() {
    return this._usedFonts().some((f) => !this._doc._availableFonts.has(fontKey(f)));
  }
  get characters() { return this._characters; }
  set characters(value) {
    this._alive();
    this._requireLoaded(this._usedFonts(), 'set_characters');
    this._characters = String(value);
    this._runs = [{ end: this._characters.length, font: this._runs[0].font }];
  }
  get fontName() {
    const fonts = this._usedFonts();
    return fonts.length === 1 ? { ...fonts[0] } : MIXED;
  }
  set fontName(font) {
    this._alive();
    this._requireLoaded([font], 'set_fontName');
    this._runs = [{ end: this._characters.length, font: { family: font.family, style: font.style } }];
  }
  get fontSize() { return this._fontSize; }
  set fontSize(value) {
    this._alive();
    this._requireLoaded(this._usedFonts(), 'set_fontSize');
    this._fontSize = value;
  }
  getRangeAllFontNames(start, end) {
    if (start >= end) throw new Error('Expected a non-empty range');
    return this._fontsIn(start, end).map((f) => ({ ...f }));
  }
  resize(width, height) {
    this._requireLoaded(this._usedFonts(), 'resize');
    super.resize(width, height);
  }
  clone() {
    const copy = this._copyInto(new TextNode(this._doc));
    copy._characters = this._characters;
    copy._runs = this._runs.map((r) => ({ ...r }));
    copy._fontSize = this._fontSize;
    return this._doc._adopt(copy);
  }
}

class InstanceNode extends ContainerMixin(ShapeNode) {
  constructor(doc) { super(doc, 'INSTANCE', 'Instance'); }
  appendChild() { throw new Error('Cannot add children to an instance'); }
  insertChild() { throw new Error('Cannot add children to an instance'); }
  clone() { return this._doc._adopt(this._copyInto(new InstanceNode(this._doc))); }
}

class PageNode extends ContainerMixin(FakeNode) {
  constructor(doc, name) {
    super(doc, 'PAGE', name);
    this.loaded = false;
    this.selection = [];
  }
  get children() {
    if (!this.loaded) throw new Error('Cannot access children on a page that has not been explored. Call `await page.loadAsync()` to access children.');
    return super.children;
  }
  async loadAsync() { this.loaded = true; }
}

class DocumentNode extends ContainerMixin(FakeNode) {
  constructor(doc, name) { super(doc, 'DOCUMENT', name); }
  insertChild(index, child) {
    if (child.type !== 'PAGE') throw new Error('The document holds pages only');
    this._children.splice(index, 0, child);
    child.parent = this;
  }
}

/**
 * A new stand-in `figma` with one document.
 *   fileName   the document's name
 *   pages      page names (the first is open)
 *   fonts      the fonts installed (others cannot be loaded)
 */
function createFakeFigma({ fileName = 'Untitled', pages = ['Page 1'], fonts } = {}) {
  let nextId = 1;
  const listeners = new Map();
  const doc = {
    _index: new Map(),
    _newId: () => `${Math.floor(nextId / 1000) + 1}:${nextId++ % 1000 + 1}`,
    _loadedFonts: new Set(),
    _availableFonts: new Set((fonts || [
      { family: 'Inter', style: 'Regular' }, { family: 'Inter', style: 'Bold' }, { family: 'Roboto', style: 'Regular' },
    ]).map(fontKey)),
    // Like Figma, a clone starts under the current page.
    _adopt(copy, extra, original) {
      if (extra) copy[extra] = original[extra];
      figma.currentPage.appendChild(copy);
      return copy;
    },
  };
  const root = new DocumentNode(doc, fileName);
  for (const name of pages) root.appendChild(new PageNode(doc, name));
  let currentPage = root._children[0];
  currentPage.loaded = true;

  const emit = (type, ...args) => { for (const fn of listeners.get(type) || []) fn(...args); };

  const ui = {
    onmessage: null,
    sent: [],
    _deliver: null,
    postMessage(message) {
      const copy = structuredClone(message);
      ui.sent.push(copy);
      if (ui._deliver) setImmediate(() => ui._deliver(copy));
    },
  };

  const styles = { paint: [], text: [], effect: [] };
  const variables = { collections: [], variables: [] };

  const figma = {
    mixed: MIXED,
    root,
    ui,
    get currentPage() { return currentPage; },
    set currentPage(_) { throw new Error('Cannot set currentPage with documentAccess "dynamic-page"; use setCurrentPageAsync'); },
    async setCurrentPageAsync(page) {
      await page.loadAsync();
      currentPage = page;
      emit('currentpagechange');
      emit('selectionchange');
    },
    async getNodeByIdAsync(id) { return doc._index.get(id) || null; },
    getNodeById() { throw new Error('getNodeById is not allowed with documentAccess "dynamic-page"'); },
    createFrame() { const n = new FrameNode(doc); currentPage.appendChild(n); return n; },
    createRectangle() { const n = new RectangleNode(doc); currentPage.appendChild(n); return n; },
    createText() { const n = new TextNode(doc); currentPage.appendChild(n); return n; },
    group(nodes, parent, index) {
      if (!nodes.length) throw new Error('Cannot group an empty list of nodes');
      const group = new GroupNode(doc);
      parent.insertChild(index === undefined ? parent._children.length : index, group);
      for (const node of nodes) group.appendChild(node);
      return group;
    },
    async loadFontAsync(font) {
      await null;
      if (!doc._availableFonts.has(fontKey(font))) throw new Error(`The font "${font.family} ${font.style}" could not be loaded`);
      doc._loadedFonts.add(fontKey(font));
    },
    base64Encode(bytes) { return Buffer.from(bytes).toString('base64'); },
    showUI(html, options) { figma.shownUI = { html, options }; },
    on(type, fn) { if (!listeners.has(type)) listeners.set(type, new Set()); listeners.get(type).add(fn); },
    off(type, fn) { if (listeners.has(type)) listeners.get(type).delete(fn); },
    async getLocalPaintStylesAsync() { return styles.paint.slice(); },
    async getLocalTextStylesAsync() { return styles.text.slice(); },
    async getLocalEffectStylesAsync() { return styles.effect.slice(); },
    variables: {
      async getLocalVariableCollectionsAsync() { return variables.collections.slice(); },
      async getLocalVariablesAsync() { return variables.variables.slice(); },
    },

    // For tests: build documents and poke the user's side.
    testing: {
      styles,
      variables,
      emit,
      page: (i) => root._children[i],
      frame(parent, props = {}) { return place(new FrameNode(doc), parent, props); },
      rectangle(parent, props = {}) { return place(new RectangleNode(doc), parent, props); },
      instance(parent, props = {}) { return place(new InstanceNode(doc), parent, props); },
      /** A text whose runs use the given fonts, for example [{ end: 5, font }, { end: 11, font2 }]. */
      text(parent, characters, runs = [{ end: characters.length, font: { family: 'Inter', style: 'Regular' } }], props = {}) {
        const node = place(new TextNode(doc), parent, props);
        node._characters = characters;
        node._runs = runs.map((r) => ({ end: r.end, font: { ...r.font } }));
        return node;
      },
      unloadFonts() { doc._loadedFonts.clear(); },
      loadedFonts() { return [...doc._loadedFonts].map((k) => k.replace('\u0000', ' ')); },
      select(nodes) { currentPage.selection = nodes; emit('selectionchange'); },
      close() { emit('close'); },
      /** Wires the panel's side: `deliver` receives what code.js posts to the panel. */
      connectPanel(deliver) { ui._deliver = deliver; },
      /** What the panel posts to code.js. */
      fromPanel(message) { if (ui.onmessage) ui.onmessage(structuredClone(message), { origin: 'null' }); },
    },
  };

  function place(node, parent, props) {
    parent.appendChild(node);
    const { width, height, fills, ...rest } = props;
    if (width !== undefined || height !== undefined) node.resize(width ?? node.width, height ?? node.height);
    if (fills) node.fills = fills;
    Object.assign(node, rest);
    return node;
  }

  return figma;
}

module.exports = { createFakeFigma };
