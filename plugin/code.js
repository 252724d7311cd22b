'use strict';
// The document side of the Tessaron plugin. It runs in Figma's plugin sandbox, answers the calls the panel
// (ui.html) passes on from the relay, and tells the panel the file's name and when the user works here.
// Every handler takes the `figma` object as its first parameter, so the same code runs against a stand-in.
// Calls are answered one at a time, in the order received; every failure becomes an answer with one plain
// sentence the agent can act on.

const PANEL_SIZE = { width: 240, height: 64 };

// Bounds that keep an answer well under the relay's frame limit and quick to read for an agent.
const MAX_ANSWER_BYTES = 1000 * 1000;
const MAX_EXPORT_BASE64_BYTES = 15 * 1024 * 1024;
const MAX_EXPORT_SIDE = 4096;
const MAX_NAME_CHARS = 1000;
const MAX_TEXT_CHARS = 2000;
const NODE_BYTES_BUDGET = 600 * 1000;
const MAX_NODES_PER_READ = 1000;
const MAX_CHILDREN_LISTED = 100;
const MAX_SELECTION = 200;
const MAX_PAGES = 500;
const MAX_STYLES = 500;
const MAX_SCAN_PER_SEARCH = 100000;
const FILE_NAME_POLL_MS = 2000;
const ACTIVITY_MIN_GAP_MS = 1000;

const DEFAULT_FONT = { family: 'Inter', style: 'Regular' };

// ---------------------------------------------------------------------------------------------------------
// Arguments. The names and bounds are those of the engine's tool list; the panel passes them on unchanged.

const NODE_ID = { type: 'string', minLength: 1, maxLength: 100 };
const FILLS = { type: 'fills', maxItems: 10 };
const POSITION = { type: 'number' };
const SIZE = { type: 'number', exclusiveMinimum: 0, maximum: 100000 };
const NAME = { type: 'string', maxLength: 500 };
const PADDING = { type: 'number', minimum: 0, maximum: 100000 };

/** @type {Record<string, Record<string, any>>} */
const ARGUMENTS = {
  get_document_info: {},
  get_selection: {},
  get_node: {
    nodeId: { ...NODE_ID, required: true },
    depth: { type: 'integer', minimum: 0, maximum: 5, default: 1 },
  },
  find_nodes: {
    query: { type: 'string', maxLength: 500 },
    type: { type: 'string', maxLength: 50 },
    pageId: NODE_ID,
    cursor: { type: 'string', maxLength: 100 },
    limit: { type: 'integer', minimum: 1, maximum: 200, default: 50 },
  },
  export_png: {
    nodeId: { ...NODE_ID, required: true },
    scale: { type: 'number', minimum: 0.1, maximum: 4, default: 1 },
  },
  get_styles_and_variables: {},
  create_frame: {
    x: POSITION, y: POSITION, parentId: NODE_ID, name: NAME,
    width: { ...SIZE, required: true }, height: { ...SIZE, required: true }, fills: FILLS,
  },
  create_rectangle: {
    x: POSITION, y: POSITION, parentId: NODE_ID, name: NAME,
    width: { ...SIZE, required: true }, height: { ...SIZE, required: true }, fills: FILLS,
    cornerRadius: { type: 'number', minimum: 0, maximum: 100000 },
  },
  create_text: {
    x: POSITION, y: POSITION, parentId: NODE_ID, name: NAME,
    characters: { type: 'string', maxLength: 100000, required: true },
    fontSize: { type: 'number', minimum: 1, maximum: 1000 },
    fontFamily: { type: 'string', maxLength: 200 },
    fontStyle: { type: 'string', maxLength: 200 },
    fills: FILLS,
  },
  set_text: {
    nodeId: { ...NODE_ID, required: true },
    characters: { type: 'string', maxLength: 100000, required: true },
  },
  set_fills: {
    nodeId: { ...NODE_ID, required: true },
    fills: { ...FILLS, required: true },
  },
  set_layout: {
    nodeId: { ...NODE_ID, required: true },
    layoutMode: { type: 'enum', values: ['NONE', 'HORIZONTAL', 'VERTICAL'], required: true },
    itemSpacing: PADDING,
    paddingTop: PADDING, paddingRight: PADDING, paddingBottom: PADDING, paddingLeft: PADDING,
    primaryAxisAlignItems: { type: 'enum', values: ['MIN', 'CENTER', 'MAX', 'SPACE_BETWEEN'] },
    counterAxisAlignItems: { type: 'enum', values: ['MIN', 'CENTER', 'MAX', 'BASELINE'] },
  },
  move_resize: {
    nodeId: { ...NODE_ID, required: true },
    x: POSITION, y: POSITION, width: SIZE, height: SIZE,
  },
  rename_node: {
    nodeId: { ...NODE_ID, required: true },
    name: { ...NAME, required: true },
  },
  delete_nodes: {
    nodeIds: { type: 'ids', minItems: 1, maxItems: 100, required: true },
  },
  duplicate_node: {
    nodeId: { ...NODE_ID, required: true },
    x: POSITION, y: POSITION,
  },
  group_nodes: {
    nodeIds: { type: 'ids', minItems: 1, maxItems: 500, required: true },
    name: NAME,
  },
};

/** A failure whose message is already a sentence for the agent. */
class CallError extends Error {}

/** @returns {never} */
function fail(sentence) {
  throw new CallError(sentence);
}

function describeRange(spec) {
  const low = spec.exclusiveMinimum !== undefined ? `more than ${spec.exclusiveMinimum}`
    : spec.minimum !== undefined ? `at least ${spec.minimum}` : '';
  const high = spec.maximum !== undefined ? `at most ${spec.maximum}` : '';
  return [low, high].filter(Boolean).join(' and ');
}

function checkString(name, value, spec) {
  if (typeof value !== 'string') fail(`"${name}" must be text.`);
  if (spec.minLength && value.length < spec.minLength) fail(`"${name}" must not be empty.`);
  if (spec.maxLength !== undefined && value.length > spec.maxLength) {
    fail(`"${name}" must be at most ${spec.maxLength} characters long.`);
  }
}

function checkNumber(name, value, spec) {
  if (typeof value !== 'number' || !Number.isFinite(value)) fail(`"${name}" must be a number.`);
  if (spec.type === 'integer' && !Number.isInteger(value)) fail(`"${name}" must be a whole number.`);
  const tooLow = (spec.minimum !== undefined && value < spec.minimum)
    || (spec.exclusiveMinimum !== undefined && value <= spec.exclusiveMinimum);
  const tooHigh = spec.maximum !== undefined && value > spec.maximum;
  if (tooLow || tooHigh) fail(`"${name}" must be ${describeRange(spec)}.`);
}

const COLOR_PATTERN = /^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

function checkFills(name, value, spec) {
  if (!Array.isArray(value)) fail(`"${name}" must be a list of fills such as [{"color":"#FF8800"}].`);
  if (value.length > spec.maxItems) fail(`"${name}" may hold at most ${spec.maxItems} fills.`);
  value.forEach((fill, i) => {
    const where = `Fill ${i + 1} of "${name}"`;
    if (!fill || typeof fill !== 'object' || Array.isArray(fill)) fail(`${where} must be an object with a "color".`);
    for (const key of Object.keys(fill)) {
      if (key !== 'color' && key !== 'opacity') fail(`${where} has "${key}"; a fill takes only "color" and "opacity".`);
    }
    if (typeof fill.color !== 'string' || !COLOR_PATTERN.test(fill.color)) {
      fail(`${where} needs a "color" written #RRGGBB or #RRGGBBAA, for example #FF8800.`);
    }
    if (fill.opacity !== undefined && (typeof fill.opacity !== 'number' || !(fill.opacity >= 0 && fill.opacity <= 1))) {
      fail(`The opacity of fill ${i + 1} must be a number from 0 to 1.`);
    }
  });
}

function checkIds(name, value, spec) {
  if (!Array.isArray(value)) fail(`"${name}" must be a list of node ids.`);
  if (value.length < spec.minItems) fail(`"${name}" must name at least ${spec.minItems} node.`);
  if (value.length > spec.maxItems) fail(`"${name}" may name at most ${spec.maxItems} nodes at once.`);
  for (const id of value) checkString(`${name}`, id, NODE_ID);
}

/** Checks the arguments of a call against its tool's rules; gives them with defaults filled in. */
function checkArguments(tool, args) {
  const specs = ARGUMENTS[tool];
  if (args === undefined || args === null) args = {};
  if (typeof args !== 'object' || Array.isArray(args)) fail(`The arguments of ${tool} must be an object.`);
  for (const key of Object.keys(args)) {
    if (!Object.prototype.hasOwnProperty.call(specs, key)) {
      const known = Object.keys(specs);
      fail(known.length
        ? `${tool} has no argument "${key}"; it takes ${known.join(', ')}.`
        : `${tool} takes no arguments, but "${key}" was given.`);
    }
  }
  const checked = {};
  for (const [key, spec] of Object.entries(specs)) {
    const value = args[key];
    if (value === undefined || value === null) {
      if (spec.required) fail(`${tool} needs "${key}".`);
      if (spec.default !== undefined) checked[key] = spec.default;
      continue;
    }
    if (spec.type === 'string') checkString(key, value, spec);
    else if (spec.type === 'number' || spec.type === 'integer') checkNumber(key, value, spec);
    else if (spec.type === 'enum' && !spec.values.includes(value)) fail(`"${key}" must be one of ${spec.values.join(', ')}.`);
    else if (spec.type === 'fills') checkFills(key, value, spec);
    else if (spec.type === 'ids') checkIds(key, value, spec);
    checked[key] = value;
  }
  return checked;
}

// ---------------------------------------------------------------------------------------------------------
// Reading nodes.

/** The UTF-8 length of a string, counted without TextEncoder (the sandbox may not have it). */
function utf8Length(text) {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code < 0xdc00) { bytes += 4; i++; }
    else bytes += 3;
  }
  return bytes;
}

function jsonBytes(value) {
  return utf8Length(JSON.stringify(value));
}

function clip(text, limit) {
  return text.length > limit ? text.slice(0, limit) : text;
}

function round(value) {
  return typeof value === 'number' ? Math.round(value * 100) / 100 : value;
}

function hexOf(color, alpha) {
  const part = (v) => Math.round(Math.min(1, Math.max(0, v)) * 255).toString(16).padStart(2, '0').toUpperCase();
  const rgb = `#${part(color.r)}${part(color.g)}${part(color.b)}`;
  return alpha === undefined || alpha >= 1 ? rgb : rgb + part(alpha);
}

/** @param {PluginAPI} api */
function describePaints(api, paints) {
  if (paints === api.mixed) return 'mixed';
  if (!Array.isArray(paints)) return undefined;
  return paints.map((paint) => {
    if (paint.type === 'SOLID') {
      const out = { type: 'SOLID', color: hexOf(paint.color) };
      if (paint.opacity !== undefined && paint.opacity !== 1) out.opacity = round(paint.opacity);
      if (paint.visible === false) out.visible = false;
      return out;
    }
    return paint.visible === false ? { type: paint.type, visible: false } : { type: paint.type };
  });
}

/** @param {PluginAPI} api */
function plainValue(api, value) {
  return value === api.mixed ? 'mixed' : value;
}

/** The short form of a node: enough to find it again and to know where it is. */
function summarize(node) {
  const out = { id: node.id, name: clip(node.name, MAX_NAME_CHARS), type: node.type };
  if ('x' in node) {
    out.x = round(node.x);
    out.y = round(node.y);
    out.width = round(node.width);
    out.height = round(node.height);
  }
  if (node.parent) out.parentId = node.parent.id;
  return out;
}

/** The long form of one node, without its children. */
/** @param {PluginAPI} api */
function describeNode(api, node) {
  const out = summarize(node);
  if ('visible' in node && node.visible === false) out.visible = false;
  if ('locked' in node && node.locked) out.locked = true;
  if ('rotation' in node && node.rotation) out.rotation = round(node.rotation);
  if ('opacity' in node && node.opacity !== 1) out.opacity = round(node.opacity);
  if ('fills' in node) out.fills = describePaints(api, node.fills);
  if ('strokes' in node && node.strokes.length) out.strokes = describePaints(api, node.strokes);
  if ('cornerRadius' in node && node.cornerRadius) out.cornerRadius = plainValue(api, node.cornerRadius);
  if ('layoutMode' in node && node.layoutMode !== 'NONE') {
    out.layout = {
      layoutMode: node.layoutMode,
      itemSpacing: node.itemSpacing,
      paddingTop: node.paddingTop, paddingRight: node.paddingRight,
      paddingBottom: node.paddingBottom, paddingLeft: node.paddingLeft,
      primaryAxisAlignItems: node.primaryAxisAlignItems,
      counterAxisAlignItems: node.counterAxisAlignItems,
    };
  }
  if (node.type === 'TEXT') {
    out.characters = clip(node.characters, MAX_TEXT_CHARS);
    if (node.characters.length > MAX_TEXT_CHARS) {
      out.characterCount = node.characters.length;
      out.charactersTruncated = true;
    }
    out.fontSize = plainValue(api, node.fontSize);
    out.fontName = plainValue(api, node.fontName);
  }
  if ('children' in node) out.childCount = node.children.length;
  return out;
}

/** A node and its children down to `depth`, within a node count and a byte budget shared by the tree. */
/** @param {PluginAPI} api */
function describeTree(api, root, depth) {
  const budget = { nodes: MAX_NODES_PER_READ, bytes: NODE_BYTES_BUDGET, truncated: false };
  const visit = (node, levelsLeft) => {
    const out = describeNode(api, node);
    budget.nodes -= 1;
    budget.bytes -= jsonBytes(out);
    if (levelsLeft > 0 && 'children' in node && node.children.length) {
      out.children = [];
      const children = node.children;
      for (let i = 0; i < children.length; i++) {
        if (i >= MAX_CHILDREN_LISTED || budget.nodes <= 0 || budget.bytes <= 0) {
          out.childrenTruncated = true;
          budget.truncated = true;
          break;
        }
        out.children.push(visit(children[i], levelsLeft - 1));
      }
    }
    return out;
  };
  const tree = visit(root, depth);
  return { tree, truncated: budget.truncated };
}

/** "a FRAME", "an ELLIPSE": the node's type with its article, for sentences. */
function aType(node) {
  return /^[AEIOU]/.test(node.type) ? `an ${node.type}` : `a ${node.type}`;
}

function isContainer(node) {
  return node && typeof node.appendChild === 'function';
}

/** @param {PluginAPI} api */
async function nodeById(api, id) {
  const node = await api.getNodeByIdAsync(id);
  if (!node || node.removed) {
    fail(`No node has the id "${id}" in this file; get current ids with find_nodes, get_selection or get_node.`);
  }
  return node;
}

/**
 * A layer (not the document, not a page); what it can do is checked by each handler.
 * @param {PluginAPI} api
 * @returns {Promise<any>}
 */
async function sceneNodeById(api, id, action) {
  const node = await nodeById(api, id);
  if (node.type === 'DOCUMENT' || node.type === 'PAGE') fail(`"${id}" is a ${node.type === 'PAGE' ? 'page' : 'document'}; ${action} works on layers inside a page.`);
  return node;
}

/** @param {PluginAPI} api */
async function pageByIdOrCurrent(api, pageId) {
  if (pageId === undefined) return api.currentPage;
  const node = await nodeById(api, pageId);
  if (node.type !== 'PAGE') fail(`"${pageId}" is ${aType(node)}, not a page; get_document_info lists the pages.`);
  await node.loadAsync();
  return node;
}

/** @param {PluginAPI} api */
async function getDocumentInfo(api) {
  const pages = [];
  const all = api.root.children;
  for (const page of all.slice(0, MAX_PAGES)) {
    await page.loadAsync();
    pages.push({ id: page.id, name: clip(page.name, MAX_NAME_CHARS), topLevelNodes: page.children.length });
  }
  const out = {
    fileName: api.root.name,
    currentPage: { id: api.currentPage.id, name: clip(api.currentPage.name, MAX_NAME_CHARS) },
    pageCount: all.length,
    pages,
  };
  if (all.length > MAX_PAGES) out.pagesTruncated = true;
  return out;
}

/** @param {PluginAPI} api */
async function getSelection(api) {
  const selection = api.currentPage.selection;
  const out = {
    page: { id: api.currentPage.id, name: clip(api.currentPage.name, MAX_NAME_CHARS) },
    count: selection.length,
    nodes: selection.slice(0, MAX_SELECTION).map(summarize),
  };
  if (selection.length > MAX_SELECTION) out.truncated = true;
  return out;
}

/** @param {PluginAPI} api */
async function getNode(api, args) {
  const node = await nodeById(api, args.nodeId);
  if (node.type === 'PAGE') await /** @type {PageNode} */ (node).loadAsync();
  const { tree, truncated } = describeTree(api, node, args.depth);
  return truncated ? { node: tree, truncated: true } : { node: tree };
}

// A search cursor names the page and how many nodes of it, in depth-first order, were already looked at.
function encodeCursor(pageId, position) {
  return `${pageId}@${position}`;
}

function decodeCursor(cursor) {
  const at = cursor.lastIndexOf('@');
  const position = Number(cursor.slice(at + 1));
  if (at <= 0 || !Number.isInteger(position) || position < 0) {
    fail('That cursor is not one find_nodes gave; start again without a cursor.');
  }
  return { pageId: cursor.slice(0, at), position };
}

function* depthFirst(page) {
  const stack = [{ children: page.children, next: 0 }];
  while (stack.length) {
    const top = stack[stack.length - 1];
    if (top.next >= top.children.length) {
      stack.pop();
      continue;
    }
    const node = top.children[top.next++];
    yield node;
    if ('children' in node && node.children.length) stack.push({ children: node.children, next: 0 });
  }
}

/** @param {PluginAPI} api */
async function findNodes(api, args) {
  let pageId = args.pageId;
  let start = 0;
  if (args.cursor !== undefined) {
    const cursor = decodeCursor(args.cursor);
    if (pageId !== undefined && pageId !== cursor.pageId) fail('That cursor belongs to a search of another page; start again without a cursor.');
    pageId = cursor.pageId;
    start = cursor.position;
  }
  const page = await pageByIdOrCurrent(api, pageId);
  const query = args.query ? args.query.toLowerCase() : '';
  const type = args.type ? args.type.toUpperCase() : '';
  const matches = (node) => (!type || node.type === type) && (!query || node.name.toLowerCase().includes(query));

  const nodes = [];
  let bytes = 0;
  let position = 0;
  let scanned = 0;
  let nextCursor;
  for (const node of depthFirst(page)) {
    if (position++ < start) continue;
    if (++scanned > MAX_SCAN_PER_SEARCH) {
      nextCursor = encodeCursor(page.id, position - 1);
      break;
    }
    if (!matches(node)) continue;
    const entry = summarize(node);
    const size = jsonBytes(entry);
    if (nodes.length >= args.limit || bytes + size > NODE_BYTES_BUDGET) {
      nextCursor = encodeCursor(page.id, position - 1);
      break;
    }
    nodes.push(entry);
    bytes += size;
  }
  const out = { page: { id: page.id, name: clip(page.name, MAX_NAME_CHARS) }, nodes };
  if (nextCursor) out.nextCursor = nextCursor;
  return out;
}

function pngSize(bytes) {
  const isPng = bytes.length >= 24 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47;
  if (!isPng) return null;
  const read = (at) => ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
  return { width: read(16), height: read(20) };
}

function refuseLargeExport(width, height, scale) {
  const largest = Math.max(width, height);
  const fitting = Math.floor((scale * MAX_EXPORT_SIDE / largest) * 100) / 100;
  const advice = fitting >= 0.1
    ? `use a scale of at most ${fitting}`
    : 'export a smaller node inside it';
  fail(`The image would be ${width} x ${height} pixels, but at most ${MAX_EXPORT_SIDE} pixels per side can be exported; ${advice}.`);
}

/** @param {PluginAPI} api */
async function exportPng(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'export_png');
  if (typeof node.exportAsync !== 'function') fail(`"${node.id}" is ${aType(node)}, which cannot be exported as an image.`);
  const bounds = node.absoluteRenderBounds || { width: node.width, height: node.height };
  const expectedWidth = Math.round(bounds.width * args.scale);
  const expectedHeight = Math.round(bounds.height * args.scale);
  if (expectedWidth > MAX_EXPORT_SIDE || expectedHeight > MAX_EXPORT_SIDE) refuseLargeExport(expectedWidth, expectedHeight, args.scale);
  if (expectedWidth < 1 || expectedHeight < 1) fail(`Node "${node.id}" has nothing visible to export at this scale.`);

  const bytes = await node.exportAsync({ format: 'PNG', constraint: { type: 'SCALE', value: args.scale } });
  const size = pngSize(bytes);
  if (!size) fail('Figma did not give a PNG image for this node.');
  if (size.width > MAX_EXPORT_SIDE || size.height > MAX_EXPORT_SIDE) refuseLargeExport(size.width, size.height, args.scale);
  const base64 = api.base64Encode(bytes);
  if (base64.length > MAX_EXPORT_BASE64_BYTES) {
    fail(`The image is ${Math.round(bytes.length / 1024 / 1024)} MB, too large to send; export it at a smaller scale.`);
  }
  return { base64, mimeType: 'image/png', width: size.width, height: size.height, nodeId: node.id };
}

function describeVariableValue(value) {
  if (value && typeof value === 'object') {
    if (value.type === 'VARIABLE_ALIAS') return { alias: value.id };
    if ('r' in value) return hexOf(value, value.a);
  }
  return typeof value === 'string' ? clip(value, MAX_TEXT_CHARS) : value;
}

/** @param {PluginAPI} api */
async function getStylesAndVariables(api) {
  const [paints, texts, effects, collections, variables] = await Promise.all([
    api.getLocalPaintStylesAsync(),
    api.getLocalTextStylesAsync(),
    api.getLocalEffectStylesAsync(),
    api.variables.getLocalVariableCollectionsAsync(),
    api.variables.getLocalVariablesAsync(),
  ]);
  let truncated = false;
  const bounded = (list, describe) => {
    if (list.length > MAX_STYLES) truncated = true;
    return list.slice(0, MAX_STYLES).map(describe);
  };
  const out = {
    paintStyles: bounded(paints, (s) => ({ id: s.id, name: clip(s.name, MAX_NAME_CHARS), paints: describePaints(api, s.paints) })),
    textStyles: bounded(texts, (s) => ({ id: s.id, name: clip(s.name, MAX_NAME_CHARS), fontName: s.fontName, fontSize: s.fontSize })),
    effectStyles: bounded(effects, (s) => ({ id: s.id, name: clip(s.name, MAX_NAME_CHARS), effects: s.effects.map((e) => e.type) })),
    variableCollections: bounded(collections, (c) => ({
      id: c.id, name: clip(c.name, MAX_NAME_CHARS),
      modes: c.modes.map((m) => ({ modeId: m.modeId, name: clip(m.name, MAX_NAME_CHARS) })),
      variableCount: c.variableIds.length,
    })),
    variables: bounded(variables, (v) => {
      const valuesByMode = {};
      for (const [mode, value] of Object.entries(v.valuesByMode)) valuesByMode[mode] = describeVariableValue(value);
      return { id: v.id, name: clip(v.name, MAX_NAME_CHARS), collectionId: v.variableCollectionId, resolvedType: v.resolvedType, valuesByMode };
    }),
  };
  if (truncated) out.truncated = true;
  while (jsonBytes(out) > NODE_BYTES_BUDGET && out.variables.length) {
    out.variables.length = Math.floor(out.variables.length / 2);
    out.truncated = true;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Changing the document.

function paintsOf(fills) {
  return fills.map((fill) => {
    const hex = fill.color.slice(1);
    const channel = (at) => parseInt(hex.slice(at, at + 2), 16) / 255;
    const alpha = hex.length === 8 ? channel(6) : 1;
    const opacity = (fill.opacity === undefined ? 1 : fill.opacity) * alpha;
    return { type: 'SOLID', color: { r: channel(0), g: channel(2), b: channel(4) }, opacity };
  });
}

/** @param {PluginAPI} api */
async function parentFor(api, parentId) {
  if (parentId === undefined) return api.currentPage;
  const parent = await nodeById(api, parentId);
  if (!isContainer(parent) || parent.type === 'DOCUMENT') {
    fail(`"${parentId}" is ${aType(parent)}, which cannot hold other layers; use a frame, group or page.`);
  }
  if (parent.type === 'INSTANCE' || insideInstance(parent)) fail(`"${parentId}" is inside a component instance, which cannot take new layers.`);
  if (parent.type === 'PAGE') await parent.loadAsync();
  return parent;
}

function insideInstance(node) {
  for (let at = node.parent; at; at = at.parent) if (at.type === 'INSTANCE') return true;
  return false;
}

function place(node, parent, args) {
  parent.appendChild(node);
  if (args.x !== undefined) node.x = args.x;
  if (args.y !== undefined) node.y = args.y;
  if (args.name !== undefined) node.name = args.name;
}

/** @param {PluginAPI} api */
async function createShape(api, args, make) {
  const parent = await parentFor(api, args.parentId);
  const node = make();
  try {
    node.resize(args.width, args.height);
    if (args.fills !== undefined) node.fills = paintsOf(args.fills);
    if (args.cornerRadius !== undefined) node.cornerRadius = args.cornerRadius;
    place(node, parent, args);
  } catch (error) {
    node.remove();
    throw error;
  }
  return { node: summarize(node) };
}

/** @param {PluginAPI} api */
async function loadFont(api, font) {
  try {
    await api.loadFontAsync(font);
  } catch {
    fail(`The font "${font.family} ${font.style}" is not available in this Figma; name an installed font or leave fontFamily and fontStyle out to use Inter Regular.`);
  }
}

/** @param {PluginAPI} api */
async function createText(api, args) {
  const parent = await parentFor(api, args.parentId);
  const font = { family: args.fontFamily || DEFAULT_FONT.family, style: args.fontStyle || DEFAULT_FONT.style };
  await loadFont(api, font);
  const node = api.createText();
  try {
    node.fontName = font;
    if (args.fontSize !== undefined) node.fontSize = args.fontSize;
    node.characters = args.characters;
    if (args.fills !== undefined) node.fills = paintsOf(args.fills);
    place(node, parent, args);
  } catch (error) {
    node.remove();
    throw error;
  }
  return { node: { ...summarize(node), characters: clip(node.characters, MAX_TEXT_CHARS) } };
}

/** Loads every font a text node uses; Figma refuses to change its characters before that. */
/** @param {PluginAPI} api */
async function loadFontsOf(api, node) {
  if (node.hasMissingFont) {
    fail(`Text "${node.id}" uses a font that is not installed on this computer; Figma cannot change it until the font is installed.`);
  }
  const fonts = node.characters.length ? node.getRangeAllFontNames(0, node.characters.length) : [node.fontName];
  for (const font of fonts) await loadFont(api, font);
}

/** @param {PluginAPI} api */
async function setText(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'set_text');
  if (node.type !== 'TEXT') fail(`"${node.id}" is ${aType(node)}, not a text; set_text changes TEXT nodes only.`);
  await loadFontsOf(api, node);
  node.characters = args.characters;
  return { node: { ...summarize(node), characters: clip(node.characters, MAX_TEXT_CHARS) } };
}

/** @param {PluginAPI} api */
async function setFills(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'set_fills');
  if (!('fills' in node)) fail(`"${node.id}" is ${aType(node)}, which has no fills.`);
  node.fills = paintsOf(args.fills);
  return { node: { ...summarize(node), fills: describePaints(api, node.fills) } };
}

/** @param {PluginAPI} api */
async function setLayout(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'set_layout');
  if (!['FRAME', 'COMPONENT', 'COMPONENT_SET'].includes(node.type)) {
    fail(`"${node.id}" is ${aType(node)}; auto layout applies to frames and components only.`);
  }
  if (args.counterAxisAlignItems === 'BASELINE' && args.layoutMode !== 'HORIZONTAL') {
    fail('counterAxisAlignItems BASELINE works only with layoutMode HORIZONTAL.');
  }
  node.layoutMode = args.layoutMode;
  for (const key of ['itemSpacing', 'paddingTop', 'paddingRight', 'paddingBottom', 'paddingLeft', 'primaryAxisAlignItems', 'counterAxisAlignItems']) {
    if (args[key] !== undefined) node[key] = args[key];
  }
  return { node: describeNode(api, node) };
}

/** @param {PluginAPI} api */
async function moveResize(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'move_resize');
  const resizing = args.width !== undefined || args.height !== undefined;
  if (args.x === undefined && args.y === undefined && !resizing) fail('move_resize needs at least one of x, y, width and height.');
  if (resizing && typeof node.resize !== 'function') fail(`"${node.id}" is ${aType(node)}, which cannot be resized.`);
  if (node.type === 'TEXT' && resizing) await loadFontsOf(api, node);
  if (resizing) node.resize(args.width === undefined ? node.width : args.width, args.height === undefined ? node.height : args.height);
  if (args.x !== undefined) node.x = args.x;
  if (args.y !== undefined) node.y = args.y;
  return { node: summarize(node) };
}

/** @param {PluginAPI} api */
async function renameNode(api, args) {
  const node = await nodeById(api, args.nodeId);
  if (node.type === 'DOCUMENT') fail('The file itself cannot be renamed from here; rename it in Figma.');
  node.name = args.name;
  return { node: summarize(node) };
}

/** @param {PluginAPI} api */
async function deleteNodes(api, args) {
  const nodes = [];
  for (const id of args.nodeIds) {
    const node = await nodeById(api, id);
    if (node.type === 'DOCUMENT' || node.type === 'PAGE') fail(`"${id}" is a ${node.type === 'PAGE' ? 'page' : 'document'}; delete_nodes deletes layers, not pages.`);
    if (insideInstance(node)) fail(`"${id}" is part of a component instance and cannot be deleted on its own.`);
    nodes.push(node);
  }
  const deleted = [];
  for (const node of nodes) {
    if (node.removed) continue; // already gone with an ancestor deleted before it
    deleted.push(node.id);
    node.remove();
  }
  return { deleted };
}

/** @param {PluginAPI} api */
async function duplicateNode(api, args) {
  const node = await sceneNodeById(api, args.nodeId, 'duplicate_node');
  if (insideInstance(node)) fail(`"${node.id}" is part of a component instance; duplicate the instance instead.`);
  const parent = node.parent;
  const copy = node.clone();
  parent.insertChild(parent.children.indexOf(node) + 1, copy);
  if (args.x !== undefined) copy.x = args.x;
  if (args.y !== undefined) copy.y = args.y;
  return { node: summarize(copy) };
}

/** @param {PluginAPI} api */
async function groupNodes(api, args) {
  const nodes = [];
  for (const id of args.nodeIds) nodes.push(await sceneNodeById(api, id, 'group_nodes'));
  const parent = nodes[0].parent;
  if (nodes.some((n) => n.parent !== parent)) fail('group_nodes needs nodes that share one parent; group each parent\'s nodes separately.');
  if (parent.type === 'INSTANCE' || insideInstance(nodes[0])) fail('Layers inside a component instance cannot be grouped.');
  const index = Math.min(...nodes.map((n) => parent.children.indexOf(n)));
  const group = api.group(nodes, parent, index);
  if (args.name !== undefined) group.name = args.name;
  return { node: summarize(group) };
}

/** @type {Record<string, (api: any, args: any) => Promise<any>>} */
const HANDLERS = {
  get_document_info: getDocumentInfo,
  get_selection: getSelection,
  get_node: getNode,
  find_nodes: findNodes,
  export_png: exportPng,
  get_styles_and_variables: getStylesAndVariables,
  create_frame: (api, args) => createShape(api, args, () => api.createFrame()),
  create_rectangle: (api, args) => createShape(api, args, () => api.createRectangle()),
  create_text: createText,
  set_text: setText,
  set_fills: setFills,
  set_layout: setLayout,
  move_resize: moveResize,
  rename_node: renameNode,
  delete_nodes: deleteNodes,
  duplicate_node: duplicateNode,
  group_nodes: groupNodes,
};

/** Turns anything thrown into one sentence. Figma's own messages are kept, shortened, after a plain lead. */
function sentenceOf(error) {
  if (error instanceof CallError) return error.message;
  const raw = error && typeof error.message === 'string' ? error.message : String(error);
  const firstLine = clip(raw.split('\n')[0].trim(), 300).replace(/[.\s]+$/, '');
  return firstLine ? `Figma could not do that: ${firstLine}.` : 'Figma could not do that, and gave no reason.';
}

/**
 * Runs one call and gives the wire answer for it; never throws.
 * @param {PluginAPI} api
 * @param {{ id: string, tool: string, args?: any }} call
 */
async function answerCall(api, call) {
  const answer = (fields) => ({ type: 'result', id: call.id, ...fields });
  try {
    const handler = Object.prototype.hasOwnProperty.call(HANDLERS, call.tool) ? HANDLERS[call.tool] : null;
    if (!handler) fail(`This Tessaron plugin has no tool "${call.tool}"; run Tessaron's setup again to update the plugin, then reopen it in Figma.`);
    const result = await handler(api, checkArguments(call.tool, call.args));
    const limit = call.tool === 'export_png' ? MAX_EXPORT_BASE64_BYTES + 1000 : MAX_ANSWER_BYTES;
    if (jsonBytes(result) > limit) fail('The answer is too large to send; ask for less (a smaller depth, limit or scale).');
    return answer({ ok: true, result });
  } catch (error) {
    return answer({ ok: false, error: sentenceOf(error) });
  }
}

/**
 * The call queue: one call at a time, in the order received. A call cancelled before it starts is dropped.
 * @param {PluginAPI} api
 * @param {(message: any) => void} post
 */
function createCallQueue(api, post) {
  const waiting = [];
  let running = false;
  const pump = async () => {
    if (running) return;
    running = true;
    while (waiting.length) {
      const call = waiting.shift();
      const answer = await answerCall(api, call);
      try {
        post(answer);
      } catch (error) {
        post({ type: 'result', id: call.id, ok: false, error: 'The answer could not be passed on from Figma; ask for less at once.' });
      }
    }
    running = false;
  };
  return {
    push(call) {
      waiting.push(call);
      pump();
    },
    cancel(id) {
      const at = waiting.findIndex((call) => call.id === id);
      if (at >= 0) waiting.splice(at, 1);
    },
  };
}

/**
 * Starts the plugin: shows the panel, passes calls to the handlers, and reports the file's name and the
 * user's activity to the panel. Gives a function that stops the timers (the plugin closing does the same).
 * @param {PluginAPI} api
 * @param {string} html
 */
function startPlugin(api, html) {
  api.showUI(html, { width: PANEL_SIZE.width, height: PANEL_SIZE.height, themeColors: true, title: 'Tessaron' });
  const post = (message) => api.ui.postMessage(message);
  const queue = createCallQueue(api, post);

  let fileName = api.root.name;
  const sendFile = () => post({ type: 'file', fileName });
  const lastActivity = { selection: 0, page: 0 };
  const activity = (kind) => () => {
    const now = Date.now();
    if (now - lastActivity[kind] < ACTIVITY_MIN_GAP_MS) return;
    lastActivity[kind] = now;
    post({ type: 'activity', kind });
  };
  const onSelection = activity('selection');
  const onPage = activity('page');
  api.on('selectionchange', onSelection);
  api.on('currentpagechange', onPage);

  // Figma sends no event when the file is renamed unless every page is loaded; a cheap look now and then
  // is enough.
  const poll = setInterval(() => {
    if (api.root.name !== fileName) {
      fileName = api.root.name;
      sendFile();
    }
  }, FILE_NAME_POLL_MS);

  api.ui.onmessage = (message) => {
    if (!message || typeof message !== 'object') return;
    if (message.type === 'ready') sendFile();
    else if (message.type === 'call' && typeof message.id === 'string') queue.push(message);
    else if (message.type === 'cancel') queue.cancel(message.id);
  };

  const stop = () => {
    clearInterval(poll);
    api.off('selectionchange', onSelection);
    api.off('currentpagechange', onPage);
  };
  api.on('close', stop);
  return stop;
}

if (typeof figma !== 'undefined' && typeof __html__ === 'string') startPlugin(figma, __html__);
