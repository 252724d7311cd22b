'use strict';
// The plugin's document side (code.js) against the stand-in Figma.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { createFakeFigma } = require('./fake_figma');
const { decodePng } = require('./png');
const { loadCode } = require('./load_plugin');

const { ARGUMENTS, HANDLERS, answerCall, createCallQueue, startPlugin } = loadCode();
const tools = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'src', 'engine', 'mcp', 'tools.json'), 'utf8'));

const RED = { type: 'SOLID', color: { r: 1, g: 0, b: 0 } };
const INTER = { family: 'Inter', style: 'Regular' };
const INTER_BOLD = { family: 'Inter', style: 'Bold' };
const ROBOTO = { family: 'Roboto', style: 'Regular' };

let callCount = 0;
async function call(figma, tool, args) {
  return answerCall(figma, { id: `c${++callCount}`, tool, args });
}

async function ok(figma, tool, args) {
  const answer = await call(figma, tool, args);
  assert.equal(answer.ok, true, `${tool} failed: ${answer.error}`);
  return answer.result;
}

function assertSentence(answer, pattern) {
  assert.equal(answer.ok, false, 'expected an error answer');
  assert.match(answer.error, /^\S[^\n]*[.]$/, `not one plain sentence: ${answer.error}`);
  assert.doesNotMatch(answer.error.slice(0, -1), /[.!?]\s+[A-Z]/, `more than one sentence: ${answer.error}`);
  if (pattern) assert.match(answer.error, pattern);
}

/** A small document: a frame holding a rectangle and a text, and a second page with a frame. */
function sampleDocument() {
  const figma = createFakeFigma({ fileName: 'Poster', pages: ['Cover', 'Details'] });
  const t = figma.testing;
  const cover = t.page(0);
  const frame = t.frame(cover, { name: 'Card', width: 320, height: 200, x: 10, y: 20 });
  const rect = t.rectangle(frame, { name: 'Badge', width: 40, height: 30, fills: [RED] });
  const text = t.text(frame, 'Hello world', [{ end: 5, font: INTER_BOLD }, { end: 11, font: INTER }], { name: 'Title' });
  const other = t.frame(t.page(1), { name: 'Other card', width: 50, height: 50 });
  return { figma, cover, frame, rect, text, other };
}

test('every tool that needs Figma has a handler with exactly the tool list\'s arguments and bounds', () => {
  const figmaTools = tools.filter((tool) => tool.needsFigma);
  assert.deepEqual(Object.keys(HANDLERS).sort(), figmaTools.map((tool) => tool.name).sort());
  assert.deepEqual(Object.keys(ARGUMENTS).sort(), figmaTools.map((tool) => tool.name).sort());
  const bounds = ['minLength', 'maxLength', 'minimum', 'maximum', 'exclusiveMinimum', 'minItems', 'maxItems', 'default'];
  for (const tool of figmaTools) {
    const schema = tool.inputSchema;
    const specs = ARGUMENTS[tool.name];
    assert.deepEqual(Object.keys(specs).sort(), Object.keys(schema.properties).sort(), tool.name);
    assert.deepEqual(Object.keys(specs).filter((k) => specs[k].required).sort(), (schema.required || []).slice().sort(), `${tool.name} required`);
    for (const [name, property] of Object.entries(schema.properties)) {
      const spec = specs[name];
      const where = `${tool.name}.${name}`;
      if (property.type === 'array' && property.items.type === 'object') assert.equal(spec.type, 'fills', where);
      else if (property.type === 'array') {
        assert.equal(spec.type, 'ids', where);
        assert.equal(property.items.maxLength, 100, where);
      } else if (property.enum) assert.deepEqual(spec.values, property.enum, where);
      else assert.equal(spec.type, property.type, where);
      for (const bound of bounds) assert.equal(spec[bound], property[bound], `${where} ${bound}`);
    }
  }
});

// One row per tool: a good call (and what it must have done), a call naming an unknown node where the tool
// takes one, and calls with bad arguments.
const TABLE = [
  {
    tool: 'get_document_info',
    good: () => ({}),
    check: (r, d) => {
      assert.equal(r.fileName, 'Poster');
      assert.deepEqual(r.currentPage, { id: d.cover.id, name: 'Cover' });
      assert.deepEqual(r.pages.map((p) => [p.name, p.topLevelNodes]), [['Cover', 1], ['Details', 1]]);
    },
    bad: [{ args: { extra: 1 }, error: /takes no arguments/ }, { args: [1], error: /must be an object/ }],
  },
  {
    tool: 'get_selection',
    good: (d) => { d.figma.testing.select([d.rect, d.text]); return {}; },
    check: (r, d) => {
      assert.equal(r.count, 2);
      assert.deepEqual(r.nodes.map((n) => n.id), [d.rect.id, d.text.id]);
      assert.equal(r.nodes[0].parentId, d.frame.id);
    },
    bad: [{ args: { nodeId: '1:1' }, error: /takes no arguments/ }],
  },
  {
    tool: 'get_node',
    good: (d) => ({ nodeId: d.frame.id, depth: 1 }),
    check: (r, d) => {
      assert.equal(r.node.name, 'Card');
      assert.equal(r.node.childCount, 2);
      assert.deepEqual(r.node.children.map((c) => c.name), ['Badge', 'Title']);
      assert.deepEqual(r.node.children[0].fills, [{ type: 'SOLID', color: '#FF0000' }]);
      assert.equal(r.node.children[1].characters, 'Hello world');
      assert.equal(r.node.children[1].fontName, 'mixed');
      assert.equal(r.node.children[0].children, undefined);
    },
    takesId: 'nodeId',
    bad: [
      { args: {}, error: /get_node needs "nodeId"/ },
      { args: { nodeId: '' }, error: /"nodeId" must not be empty/ },
      { args: { nodeId: '1:2', depth: 6 }, error: /"depth" must be at least 0 and at most 5/ },
      { args: { nodeId: '1:2', depth: 1.5 }, error: /whole number/ },
      { args: { nodeId: 12 }, error: /"nodeId" must be text/ },
    ],
  },
  {
    tool: 'find_nodes',
    good: () => ({ query: 'CARD' }),
    check: (r, d) => {
      assert.deepEqual(r.nodes.map((n) => n.id), [d.frame.id]);
      assert.equal(r.nextCursor, undefined);
    },
    takesId: 'pageId',
    bad: [
      { args: { limit: 0 }, error: /"limit" must be at least 1 and at most 200/ },
      { args: { cursor: 'nonsense' }, error: /not one find_nodes gave/ },
      { args: { query: 'x'.repeat(501) }, error: /at most 500 characters/ },
      { args: { pageId: 'FRAME_ID' }, error: /not a page/ },
    ],
  },
  {
    tool: 'export_png',
    good: (d) => ({ nodeId: d.rect.id, scale: 2 }),
    check: (r, d) => {
      assert.equal(r.mimeType, 'image/png');
      assert.equal(r.nodeId, d.rect.id);
      const png = decodePng(Buffer.from(r.base64, 'base64'));
      assert.deepEqual([png.width, png.height, r.width, r.height], [80, 60, 80, 60]);
      assert.deepEqual(png.firstPixel, [255, 0, 0, 255]);
    },
    takesId: 'nodeId',
    bad: [
      { args: { nodeId: '1:2', scale: 0.05 }, error: /"scale" must be at least 0.1 and at most 4/ },
      { args: { nodeId: '1:2', scale: '2' }, error: /"scale" must be a number/ },
      { args: { nodeId: 'PAGE_ID' }, error: /is a page/ },
    ],
  },
  {
    tool: 'get_styles_and_variables',
    good: (d) => {
      const t = d.figma.testing;
      t.styles.paint.push({ id: 'S:1', name: 'Brand/Red', paints: [RED] });
      t.styles.text.push({ id: 'S:2', name: 'Heading', fontName: INTER_BOLD, fontSize: 32 });
      t.styles.effect.push({ id: 'S:3', name: 'Shadow', effects: [{ type: 'DROP_SHADOW' }] });
      t.variables.collections.push({ id: 'VC:1', name: 'Colours', modes: [{ modeId: 'm1', name: 'Light' }], variableIds: ['V:1', 'V:2'] });
      t.variables.variables.push(
        { id: 'V:1', name: 'red', variableCollectionId: 'VC:1', resolvedType: 'COLOR', valuesByMode: { m1: { r: 1, g: 0, b: 0, a: 1 } } },
        { id: 'V:2', name: 'accent', variableCollectionId: 'VC:1', resolvedType: 'COLOR', valuesByMode: { m1: { type: 'VARIABLE_ALIAS', id: 'V:1' } } },
      );
      return {};
    },
    check: (r) => {
      assert.deepEqual(r.paintStyles, [{ id: 'S:1', name: 'Brand/Red', paints: [{ type: 'SOLID', color: '#FF0000' }] }]);
      assert.equal(r.textStyles[0].fontSize, 32);
      assert.deepEqual(r.effectStyles[0].effects, ['DROP_SHADOW']);
      assert.equal(r.variableCollections[0].variableCount, 2);
      assert.deepEqual(r.variables.map((v) => v.valuesByMode.m1), ['#FF0000', { alias: 'V:1' }]);
    },
    bad: [{ args: { depth: 1 }, error: /takes no arguments/ }],
  },
  {
    tool: 'create_frame',
    good: (d) => ({ parentId: d.frame.id, name: 'Panel', x: 5, y: 6, width: 100, height: 50, fills: [{ color: '#00FF0080' }] }),
    check: (r, d) => {
      const made = d.frame.children.at(-1);
      assert.equal(r.node.id, made.id);
      assert.deepEqual([made.type, made.name, made.x, made.y, made.width, made.height], ['FRAME', 'Panel', 5, 6, 100, 50]);
      assert.ok(Math.abs(made.fills[0].opacity - 128 / 255) < 1e-9);
    },
    takesId: 'parentId',
    bad: [
      { args: { width: 10 }, error: /create_frame needs "height"/ },
      { args: { width: 0, height: 10 }, error: /"width" must be more than 0 and at most 100000/ },
      { args: { width: 10, height: 10, fills: [{ color: 'red' }] }, error: /#RRGGBB/ },
      { args: { width: 10, height: 10, fills: [{ color: '#FF0000', blend: 1 }] }, error: /takes only "color" and "opacity"/ },
      { args: { width: 10, height: 10, parentId: 'RECT_ID' }, error: /cannot hold other layers/ },
      { args: { width: 10, height: 10, parentId: 'INSTANCE_ID' }, error: /component instance/ },
    ],
  },
  {
    tool: 'create_rectangle',
    good: () => ({ width: 10, height: 20, cornerRadius: 4, fills: [] }),
    check: (r, d) => {
      const made = d.cover.children.at(-1);
      assert.deepEqual([made.id, made.type, made.cornerRadius, made.fills.length], [r.node.id, 'RECTANGLE', 4, 0]);
      assert.equal(made.parent, d.cover);
    },
    takesId: 'parentId',
    bad: [
      { args: { width: 10, height: 10, cornerRadius: -1 }, error: /"cornerRadius" must be at least 0/ },
      { args: { width: 10, height: 10, fills: new Array(11).fill({ color: '#000000' }) }, error: /at most 10 fills/ },
    ],
  },
  {
    tool: 'create_text',
    good: (d) => ({ parentId: d.frame.id, characters: 'Bonjour', fontFamily: 'Roboto', fontSize: 24, x: 1, y: 2 }),
    check: (r, d) => {
      const made = d.frame.children.at(-1);
      assert.deepEqual([made.id, made.characters, made.fontSize, made.fontName], [r.node.id, 'Bonjour', 24, ROBOTO]);
      assert.equal(r.node.characters, 'Bonjour');
    },
    takesId: 'parentId',
    bad: [
      { args: {}, error: /create_text needs "characters"/ },
      { args: { characters: 'x', fontSize: 0 }, error: /"fontSize" must be at least 1 and at most 1000/ },
      { args: { characters: 'x', fontFamily: 'Comic Mono' }, error: /font "Comic Mono Regular" is not available/ },
      { args: { characters: 'x', colour: '#000000' }, error: /create_text has no argument "colour"/ },
    ],
  },
  {
    tool: 'set_text',
    good: (d) => ({ nodeId: d.text.id, characters: 'Goodbye' }),
    check: (r, d) => assert.deepEqual([d.text.characters, r.node.characters], ['Goodbye', 'Goodbye']),
    takesId: 'nodeId',
    bad: [
      { args: { nodeId: 'RECT_ID', characters: 'x' }, error: /is a RECTANGLE, not a text/ },
      { args: { nodeId: 'TEXT_ID' }, error: /set_text needs "characters"/ },
      { args: { nodeId: 'TEXT_ID', characters: 'x'.repeat(100001) }, error: /at most 100000 characters/ },
    ],
  },
  {
    tool: 'set_fills',
    good: (d) => ({ nodeId: d.rect.id, fills: [{ color: '#0000FF', opacity: 0.5 }, { color: '#FFFFFF' }] }),
    check: (r, d) => {
      assert.deepEqual(d.rect.fills.map((f) => [f.color.b, f.opacity]), [[1, 0.5], [1, 1]]);
      assert.deepEqual(r.node.fills, [{ type: 'SOLID', color: '#0000FF', opacity: 0.5 }, { type: 'SOLID', color: '#FFFFFF' }]);
    },
    takesId: 'nodeId',
    bad: [
      { args: { nodeId: 'RECT_ID', fills: [{ color: '#FF0000', opacity: 2 }] }, error: /opacity of fill 1 must be a number from 0 to 1/ },
      { args: { nodeId: 'RECT_ID', fills: '#FF0000' }, error: /must be a list of fills/ },
    ],
  },
  {
    tool: 'set_layout',
    good: (d) => ({ nodeId: d.frame.id, layoutMode: 'HORIZONTAL', itemSpacing: 8, paddingLeft: 12, counterAxisAlignItems: 'BASELINE' }),
    check: (r, d) => {
      assert.deepEqual([d.frame.layoutMode, d.frame.itemSpacing, d.frame.paddingLeft, d.frame.counterAxisAlignItems], ['HORIZONTAL', 8, 12, 'BASELINE']);
      assert.equal(r.node.layout.layoutMode, 'HORIZONTAL');
    },
    takesId: 'nodeId',
    bad: [
      { args: { nodeId: 'FRAME_ID', layoutMode: 'GRID' }, error: /"layoutMode" must be one of NONE, HORIZONTAL, VERTICAL/ },
      { args: { nodeId: 'FRAME_ID', layoutMode: 'VERTICAL', counterAxisAlignItems: 'BASELINE' }, error: /BASELINE works only with layoutMode HORIZONTAL/ },
      { args: { nodeId: 'RECT_ID', layoutMode: 'VERTICAL' }, error: /auto layout applies to frames/ },
      { args: { nodeId: 'FRAME_ID', layoutMode: 'VERTICAL', paddingTop: -4 }, error: /"paddingTop" must be at least 0/ },
    ],
  },
  {
    tool: 'move_resize',
    good: (d) => ({ nodeId: d.text.id, x: 7, width: 90 }),
    check: (r, d) => assert.deepEqual([d.text.x, d.text.y, d.text.width, r.node.x], [7, 0, 90, 7]),
    takesId: 'nodeId',
    bad: [
      { args: { nodeId: 'RECT_ID' }, error: /needs at least one of x, y, width and height/ },
      { args: { nodeId: 'RECT_ID', height: 100001 }, error: /"height" must be more than 0 and at most 100000/ },
      { args: { nodeId: 'PAGE_ID', x: 1 }, error: /is a page/ },
    ],
  },
  {
    tool: 'rename_node',
    good: (d) => ({ nodeId: d.cover.id, name: 'Front' }),
    check: (r, d) => assert.deepEqual([d.cover.name, r.node.name], ['Front', 'Front']),
    takesId: 'nodeId',
    bad: [{ args: { nodeId: 'RECT_ID', name: 'n'.repeat(501) }, error: /at most 500 characters/ }],
  },
  {
    tool: 'delete_nodes',
    good: (d) => ({ nodeIds: [d.frame.id, d.rect.id] }),
    check: (r, d) => {
      assert.deepEqual(r.deleted, [d.frame.id]);
      assert.equal(d.cover.children.length, 0);
      assert.ok(d.rect.removed);
    },
    takesId: 'nodeIds',
    bad: [
      { args: { nodeIds: [] }, error: /at least 1 node/ },
      { args: { nodeIds: new Array(101).fill('1:2') }, error: /at most 100 nodes/ },
      { args: { nodeIds: ['PAGE_ID'] }, error: /not pages/ },
      { args: { nodeIds: ['RECT_ID', 'nope'] }, error: /No node has the id "nope"/, unchanged: (d) => assert.equal(d.rect.removed, false) },
    ],
  },
  {
    tool: 'duplicate_node',
    good: (d) => ({ nodeId: d.rect.id, x: 200 }),
    check: (r, d) => {
      const [badge, copy] = d.frame.children;
      assert.equal(badge, d.rect);
      assert.deepEqual([copy.id, copy.name, copy.x, copy.width, copy.parent], [r.node.id, 'Badge', 200, 40, d.frame]);
      assert.notEqual(copy.id, d.rect.id);
    },
    takesId: 'nodeId',
    bad: [{ args: { nodeId: 'RECT_ID', x: 'left' }, error: /"x" must be a number/ }],
  },
  {
    tool: 'group_nodes',
    good: (d) => ({ nodeIds: [d.rect.id, d.text.id], name: 'Content' }),
    check: (r, d) => {
      const [group] = d.frame.children;
      assert.deepEqual([group.id, group.type, group.name], [r.node.id, 'GROUP', 'Content']);
      assert.deepEqual(group.children, [d.rect, d.text]);
      assert.equal(d.rect.parent, group);
    },
    takesId: 'nodeIds',
    bad: [
      { args: { nodeIds: ['RECT_ID', 'FRAME_ID'] }, error: /share one parent/ },
      { args: { nodeIds: ['RECT_ID'], label: 'x' }, error: /has no argument "label"/ },
    ],
  },
];

function withIds(args, d) {
  const ids = { FRAME_ID: d.frame.id, RECT_ID: d.rect.id, TEXT_ID: d.text.id, PAGE_ID: d.cover.id, INSTANCE_ID: d.instance.id };
  const swap = (v) => (typeof v === 'string' && ids[v] ? ids[v] : v);
  return Array.isArray(args) ? args : Object.fromEntries(Object.entries(args).map(([k, v]) => [k, Array.isArray(v) ? v.map(swap) : swap(v)]));
}

for (const row of TABLE) {
  test(`${row.tool}: a good call, an unknown id, bad arguments`, async (t) => {
    await t.test('good call', async () => {
      const d = sampleDocument();
      d.figma.testing.unloadFonts();
      row.check(await ok(d.figma, row.tool, row.good(d)), d);
    });
    if (row.takesId) {
      await t.test('unknown id', async () => {
        const d = sampleDocument();
        const args = { ...row.good(d), [row.takesId]: row.takesId === 'nodeIds' ? ['99:99'] : '99:99' };
        if (row.tool === 'find_nodes') delete args.cursor;
        assertSentence(await call(d.figma, row.tool, args), /No node has the id "99:99" in this file/);
      });
    }
    for (const bad of row.bad) {
      await t.test(`bad arguments ${JSON.stringify(bad.args).slice(0, 60)}`, async () => {
        const d = sampleDocument();
        d.instance = d.figma.testing.instance(d.cover);
        const before = JSON.stringify((await ok(d.figma, 'get_node', { nodeId: d.cover.id, depth: 3 })).node);
        assertSentence(await call(d.figma, row.tool, withIds(bad.args, d)), bad.error);
        if (bad.unchanged) bad.unchanged(d);
        assert.equal(JSON.stringify((await ok(d.figma, 'get_node', { nodeId: d.cover.id, depth: 3 })).node), before, 'a refused call changed the document');
      });
    }
  });
}

test('an unknown tool and a handler that meets an unexpected Figma error both answer with a sentence', async () => {
  const { figma, rect } = sampleDocument();
  assertSentence(await call(figma, 'run_script', {}), /no tool "run_script"/);
  rect.resize = () => { throw new Error('in resize: something broke\n    at internal'); };
  const answer = await call(figma, 'move_resize', { nodeId: rect.id, width: 5 });
  assertSentence(answer, /^Figma could not do that: in resize: something broke\.$/);
});

test('fonts: set_text loads every font the text uses before changing it, as Figma demands', async (t) => {
  await t.test('the stand-in refuses a change before the fonts are loaded', () => {
    const { text } = sampleDocument();
    assert.throws(() => { text.characters = 'x'; }, /unloaded font "Inter Bold"/);
  });
  await t.test('the handler loads both fonts of a two-font text first', async () => {
    const { figma, frame } = sampleDocument();
    const mixed = figma.testing.text(frame, 'AB', [{ end: 1, font: ROBOTO }, { end: 2, font: INTER_BOLD }]);
    figma.testing.unloadFonts();
    await ok(figma, 'set_text', { nodeId: mixed.id, characters: 'New words' });
    assert.equal(mixed.characters, 'New words');
    assert.deepEqual(figma.testing.loadedFonts().sort(), ['Inter Bold', 'Roboto Regular']);
  });
  await t.test('an empty text loads the font it will use', async () => {
    const { figma, frame } = sampleDocument();
    const empty = figma.testing.text(frame, '', [{ end: 0, font: ROBOTO }]);
    figma.testing.unloadFonts();
    await ok(figma, 'set_text', { nodeId: empty.id, characters: 'Filled' });
    assert.equal(empty.characters, 'Filled');
  });
  await t.test('a text in a font missing on this computer is refused with a sentence', async () => {
    const { figma, frame } = sampleDocument();
    const odd = figma.testing.text(frame, 'Old', [{ end: 3, font: { family: 'Gone Sans', style: 'Regular' } }]);
    assertSentence(await call(figma, 'set_text', { nodeId: odd.id, characters: 'New' }), /font that is not installed/);
    assert.equal(odd.characters, 'Old');
  });
  await t.test('resizing a text loads its fonts too', async () => {
    const { figma, text } = sampleDocument();
    figma.testing.unloadFonts();
    await ok(figma, 'move_resize', { nodeId: text.id, width: 300 });
    assert.equal(text.width, 300);
  });
});

test('pages that are not open are loaded before they are read or searched', async () => {
  const { figma, other } = sampleDocument();
  const details = figma.testing.page(1);
  assert.throws(() => details.children, /has not been explored/);
  const found = await ok(figma, 'find_nodes', { pageId: details.id, type: 'frame' });
  assert.deepEqual(found.nodes.map((n) => n.id), [other.id]);
  const read = await ok(figma, 'get_node', { nodeId: details.id, depth: 1 });
  assert.equal(read.node.children[0].name, 'Other card');
});

test('get_node keeps to its depth, its child count and its size on deep and wide documents', async (t) => {
  await t.test('a 30-level chain read at depth 5 has exactly 5 levels below the node', async () => {
    const figma = createFakeFigma();
    let at = figma.testing.page(0);
    const top = at = figma.testing.frame(at, { name: 'level 0' });
    for (let i = 1; i < 30; i++) at = figma.testing.frame(at, { name: `level ${i}` });
    let node = (await ok(figma, 'get_node', { nodeId: top.id, depth: 5 })).node;
    let levels = 0;
    while (node.children) { node = node.children[0]; levels++; }
    assert.equal(levels, 5);
    assert.equal(node.childCount, 1);
    const alone = (await ok(figma, 'get_node', { nodeId: top.id, depth: 0 })).node;
    assert.deepEqual([alone.children, alone.childCount], [undefined, 1]);
  });
  await t.test('a frame with 5,000 children lists a bounded number and says so', async () => {
    const figma = createFakeFigma();
    const wide = figma.testing.frame(figma.testing.page(0), { name: 'wide' });
    for (let i = 0; i < 5000; i++) figma.testing.rectangle(wide, { name: `r${i}` });
    const answer = await call(figma, 'get_node', { nodeId: wide.id, depth: 1 });
    assert.ok(answer.ok);
    assert.equal(answer.result.node.childCount, 5000);
    assert.ok(answer.result.node.childrenTruncated);
    assert.ok(answer.result.node.children.length <= 100);
    assert.equal(answer.result.truncated, true);
  });
  await t.test('a bushy tree with long names and long texts stays under 1 MB at depth 5', async () => {
    const figma = createFakeFigma();
    const longName = '名'.repeat(3000);
    const grow = (parent, level) => {
      for (let i = 0; i < 8; i++) {
        if (level === 4) figma.testing.text(parent, '字'.repeat(5000), undefined, { name: longName });
        else grow(figma.testing.frame(parent, { name: longName }), level + 1);
      }
    };
    const top = figma.testing.frame(figma.testing.page(0), { name: 'top' });
    grow(top, 0);
    const answer = await call(figma, 'get_node', { nodeId: top.id, depth: 5 });
    assert.ok(answer.ok, answer.error);
    assert.ok(Buffer.byteLength(JSON.stringify(answer)) < 1e6);
    assert.equal(answer.result.truncated, true);
  });
});

test('a 10,000-node page is searched page by page; every answer is under 1 MB and together they find each match once', async () => {
  const figma = createFakeFigma();
  const page = figma.testing.page(0);
  const longName = (i) => `Item ${i} ${'é'.repeat(900)}`;
  let made = 0;
  const expected = [];
  for (let s = 0; made < 10000; s++) {
    const section = figma.testing.frame(page, { name: longName(made++) });
    expected.push(section.id);
    for (let i = 0; i < 99 && made < 10000; i++) {
      const node = i % 3 ? figma.testing.rectangle(section, { name: longName(made++) }) : figma.testing.frame(section, { name: longName(made++) });
      expected.push(node.id);
    }
  }
  const seen = [];
  let cursor;
  let answers = 0;
  do {
    const answer = await call(figma, 'find_nodes', cursor ? { query: 'item', limit: 200, cursor } : { query: 'item', limit: 200 });
    assert.ok(answer.ok, answer.error);
    assert.ok(Buffer.byteLength(JSON.stringify(answer)) < 1e6, `answer ${answers} is ${Buffer.byteLength(JSON.stringify(answer))} bytes`);
    assert.ok(answer.result.nodes.length > 0);
    seen.push(...answer.result.nodes.map((n) => n.id));
    cursor = answer.result.nextCursor;
    answers++;
    assert.ok(answers < 200, 'the search does not end');
  } while (cursor);
  assert.equal(seen.length, 10000);
  assert.deepEqual(seen, expected, 'depth-first order, each node once');
  assert.ok(answers >= 50);

  const frames = await ok(figma, 'find_nodes', { type: 'FRAME', query: 'item 1', limit: 5 });
  assert.equal(frames.nodes.length, 5);
  assert.ok(frames.nodes.every((n) => n.type === 'FRAME' && n.name.startsWith('Item 1')));
  assert.ok(frames.nextCursor);
});

test('export_png refuses an image past 4096 pixels a side with a sentence that says what fits', async () => {
  const { figma, frame } = sampleDocument();
  const poster = figma.testing.frame(frame, { width: 3000, height: 1000 });
  const refused = await call(figma, 'export_png', { nodeId: poster.id, scale: 2 });
  assertSentence(refused, /The image would be 6000 x 2000 pixels, but at most 4096 pixels per side can be exported; use a scale of at most 1\.36\./);
  const fits = await ok(figma, 'export_png', { nodeId: poster.id, scale: 1.36 });
  assert.deepEqual([fits.width, fits.height], [4080, 1360]);
  assert.deepEqual(decodePng(Buffer.from(fits.base64, 'base64')).width, 4080);
  const huge = figma.testing.frame(frame, { width: 90000, height: 10 });
  assertSentence(await call(figma, 'export_png', { nodeId: huge.id, scale: 0.1 }), /export a smaller node inside it/);
});

test('calls are answered one at a time, in the order received; a call cancelled while waiting is dropped', async () => {
  const { figma, rect } = sampleDocument();
  const answers = [];
  let active = 0;
  let most = 0;
  const slowExport = rect.exportAsync.bind(rect);
  rect.exportAsync = async (settings) => {
    active++;
    most = Math.max(most, active);
    await new Promise((resolve) => setTimeout(resolve, 30));
    active--;
    return slowExport(settings);
  };
  const done = new Promise((resolve) => {
    const queue = createCallQueue(figma, (answer) => { answers.push(answer); if (answers.length === 3) resolve(); });
    queue.push({ id: 'a', tool: 'export_png', args: { nodeId: rect.id } });
    queue.push({ id: 'b', tool: 'export_png', args: { nodeId: rect.id } });
    queue.push({ id: 'c', tool: 'rename_node', args: { nodeId: rect.id, name: 'First' } });
    queue.push({ id: 'd', tool: 'rename_node', args: { nodeId: rect.id, name: 'Dropped' } });
    queue.cancel('d');
    queue.push({ id: 'e', tool: 'get_node', args: { nodeId: rect.id, depth: 0 } });
  });
  await done;
  assert.deepEqual(answers.map((a) => a.id), ['a', 'b', 'c']);
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.deepEqual(answers.map((a) => a.id), ['a', 'b', 'c', 'e']);
  assert.equal(answers[3].result.node.name, 'First');
  assert.equal(most, 1);
});

test('the plugin tells the panel the file name, renames and the user\'s activity, and stops on close', async (t) => {
  const figma = createFakeFigma({ fileName: 'Brochure', pages: ['A', 'B'] });
  t.mock.timers.enable({ apis: ['setInterval', 'Date'] });
  const stop = startPlugin(figma, '<html></html>');
  assert.deepEqual(figma.shownUI.options.title, 'Tessaron');
  figma.testing.fromPanel({ type: 'ready' });
  assert.deepEqual(figma.ui.sent.at(-1), { type: 'file', fileName: 'Brochure' });

  t.mock.timers.tick(5000);
  figma.testing.select([]);
  figma.testing.select([]); // a burst counts once
  await figma.setCurrentPageAsync(figma.testing.page(1));
  figma.root.name = 'Brochure v2';
  t.mock.timers.tick(2000);
  assert.deepEqual(figma.ui.sent.filter((m) => m.type !== 'connection'), [
    { type: 'file', fileName: 'Brochure' },
    { type: 'activity', kind: 'selection' },
    { type: 'activity', kind: 'page' },
    { type: 'file', fileName: 'Brochure v2' },
  ]);

  figma.testing.close();
  figma.root.name = 'Brochure v3';
  t.mock.timers.tick(10000);
  assert.equal(figma.ui.sent.at(-1).fileName, 'Brochure v2');
  stop();
});
