// The report page's script: draws the heat map, the tree along its rows and,
// on demand, the figure and text of one pair, from the data block that the
// program wrote into the page (see page_data.h for its format). It loads
// nothing, and puts every name into the page as text, never as markup.
(function () {
  'use strict';

  const KINDS = ['inversion', 'transposition', 'inverse transposition', 'tdrl'];
  const SHORT_KINDS = ['I', 'T', 'iT', 'tdrl'];
  const SVG = 'http://www.w3.org/2000/svg';

  const data = JSON.parse(document.getElementById('morvel-data').textContent);
  const scales = JSON.parse(document.getElementById('morvel-scales').textContent);
  // Per genome, from annotated files: its organism and lineage as written.
  const origins = document.getElementById('morvel-origins')
    ? JSON.parse(document.getElementById('morvel-origins').textContent) : { organisms: [], lineages: [] };
  const N = data.names.length;
  const M = data.orders.length;
  const $ = (id) => document.getElementById(id);

  // ---- decoding ---------------------------------------------------------

  function base64Bytes(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let k = 0; k < binary.length; ++k) bytes[k] = binary.charCodeAt(k);
    return bytes;
  }

  // The bytes of a zlib stream, inflated by the browser itself.
  async function inflate(text) {
    const stream = new Blob([base64Bytes(text)]).stream()
      .pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  let lengths = null;  // Int32Array, order a to order b at a * M + b
  let stepBytes = null;
  let proven = null;  // Uint8Array, order a to order b at a * M + b: 1 when proven shortest
  let bounds = null;  // Int32Array, as lengths: no scenario of the pair is shorter
  const UNKNOWN = -1;

  // The search level of the page's scenarios, by the number users type
  // (0 the default, 2 --improve, 3 --improve=3, ...; a level's number is
  // also the length up to which its scenarios are shortest), and the highest
  // this page's core can run.
  const LEVEL = data.level || 0;
  const HIGHEST_LEVEL = data.highest_level || 3;
  const levelOption = (level) => (level === 2 ? '--improve' : '--improve=' + level);
  const levelName = (level) => (level === 0 ? 'the default search (no --improve)' : levelOption(level));

  // The lengths of order pairs from their bytes: little-endian, all bits set
  // where no pair of the run has the two orders.
  function readLengths(bytes) {
    const w = data.length_width;
    const out = new Int32Array(M * M);
    const unknown = Math.pow(256, w) - 1;
    for (let k = 0; k < M * M; ++k) {
      let v = 0;
      for (let b = w - 1; b >= 0; --b) v = v * 256 + bytes[k * w + b];
      out[k] = v === unknown ? UNKNOWN : v;
    }
    return out;
  }

  // Length of the scenario from order a to order b, or UNKNOWN.
  function orderLength(a, b) {
    return a === b ? 0 : lengths[a * M + b];
  }

  function inRun(i) { return i >= data.run[0] && i < data.run[1]; }

  function pairLength(i, j) {
    if (i === j) return 0;
    if (!inRun(i)) return UNKNOWN;
    return orderLength(data.order_of[i], data.order_of[j]);
  }

  function readVarint(bytes, cursor) {
    let v = 0, scale = 1, b;
    do {
      b = bytes[cursor.at++];
      v += (b & 0x7f) * scale;
      scale *= 128;
    } while (b & 0x80);
    return v;
  }

  // One pair's steps, read at cursor.at (format: page_data.h).
  function readSteps(bytes, cursor) {
    const count = readVarint(bytes, cursor);
    const steps = [];
    for (let k = 0; k < count; ++k) {
      const head = bytes[cursor.at++];
      const step = { kind: head & 3, flag: head >> 2, lo: readVarint(bytes, cursor) };
      if (step.kind === 0 || step.kind === 3) {
        step.len = readVarint(bytes, cursor) + 1;
        if (step.kind === 3) {
          const size = Math.ceil(step.len / 8);
          step.mask = bytes.subarray(cursor.at, cursor.at + size);
          cursor.at += size;
        }
      } else {
        step.left = readVarint(bytes, cursor) + 1;
        step.right = readVarint(bytes, cursor) + 1;
      }
      steps.push(step);
    }
    return steps;
  }

  // The page's own copy of the tool's scenario code (WebAssembly), for the
  // pairs whose scenarios the page does not store; null without one.
  let core = null;

  async function loadCore() {
    if (!data.core) return null;
    const bytes = await inflate(data.core);
    // The C library underneath asks the system for nothing the scenarios
    // need; every such call gets "not supported".
    const notSupported = () => 52;
    const system = new Proxy({}, {
      get: (_, name) => (name === 'proc_exit'
        ? (status) => { throw new Error('the page core stopped with status ' + status); }
        : notSupported),
    });
    const { instance } = await WebAssembly.instantiate(bytes, { wasi_snapshot_preview1: system });
    instance.exports._initialize();
    return instance.exports;
  }

  // The scenario from order a to order b, computed by the core in the bytes
  // the page stores (format: page_data.h), at the page's level or at
  // `level`; null when that fails.
  function computedSteps(a, b, level = LEVEL) {
    const n = data.orders[a].length;
    try {
      // Each call may grow the module's memory, which detaches the old
      // buffer: the views are made after the calls.
      const at = core.input_buffer(n);
      const input = new Int32Array(core.memory.buffer, at, 2 * n);
      input.set(data.orders[a]);
      input.set(data.orders[b], n);
      const size = core.pair_steps(n, level);
      if (size < 0) return null;
      const bytes = new Uint8Array(core.memory.buffer, core.result_bytes(), size).slice();
      return readSteps(bytes, { at: 0 });
    } catch (error) {
      return null;
    }
  }

  function reachable(a) { return data.row_offset[a] >= 0 || core !== null; }

  // Offsets of the pairs of one stored row, found once per row.
  const rowIndex = new Map();
  function pairSteps(a, b) {
    if (data.row_offset[a] < 0) return core ? computedSteps(a, b) : null;
    let offsets = rowIndex.get(a);
    if (!offsets) {
      offsets = new Float64Array(M);
      const cursor = { at: data.row_offset[a] };
      for (let o = 0; o < M; ++o) {
        if (o === a) continue;
        offsets[o] = cursor.at;
        readSteps(stepBytes, cursor);
      }
      rowIndex.set(a, offsets);
    }
    return readSteps(stepBytes, { at: offsets[b] });
  }

  // ---- applying a step and writing its text -----------------------------

  const ascending = (x, y) => x - y;
  const genesOf = (part) => part.map(Math.abs).sort(ascending);
  const reversed = (part) => part.slice().reverse().map((v) => -v);

  // The order after `step`, the step's gene sets in the order the text form
  // writes them (README: Output), and what the figure marks as moved
  // (`marks`: gene -> MOVED, FIRST_COPY or SECOND_COPY). An inversion moves
  // its segment; a transposition the shorter of its two blocks (the other
  // only makes room), the left one where they are equal; an inverse
  // transposition the block it inverts; a TDRL puts every gene of its
  // segment into the first or the second copy, and the genes outside stay.
  function applyStep(order, step) {
    const lo = step.lo;
    const before = order.slice(0, lo);
    if (step.kind === 0) {
      const part = order.slice(lo, lo + step.len);
      return { next: before.concat(reversed(part), order.slice(lo + step.len)),
               sets: [genesOf(part)], marks: markAll(new Map(), part, MOVED) };
    }
    if (step.kind === 3) {
      const kept = [[], []];
      for (let k = 0; k < step.len; ++k) {
        const inFirst = (step.mask[k >> 3] >> (k & 7)) & 1;
        kept[inFirst ? 0 : 1].push(order[lo + k]);
      }
      const lead = step.flag ? 1 : 0;
      // The copies as the text names them: its first gene set the first copy.
      const marks = markAll(markAll(new Map(), kept[0], FIRST_COPY), kept[1], SECOND_COPY);
      return { next: before.concat(kept[lead], kept[1 - lead], order.slice(lo + step.len)),
               sets: [genesOf(kept[0]), genesOf(kept[1])], marks: marks };
    }
    const end = lo + step.left + step.right;
    const left = order.slice(lo, lo + step.left);
    const right = order.slice(lo + step.left, end);
    const after = order.slice(end);
    if (step.kind === 1) {
      const sets = [genesOf(left), genesOf(right)];
      // Disjoint ascending sets compare by their first genes.
      if (sets[1][0] < sets[0][0]) sets.reverse();
      return { next: before.concat(right, left, after), sets: sets,
               marks: markAll(new Map(), right.length < left.length ? right : left, MOVED) };
    }
    // An inverse transposition: the inverted block goes to the other side.
    if (step.flag === 0) {
      return { next: before.concat(right, reversed(left), after),
               sets: [genesOf(left), genesOf(right)], marks: markAll(new Map(), left, MOVED) };
    }
    return { next: before.concat(reversed(right), left, after),
             sets: [genesOf(right), genesOf(left)], marks: markAll(new Map(), right, MOVED) };
  }

  const MOVED = 'moved', FIRST_COPY = 'copy1', SECOND_COPY = 'copy2';
  function markAll(marks, part, mark) {
    for (const v of part) marks.set(Math.abs(v), mark);
    return marks;
  }

  function geneName(g) { return data.genes[g - 1]; }

  function orderText(order) {
    if (data.numbered) return order.map((v) => String(v).padStart(3, ' ')).join(' ');
    return order.map((v) => (v < 0 ? '-' : '') + geneName(Math.abs(v))).join(' ');
  }

  function setText(set) { return set.map((g) => geneName(g) + ' ').join(''); }

  function eventText(kind, sets) {
    if (kind === 0) return KINDS[0] + '(' + setText(sets[0]) + ')';
    return KINDS[kind] + '(' + setText(sets[0]) + ',' + setText(sets[1]) + ',)';
  }

  // The gene order before every step and after the last, with each step's
  // text; what the figure draws and the text block writes.
  function scenarioRows(start, steps) {
    const rows = [{ order: start }];
    let order = start;
    for (const step of steps) {
      const done = applyStep(order, step);
      order = done.next;
      rows.push({ order: order, kind: step.kind, text: eventText(step.kind, done.sets), marks: done.marks });
    }
    return rows;
  }

  // The default mode's block of the pair, less the empty line that ends it.
  function blockText(i, j, rows) {
    if (rows === null) return data.names[i] + ' = ' + data.names[j] + '\n';
    let text = data.names[i] + ' --> ' + data.names[j] + ':\n' + orderText(rows[0].order) + '\n';
    for (let r = 1; r < rows.length; ++r)
      text += '\t' + rows[r].text + '\n' + orderText(rows[r].order) + '\n';
    return text;
  }

  // ---- colours and names --------------------------------------------------

  function hexRgb(hex) {
    return [1, 3, 5].map((at) => parseInt(hex.substr(at, 2), 16));
  }
  const heatStops = scales.heat.map(hexRgb);
  const viridisStops = scales.viridis.map(hexRgb);

  function sample(stops, t) {
    t = Math.min(1, Math.max(0, t));
    const pos = t * (stops.length - 1);
    const k = Math.min(stops.length - 2, Math.floor(pos));
    const f = pos - k;
    return stops[k].map((c, n) => Math.round(c + f * (stops[k + 1][n] - c)));
  }
  const css = (rgb) => 'rgb(' + rgb.join(',') + ')';

  function luminance(rgb) {
    const lin = rgb.map((c) => {
      c /= 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  }

  // A name cut to `max` characters with an ellipsis, as on the axes.
  function shorten(name, max) {
    const chars = Array.from(name);
    return chars.length <= max ? name : chars.slice(0, max - 1).join('') + '\u2026';
  }

  function element(tag, attrs, text) {
    const e = document.createElementNS(SVG, tag);
    for (const key in attrs) e.setAttribute(key, attrs[key]);
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // ---- the heat map, its view and the tree --------------------------------
  //
  // The map is drawn through a view: `k` CSS pixels per cell and the row and
  // column (fractional) at its top-left corner; rows and columns share one
  // scale, so the map stays square. Cells are painted once, one pixel each,
  // into an off-screen canvas; every frame copies the part in view, scaled,
  // so zooming and panning never repaint the cells.

  const MIN_PICK = 6;      // smallest cell (CSS px) a click picks; smaller ones zoom in
  const PICK_ZOOM = 16;    // the cell size a zooming click goes to
  const MAX_CELL = 48;
  const NAME_ROOM = 12;    // a row must be this tall for its name
  const FONT = '11px "DejaVu Sans","Helvetica Neue",Arial,sans-serif';
  const MARK = '#d1495b';

  const tree = data.tree || null;
  const state = {
    rows: null, position: null, clade: null, shown: null, cursor: null, hover: null,
    folded: new Set(), marked: null,
  };
  const view = { k: 1, x: 0, y: 0, size: 0, fit: 1 };
  const geometry = { tree: tree ? 170 : 0, names: 160, top: 96 };
  const map = $('map');
  const cellsCanvas = document.createElement('canvas');
  const thumbnail = document.createElement('canvas');
  const heatCanvas = document.createElement('canvas');
  const overlay = document.createElement('canvas');
  const treeCanvas = document.createElement('canvas');
  const rowNames = document.createElement('canvas');
  const colNames = document.createElement('canvas');
  const corner = document.createElement('canvas');  // the scale bar and the overview

  function setRowOrder(kind) {
    state.rows = kind === 'tree' && tree ? data.display_order.slice()
      : Array.from({ length: N }, (_, k) => k);
    state.position = new Int32Array(N);
    state.rows.forEach((g, at) => { state.position[g] = at; });
  }

  // A canvas at `w` x `h` CSS pixels, placed at (left, top) in the map,
  // with its drawing scaled to the screen's pixels.
  function place(canvas, left, top, w, h) {
    const ratio = window.devicePixelRatio || 1;
    Object.assign(canvas.style, { left: left + 'px', top: top + 'px', width: w + 'px', height: h + 'px' });
    canvas.width = Math.max(1, Math.round(w * ratio));
    canvas.height = Math.max(1, Math.round(h * ratio));
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    return ctx;
  }

  // The map takes the width its column leaves, and no more height than the
  // window leaves below the page's head for it, the line under it and its
  // legend: the whole map, its legend and the pointer's line are in view as
  // the page opens.
  function layoutMap() {
    const side = $('map-side');
    const room = side.clientWidth - geometry.tree - geometry.names - 4;
    const top = map.getBoundingClientRect().top + window.scrollY;
    const below = $('hover').offsetHeight + document.querySelector('.map-box svg.legend').getBoundingClientRect().height + 16;
    const tall = window.innerHeight - top - geometry.top - below;
    const atFit = view.k <= view.fit + 1e-9;
    // A few genomes get cells of at most MAX_CELL pixels, not a wall of colour.
    view.size = Math.floor(Math.min(Math.max(200, Math.min(room, tall)), Math.max(120, N * MAX_CELL)));
    view.fit = view.size / N;
    if (atFit) view.k = view.fit;
    const g = geometry, s = view.size;
    map.style.width = (g.tree + g.names + s) + 'px';
    map.style.height = (g.top + s) + 'px';
    place(heatCanvas, g.tree + g.names, g.top, s, s);
    place(overlay, g.tree + g.names, g.top, s, s);
    place(treeCanvas, 0, g.top, g.tree, s);
    place(rowNames, g.tree, g.top, g.names, s);
    place(colNames, g.tree + g.names, 0, s, g.top);
    place(corner, 0, 0, g.tree + g.names, g.top);
    setView(view.k, view.x, view.y);
  }

  // Sets the view, kept inside the map.
  function setView(k, x, y) {
    view.k = Math.min(Math.max(k, view.fit), Math.max(view.fit, MAX_CELL));
    const span = view.size / view.k;
    view.x = Math.min(Math.max(0, x), N - span);
    view.y = Math.min(Math.max(0, y), N - span);
    if (Math.abs(view.k - view.fit) < 1e-9) view.x = view.y = 0;
    schedule();
  }

  // Zooms by `factor` keeping the cell under map point (px, py) in place.
  function zoomAround(factor, px, py) {
    const col = view.x + px / view.k, row = view.y + py / view.k;
    const k = Math.min(Math.max(view.k * factor, view.fit), Math.max(view.fit, MAX_CELL));
    setView(k, col - px / k, row - py / k);
  }

  // Brings row position r and column position c into view (not zooming).
  function reveal(r, c) {
    const span = view.size / view.k;
    let { x, y } = view;
    if (c < x) x = c; else if (c + 1 > x + span) x = c + 1 - span;
    if (r < y) y = r; else if (r + 1 > y + span) y = r + 1 - span;
    setView(view.k, x, y);
  }

  let frameAsked = false;
  function schedule() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(() => { frameAsked = false; drawView(); });
  }

  function drawView() {
    drawHeatView();
    drawNames();
    drawTree();
    drawOverlay();
    drawCorner();
    $('view-info').textContent = viewInfo();
  }

  function viewInfo() {
    const [r0, r1] = visibleRange('y'), [c0, c1] = visibleRange('x');
    const size = view.k >= 10 ? Math.round(view.k) : view.k.toFixed(1);
    return 'rows ' + (r0 + 1) + '\u2013' + r1 + ', columns ' + (c0 + 1) + '\u2013' + c1 + ' of ' + N +
      '; cells ' + size + ' px' + (view.k < MIN_PICK ? ' (a click zooms in)' : '');
  }

  // Positions [first, end) of the rows (axis 'y') or columns ('x') in view.
  function visibleRange(axis) {
    const start = axis === 'y' ? view.y : view.x;
    return [Math.floor(start + 1e-9), Math.min(N, Math.ceil(start + view.size / view.k - 1e-9))];
  }

  function paintCells() {
    cellsCanvas.width = cellsCanvas.height = N;
    const ctx = cellsCanvas.getContext('2d');
    const image = ctx.createImageData(N, N);
    // One 32-bit write a cell, in the byte order of the machine.
    const cells = new Uint32Array(image.data.buffer);
    const little = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    const pack = (c) => little ? (255 << 24 | c[2] << 16 | c[1] << 8 | c[0]) >>> 0
      : (c[0] << 24 | c[1] << 16 | c[2] << 8 | 255) >>> 0;
    const max = Math.max(1, data.max_length);
    const palette = new Uint32Array(data.max_length + 1);
    for (let v = 0; v <= data.max_length; ++v) palette[v] = pack(sample(heatStops, v / max));
    const diagonal = pack(hexRgb(scales.diagonal));
    const missing = pack(hexRgb(scales.missing));
    const columnOrder = new Int32Array(N);
    for (let x = 0; x < N; ++x) columnOrder[x] = data.order_of[state.rows[x]];
    for (let y = 0; y < N; ++y) {
      const i = state.rows[y];
      const base = data.order_of[i] * M;
      const known = inRun(i);
      for (let x = 0; x < N; ++x) {
        const v = known ? (columnOrder[x] * M === base ? 0 : lengths[base + columnOrder[x]]) : UNKNOWN;
        cells[y * N + x] = state.rows[x] === i ? diagonal : v === UNKNOWN ? missing : palette[v];
      }
    }
    ctx.putImageData(image, 0, 0);
    // The overview's picture, scaled down once here rather than every frame.
    const o = overviewBox(), ratio = window.devicePixelRatio || 1;
    thumbnail.width = thumbnail.height = Math.max(1, Math.round(o.size * ratio));
    const t = thumbnail.getContext('2d');
    // Averaged where cells are fewer than the overview's pixels, sharp where more.
    t.imageSmoothingEnabled = N > thumbnail.width;
    t.imageSmoothingQuality = 'high';
    t.drawImage(cellsCanvas, 0, 0, thumbnail.width, thumbnail.height);
  }

  function drawHeatView() {
    const ctx = heatCanvas.getContext('2d');
    const span = view.size / view.k;
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(0, 0, view.size, view.size);
    ctx.drawImage(cellsCanvas, view.x, view.y, span, span, 0, 0, view.size, view.size);
    // Thin gaps between cells once they are large enough to tell apart.
    if (view.k < 8) return;
    ctx.strokeStyle = 'rgba(255,255,255,0.55)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    const [c0, c1] = visibleRange('x'), [r0, r1] = visibleRange('y');
    for (let c = c0; c <= c1; ++c) {
      const x = Math.round((c - view.x) * view.k) + 0.5;
      ctx.moveTo(x, 0);
      ctx.lineTo(x, view.size);
    }
    for (let r = r0; r <= r1; ++r) {
      const y = Math.round((r - view.y) * view.k) + 0.5;
      ctx.moveTo(0, y);
      ctx.lineTo(view.size, y);
    }
    ctx.stroke();
  }

  // A name cut to `width` pixels of the context's font, with an ellipsis.
  function fitText(ctx, name, width) {
    if (ctx.measureText(name).width <= width) return name;
    const chars = Array.from(name);
    let lo = 0, hi = chars.length;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (ctx.measureText(chars.slice(0, mid).join('') + '\u2026').width <= width) lo = mid; else hi = mid - 1;
    }
    return chars.slice(0, lo).join('') + '\u2026';
  }

  const namesFit = () => view.k >= NAME_ROOM;

  // The names of the rows (left of the map) and columns (above it) in view,
  // one per cell while cells are tall enough for a line of text; the two
  // genomes of the chosen pair stand out.
  function drawNames() {
    const g = geometry;
    const rc = rowNames.getContext('2d'), cc = colNames.getContext('2d');
    rc.clearRect(0, 0, g.names, view.size);
    cc.clearRect(0, 0, view.size, g.top);
    for (const ctx of [rc, cc]) {
      ctx.font = FONT;
      ctx.fillStyle = '#555';
      ctx.textBaseline = 'middle';
    }
    drawMarkedRows(rc);
    if (!namesFit()) {
      rc.fillText('zoom in for names', 8, 14);
      return;
    }
    const shown = state.shown || [];
    const nameAt = (ctx, at, width, x, y, align) => {
      const i = state.rows[at];
      const bold = shown.includes(i);
      ctx.font = (bold ? 'bold ' : '') + FONT;
      ctx.fillStyle = bold ? MARK : state.marked && state.marked[i] ? MARKED : '#333';
      ctx.textAlign = align;
      ctx.fillText(fitText(ctx, data.names[i], width), x, y);
    };
    const [r0, r1] = visibleRange('y');
    for (let r = r0; r < r1; ++r) nameAt(rc, r, g.names - 8, g.names - 4, (r + 0.5 - view.y) * view.k, 'right');
    cc.save();
    cc.rotate(-Math.PI / 2);
    const [c0, c1] = visibleRange('x');
    for (let c = c0; c < c1; ++c) nameAt(cc, c, g.top - 8, -(g.top - 4), (c + 0.5 - view.x) * view.k, 'left');
    cc.restore();
  }

  // The rows of the genomes "mark genomes" matches: a bar at the names'
  // left edge, beside the tree's leaves, at least a pixel tall however small
  // the cells.
  const MARKED = '#e66101';
  function drawMarkedRows(ctx) {
    if (!state.marked) return;
    const [r0, r1] = visibleRange('y');
    ctx.fillStyle = MARKED;
    for (let r = r0; r < r1; ++r)
      if (state.marked[state.rows[r]]) ctx.fillRect(0, (r - view.y) * view.k, 5, Math.max(1, view.k));
    ctx.fillStyle = '#555';
  }

  // Tree layout: leaves at their rows, a node halfway between its first and
  // last member, depth by branch length from the base (without recursion: a
  // caterpillar tree of thousands of leaves is as deep).
  let treeNodes = null;
  function layoutTree() {
    if (!tree) return;
    const total = tree.children.length;
    const nodes = [];
    for (let v = 0; v < N + total; ++v) nodes.push({ x: 0, y: 0, parent: -1, first: 0, last: 0, deepest: 0 });
    const base = N + total - 1;
    const order = [base];
    for (let at = 0; at < order.length; ++at) {
      const v = order[at];
      if (v < N) continue;
      const kids = tree.children[v - N];
      for (let k = 0; k < kids.length; k += 2) {
        nodes[kids[k]].parent = v;
        nodes[kids[k]].x = nodes[v].x + kids[k + 1];
        order.push(kids[k]);
      }
    }
    for (let at = order.length - 1; at >= 0; --at) {
      const v = order[at], node = nodes[v];
      if (v < N) {
        node.first = node.last = state.position[v];
        node.y = state.position[v] + 0.5;
        node.deepest = node.x;
        continue;
      }
      const kids = tree.children[v - N];
      node.first = Infinity; node.last = -Infinity;
      let lo = Infinity, hi = -Infinity;
      for (let k = 0; k < kids.length; k += 2) {
        const kid = nodes[kids[k]];
        node.first = Math.min(node.first, kid.first);
        node.last = Math.max(node.last, kid.last);
        node.deepest = Math.max(node.deepest, kid.deepest);
        lo = Math.min(lo, kid.y); hi = Math.max(hi, kid.y);
      }
      node.y = (lo + hi) / 2;
    }
    treeNodes = nodes;
    treeNodes.base = base;
    treeNodes.order = order;
    treeNodes.depth = nodes[base].deepest || 1;
    markTree();
  }

  const treeShown = () => tree && $('row-order').value === 'tree';

  // Per node, whether it lies in the marked clade and whether a collapsed
  // clade hides it (its root stays): set whenever either changes, so that a
  // frame only reads them.
  let inMarked = null, hidden = null;
  function markTree() {
    if (!treeNodes) return;
    inMarked = new Uint8Array(treeNodes.length);
    hidden = new Uint8Array(treeNodes.length);
    for (const v of treeNodes.order) {
      const p = treeNodes[v].parent;
      inMarked[v] = v === state.clade || (p >= 0 && inMarked[p]) ? 1 : 0;
      hidden[v] = p >= 0 && (hidden[p] || state.folded.has(p)) ? 1 : 0;
    }
  }
  const hiddenByFold = (v) => hidden[v] === 1;

  const treeX = (v) => 4 + treeNodes[v].x * (geometry.tree - 10) / treeNodes.depth;
  const rowY = (y) => (y - view.y) * view.k;

  // The y of node v on screen: a collapsed clade sits at its rows' middle.
  function nodeY(v) {
    const node = treeNodes[v];
    return state.folded.has(v) ? rowY((node.first + node.last + 1) / 2) : rowY(node.y);
  }

  // The branches in two paths, the marked clade's and the others', each
  // stroked once: a stroke per branch cost a frame most of its time.
  function drawTree() {
    if (!tree) return;
    const ctx = treeCanvas.getContext('2d');
    ctx.clearRect(0, 0, geometry.tree, view.size);
    if (!treeShown()) return;
    const paths = [new Path2D(), new Path2D()];
    const folds = [];
    const [r0, r1] = visibleRange('y');
    for (const v of treeNodes.order) {
      const node = treeNodes[v];
      // A node draws within the rows of its clade: one out of view draws nothing.
      if (hiddenByFold(v) || node.last < r0 || node.first >= r1) continue;
      const path = paths[inMarked[v]];
      if (node.parent >= 0) {
        const y = nodeY(v);
        path.moveTo(treeX(node.parent), y);
        path.lineTo(v < N && view.k >= 3 ? geometry.tree : treeX(v), y);
      }
      if (v < N) continue;
      if (state.folded.has(v)) {
        folds.push(v);
        continue;
      }
      const [lo, hi] = joinSpan(v);
      path.moveTo(treeX(v), lo);
      path.lineTo(treeX(v), hi);
    }
    ctx.lineWidth = 1;
    ctx.strokeStyle = '#555';
    ctx.stroke(paths[0]);
    ctx.strokeStyle = MARK;
    ctx.stroke(paths[1]);
    for (const v of folds) drawFold(ctx, v, inMarked[v] === 1);
    drawChosenLeaves(ctx);
  }

  // The top and bottom (y on screen) of the vertical line that joins node
  // v's children.
  function joinSpan(v) {
    const kids = tree.children[v - N];
    let lo = Infinity, hi = -Infinity;
    for (let k = 0; k < kids.length; k += 2) { lo = Math.min(lo, nodeY(kids[k])); hi = Math.max(hi, nodeY(kids[k])); }
    return [lo, hi];
  }

  // A collapsed clade: a wedge from its node to its deepest leaf, over its rows.
  function drawFold(ctx, v, marked) {
    const node = treeNodes[v];
    const x0 = treeX(v), x1 = 4 + node.deepest * (geometry.tree - 10) / treeNodes.depth;
    ctx.fillStyle = marked ? 'rgba(209,73,91,0.35)' : 'rgba(85,85,85,0.3)';
    ctx.strokeStyle = marked ? MARK : '#555';
    ctx.beginPath();
    ctx.moveTo(x0, nodeY(v));
    ctx.lineTo(Math.max(x1, x0 + 8), rowY(node.first));
    ctx.lineTo(Math.max(x1, x0 + 8), rowY(node.last + 1));
    ctx.closePath();
    ctx.fill();
    ctx.stroke();
  }

  // The rows of the chosen pair's two genomes, marked at the tree's tips.
  function drawChosenLeaves(ctx) {
    if (!state.shown) return;
    ctx.fillStyle = MARK;
    for (const i of state.shown) {
      const y = rowY(state.position[i] + 0.5);
      if (y < -4 || y > view.size + 4) continue;
      ctx.beginPath();
      ctx.moveTo(geometry.tree, y);
      ctx.lineTo(geometry.tree - 9, y - 5);
      ctx.lineTo(geometry.tree - 9, y + 5);
      ctx.closePath();
      ctx.fill();
    }
  }

  // The node nearest a point of the tree: by the horizontal line into it,
  // the vertical line that joins its children, or a collapsed clade's
  // wedge; null when none is within TREE_REACH pixels. A click rarely lands
  // on a line one pixel wide.
  const TREE_REACH = 8;
  function branchAt(x, y) {
    if (!treeNodes || !treeShown()) return null;
    let best = null, bestDistance = TREE_REACH;
    for (const v of treeNodes.order) {
      const node = treeNodes[v];
      if (hiddenByFold(v)) continue;
      if (v >= N && !state.folded.has(v)) {
        const d = joinDistance(v, x, y);
        if (d < bestDistance) { best = v; bestDistance = d; }
      }
      if (node.parent < 0) continue;
      const x0 = treeX(node.parent);
      const x1 = state.folded.has(v) ? geometry.tree : v < N && view.k >= 3 ? geometry.tree : treeX(v);
      const dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0;
      const dy = state.folded.has(v) && x > treeX(v)
        ? Math.max(0, rowY(node.first) - y, y - rowY(node.last + 1)) : Math.abs(y - nodeY(v));
      const d = Math.max(dx, dy);
      if (d < bestDistance) { best = v; bestDistance = d; }
    }
    return best;
  }

  // Distance from (x, y) to the vertical line that joins node v's children.
  function joinDistance(v, x, y) {
    const [lo, hi] = joinSpan(v);
    return Math.max(Math.abs(x - treeX(v)), lo - y, y - hi, 0);
  }

  // The marks over the cells: the marked clade, the cell under the pointer,
  // the keyboard's cell and the chosen pair.
  function drawOverlay() {
    const ctx = overlay.getContext('2d');
    const k = view.k;
    ctx.clearRect(0, 0, view.size, view.size);
    const box = (r, c, h, w) => [(c - view.x) * k, (r - view.y) * k, w * k, h * k];
    if (state.clade !== null) {
      const node = treeNodes[state.clade];
      const n = node.last - node.first + 1;
      ctx.strokeStyle = MARK;
      ctx.lineWidth = 2;
      ctx.strokeRect(...box(node.first, node.first, n, n));
    }
    const mark = (pos, colour, dash) => {
      const s = Math.max(k, 9);
      const [x, y] = box(pos[0] + 0.5, pos[1] + 0.5, 0, 0);
      ctx.setLineDash(dash);
      ctx.strokeStyle = colour;
      ctx.lineWidth = 2;
      ctx.strokeRect(x - s / 2, y - s / 2, s, s);
      ctx.setLineDash([]);
    };
    if (state.hover && k >= MIN_PICK) mark(state.hover, 'rgba(0,0,0,0.5)', []);
    if (state.cursor) mark(state.cursor, '#1d5fbf', [3, 2]);
    if (state.shown) {
      const r = state.position[state.shown[0]], c = state.position[state.shown[1]];
      // Thin guides along the chosen row and column reach the names.
      ctx.fillStyle = 'rgba(209,73,91,0.18)';
      ctx.fillRect(0, (r - view.y) * k, (c - view.x) * k, k);
      ctx.fillRect((c - view.x) * k, 0, k, (r - view.y) * k);
      mark([r, c], '#111', []);
    }
  }

  // Above the tree: the scale bar; above the names: the overview, the whole
  // map with the part in view outlined.
  function drawCorner() {
    const g = geometry;
    const ctx = corner.getContext('2d');
    ctx.clearRect(0, 0, g.tree + g.names, g.top);
    const o = overviewBox();
    ctx.drawImage(thumbnail, o.x, o.y, o.size, o.size);
    ctx.strokeStyle = '#999';
    ctx.lineWidth = 1;
    ctx.strokeRect(o.x - 0.5, o.y - 0.5, o.size + 1, o.size + 1);
    const span = view.size / view.k;
    ctx.strokeStyle = MARK;
    ctx.lineWidth = 2;
    ctx.strokeRect(o.x + view.x / N * o.size, o.y + view.y / N * o.size,
                   Math.max(3, span / N * o.size), Math.max(3, span / N * o.size));
    if (treeShown()) drawScaleBar(ctx);
  }

  function overviewBox() {
    const g = geometry, size = Math.min(g.top - 16, g.names - 16);
    return { x: g.tree + g.names - size - 8, y: 8, size: size };
  }

  // A bar of a round length of branch, in rearrangements.
  function drawScaleBar(ctx) {
    const perUnit = (geometry.tree - 10) / treeNodes.depth;
    let unit = Math.pow(10, Math.floor(Math.log10(treeNodes.depth / 2)));
    for (const m of [5, 2]) if (unit * m * perUnit <= geometry.tree * 0.6) { unit *= m; break; }
    const w = unit * perUnit, y = geometry.top - 26;
    ctx.strokeStyle = '#333';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(4, y - 4); ctx.lineTo(4, y); ctx.lineTo(4 + w, y); ctx.lineTo(4 + w, y - 4);
    ctx.stroke();
    ctx.fillStyle = '#333';
    ctx.font = FONT;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'top';
    ctx.fillText(unit + (unit === 1 ? ' rearrangement' : ' rearrangements'), 4, y + 4);
    ctx.fillText('tree', 4, 8);
  }

  function repaint() {
    setRowOrder($('row-order').value);
    layoutTree();
    paintCells();
    schedule();
  }

  // The map position (row, column) under a point of the page, or null.
  function cellAt(event) {
    const box = heatCanvas.getBoundingClientRect();
    const px = event.clientX - box.left, py = event.clientY - box.top;
    if (px < 0 || py < 0 || px >= box.width || py >= box.height) return null;
    const c = Math.floor(view.x + px / view.k), r = Math.floor(view.y + py / view.k);
    if (c < 0 || r < 0 || c >= N || r >= N) return null;
    return [r, c];
  }

  function describeLength(v) {
    if (v === UNKNOWN) return 'not in this run';
    return v === 1 ? '1 rearrangement' : v + ' rearrangements';
  }

  // ---- summaries -----------------------------------------------------------

  const means = new Map();
  // Mean scenario length from genome i to every other genome, or null.
  function meanFrom(i) {
    if (!inRun(i) || N < 2) return null;
    if (!means.has(i)) {
      let sum = 0;
      for (let j = 0; j < N; ++j) if (j !== i) sum += pairLength(i, j);
      means.set(i, sum / (N - 1));
    }
    return means.get(i);
  }

  // The table of every genome of the run by its mean length, longest first;
  // made when first opened, so that it costs nothing until wanted.
  function fillMeans() {
    const table = $('means');
    if (table.rows.length > 0) return;
    const order = [];
    for (let i = data.run[0]; i < data.run[1]; ++i) order.push(i);
    const mean = new Float64Array(N);
    for (const i of order) mean[i] = meanFrom(i);
    order.sort((x, y) => mean[y] - mean[x] || x - y);
    const head = table.createTHead().insertRow();
    for (const title of ['genome', 'mean length']) {
      const th = document.createElement('th');
      th.textContent = title;
      head.appendChild(th);
    }
    const body = table.createTBody();
    for (const i of order) {
      const row = body.insertRow();
      row.insertCell().textContent = shorten(data.names[i], 60);
      row.insertCell().textContent = mean[i].toFixed(2);
    }
  }

  // ---- the figure of one pair -----------------------------------------------

  const MAX_BOXES = 60000;
  const FIG_FONT = 10;  // CSS px: the figure is never scaled down
  const FIG_FAMILY = '"DejaVu Sans","Helvetica Neue",Arial,sans-serif';
  const measurer = document.createElement('canvas').getContext('2d');
  measurer.font = FIG_FONT + 'px ' + FIG_FAMILY;
  const textWidth = (t) => measurer.measureText(t).width;

  // A gene's label in at most two lines of `width` pixels, broken where the
  // name breaks best (before a parenthesis, after _ - . or a letter run,
  // between letters and digits); `cut` when even two lines are too short
  // (the box then has a title). A name that fits stays on one line.
  function wrapName(name, width) {
    const chars = Array.from(name);
    if (textWidth(name) <= width) return { lines: [name], cut: false };
    if (chars.length < 2) return { lines: [shortenTo(name, width)], cut: true };
    let best = null;
    for (let at = 1; at < chars.length; ++at) {
      const a = chars.slice(0, at).join(''), b = chars.slice(at).join('');
      const wide = Math.max(textWidth(a), textWidth(b));
      const nice = niceBreak(chars[at - 1], chars[at]) ? 0 : 1;
      const score = (wide <= width ? 0 : 1000) + nice * 3 + wide / width;
      if (!best || score < best.score) best = { score: score, lines: [a, b], wide: wide };
    }
    if (best.wide <= width) return { lines: best.lines, cut: false };
    return { lines: best.lines.map((l) => shortenTo(l, width)), cut: true };
  }

  // Where a break leaves both parts readable: nad|4L, trn|S1, trnR|(ucg).
  function niceBreak(before, after) {
    return /[(\[_.\-]/.test(after) || /[_.\-]/.test(before) ||
      /[a-z]/.test(before) && /[A-Z0-9]/.test(after) || /[0-9]/.test(before) && /[A-Za-z]/.test(after);
  }

  // The width a name needs on at most two lines, broken where it breaks
  // well if it can be (so that cox1 needs cox|1, not co|x1).
  function narrowest(name) {
    const chars = Array.from(name);
    let nice = Infinity, any = Infinity;
    for (let at = 1; at < chars.length; ++at) {
      const wide = Math.max(textWidth(chars.slice(0, at).join('')), textWidth(chars.slice(at).join('')));
      any = Math.min(any, wide);
      if (niceBreak(chars[at - 1], chars[at])) nice = Math.min(nice, wide);
    }
    return Math.min(textWidth(name), nice < Infinity ? nice : any);
  }

  function shortenTo(text, width) {
    const chars = Array.from(text);
    while (chars.length > 1 && textWidth(chars.join('') + '\u2026') > width) chars.pop();
    return chars.join('') + (chars.length < Array.from(text).length ? '\u2026' : '');
  }

  // Box sizes: as wide as the panel allows (up to 64 px), never narrower
  // than the labels need at FIG_FONT on two lines (the figure then scrolls);
  // a label goes on two lines only where one is too short.
  const COMPACT_GENES = 120, ROW_LABEL = 40, BOX_GAP = 2, MIN_BOX = 16;
  const boxNeed = (names) => names.reduce((w, n) => Math.max(w, Math.ceil(Math.min(62, narrowest(n)) + 1)), MIN_BOX);
  function figureSizes(rows, genes) {
    const compact = genes > COMPACT_GENES;
    const rowLabel = ROW_LABEL, gap = BOX_GAP;
    const room = Math.max(300, $('figure').clientWidth || ($('pair').clientWidth - 34) || 900) - rowLabel - 2;
    if (compact) return { compact, rowLabel, gap, boxW: 8, boxH: 14, tip: 3, wrap: false };
    const names = rows[0].order.map((v) => geneName(Math.abs(v)));
    const boxW = Math.min(64, Math.max(boxNeed(names), Math.floor(room / genes) - gap));
    const wrap = names.some((n) => wrapName(n, boxW - 1).lines.length > 1);
    return { compact, rowLabel, gap, boxW, boxH: wrap ? 28 : 22, tip: 6, wrap };
  }

  // The width (CSS px) of a panel that shows this page's figures whole, each
  // label on at most two lines; side by side, the panel gets this much
  // within the limits report.css sets, and the map the rest.
  function panelNeed() {
    const genes = data.orders.reduce((most, order) => Math.max(most, order.length), 0);
    if (genes === 0 || genes > COMPACT_GENES) return 0;
    const chrome = 2 * 11 + 16;  // the panel's padding and border, its scroll bar
    return ROW_LABEL + genes * (boxNeed(data.genes) + BOX_GAP) + 2 + chrome + 4;
  }

  function geneColours(order) {
    const genes = order.length;
    const colour = new Array(genes + 1), textClass = new Array(genes + 1);
    order.forEach((v, p) => {
      const rgb = sample(viridisStops, genes > 1 ? p / (genes - 1) : 0.5);
      colour[Math.abs(v)] = css(rgb);
      textClass[Math.abs(v)] = luminance(rgb) > 0.2 ? 'dk' : 'lt';
    });
    return { colour, textClass };
  }

  function rowLabel(row, r, y) {
    const label = element('text', { class: 'rowlabel', x: 0, y: y });
    if (r === 0) {
      label.textContent = 'start';
      return label;
    }
    label.appendChild(element('tspan', { class: 'num' }, String(r) + ' '));
    label.appendChild(document.createTextNode(SHORT_KINDS[row.kind]));
    label.appendChild(element('title', {}, row.text));
    return label;
  }

  // One gene's arrow and label: pointed at its front end, the right end for
  // a gene read forward, the left end for one read in reverse; `mark` (a
  // class) says what the step above did to it, if anything.
  function geneBox(v, x, y, mark, s, paint) {
    const a = Math.abs(v), name = geneName(a);
    const gene = element('g', { class: 'gene ' + (v < 0 ? 'rev' : 'fwd') + (mark ? ' ' + mark : ''), 'data-gene': name });
    const { boxW, boxH, tip } = s;
    const d = v >= 0
      ? 'M' + x + ' ' + y + 'h' + (boxW - tip) + 'l' + tip + ' ' + boxH / 2 + 'l' + (-tip) + ' ' + boxH / 2 + 'h' + (tip - boxW) + 'z'
      : 'M' + (x + boxW) + ' ' + y + 'v' + boxH + 'h' + (tip - boxW) + 'l' + (-tip) + ' ' + (-boxH / 2) + 'l' + tip + ' ' + (-boxH / 2) + 'z';
    gene.appendChild(element('path', { fill: paint.colour[a], d: d }));
    if (s.compact) {
      gene.appendChild(element('title', {}, (v < 0 ? '-' : '') + name));
      return gene;
    }
    // The label may reach over the arrow's tip: at its middle line, where
    // the text stands, the tip is as wide as the box.
    const label = wrapName(name, boxW - 1);
    // A name shows whole on hover only where the box cuts it: fewer
    // elements make a quicker figure.
    if (label.cut) gene.appendChild(element('title', {}, (v < 0 ? '-' : '') + name));
    const text = element('text', { class: paint.textClass[a], x: x + boxW / 2, y: y + boxH / 2, 'font-size': FIG_FONT });
    if (label.lines.length === 1) {
      text.textContent = label.lines[0];
    } else {
      label.lines.forEach((line, n) => text.appendChild(element('tspan',
        { x: x + boxW / 2, dy: n === 0 ? -FIG_FONT * 0.55 : FIG_FONT * 1.1 }, line)));
    }
    gene.appendChild(text);
    return gene;
  }

  function drawFigure(rows) {
    const box = $('figure');
    box.textContent = '';
    const genes = rows[0].order.length;
    if (genes * rows.length > MAX_BOXES) {
      const p = document.createElement('p');
      p.className = 'help';
      p.textContent = 'Too many gene boxes to draw (' + genes + ' genes, ' + rows.length +
        ' rows); the scenario is in the text below.';
      box.appendChild(p);
      return;
    }
    const s = figureSizes(rows, genes);
    const rowGap = 20;
    const width = s.rowLabel + genes * (s.boxW + s.gap);
    const height = 8 + rows.length * (s.boxH + rowGap) - rowGap + 8;
    const svg = element('svg', { xmlns: SVG, viewBox: '0 0 ' + width + ' ' + height,
      width: width, height: height, role: 'img', 'aria-label': 'scenario figure', class: 'scenario' });
    if (s.compact) svg.classList.add('compact');
    const xOf = (p) => s.rowLabel + p * (s.boxW + s.gap);
    const yOf = (r) => 8 + r * (s.boxH + rowGap);
    const paint = geneColours(rows[0].order);
    const place = new Int32Array(genes + 1);
    const sign = new Int32Array(genes + 1);
    rows.forEach((row, r) => {
      const g = element('g', { class: 'row' });
      const y = yOf(r);
      g.appendChild(rowLabel(row, r, y + s.boxH / 2));
      if (r > 0) {
        row.order.forEach((v, p) => {
          const a = Math.abs(v);
          if (place[a] === p && sign[a] === Math.sign(v)) return;
          const x1 = xOf(place[a]) + s.boxW / 2, x2 = xOf(p) + s.boxW / 2;
          const y1 = yOf(r - 1) + s.boxH, ym = (y1 + y) / 2;
          g.appendChild(element('path', { class: 'link', stroke: paint.colour[a],
            d: 'M' + x1 + ' ' + y1 + 'C' + x1 + ' ' + ym + ' ' + x2 + ' ' + ym + ' ' + x2 + ' ' + y }));
        });
      }
      row.order.forEach((v, p) => {
        g.appendChild(geneBox(v, xOf(p), y, row.marks ? row.marks.get(Math.abs(v)) : undefined, s, paint));
        place[Math.abs(v)] = p;
        sign[Math.abs(v)] = Math.sign(v);
      });
      svg.appendChild(g);
    });
    box.appendChild(svg);
  }

  // Pointing at a row of the figure brings out its step's lines and fades
  // the others, which in a long TDRL scenario cross many times.
  function focusRow(event) {
    const svg = $('figure').querySelector('svg');
    if (!svg) return;
    const row = event.target.closest && event.target.closest('g.row');
    for (const g of svg.querySelectorAll('g.row.on')) if (g !== row) g.classList.remove('on');
    if (row) row.classList.add('on');
    svg.classList.toggle('focus', !!row);
  }

  function formatMean(v) { return v === null ? 'not in this run' : v.toFixed(2); }

  // ---- how far a scenario can be from the shortest ---------------------------

  // Under the summary, on a page below the highest level: which search made
  // the scenarios, and how to get shorter ones.
  function noteLevel() {
    if (LEVEL >= HIGHEST_LEVEL) return;
    const note = $('level-note');
    note.hidden = false;
    note.textContent = 'Scenarios of ' + levelName(LEVEL) + ', not always the shortest: each pair ' +
      'says whether it is proven shortest, or the least length any of its scenarios has. Shorter ' +
      'ones: morvel ' + levelOption(HIGHEST_LEVEL) + ' -f ' + data.title + ' --report PAGE' +
      (core ? ', or "compute with ' + levelOption(HIGHEST_LEVEL) + '" beside a pair.' : '.');
  }

  const isProven = (i, j) => i === j || proven[data.order_of[i] * M + data.order_of[j]] === 1;
  const boundOf = (i, j) => (i === j ? 0 : bounds[data.order_of[i] * M + data.order_of[j]]);

  // After a pair's length: whether it is shortest, or the least it can be.
  function truthWords(i, j) {
    if (pairLength(i, j) === UNKNOWN) return '';
    return isProven(i, j) ? ' (proven shortest)' : ' (the shortest is at least ' + boundOf(i, j) + ')';
  }

  // Under the pair's title, for genomes of annotated records: each one's
  // organism and lineage, as its record gives them.
  function showOrigins(i, j) {
    const line = $('pair-origins');
    const origin = (k) => [origins.organisms[k], origins.lineages[k]].filter(Boolean).join(': ');
    const first = origin(i), second = origin(j);
    line.hidden = !first && !second;
    line.textContent = line.hidden ? '' : 'First: ' + (first || 'no record') + '. Second: ' +
      (second || 'no record') + '.';
  }

  // A scenario of `length` steps from genome i to genome j, found at
  // `level`: whether it is proven shortest, and what "at least" means.
  function truthLine(i, j, length, level) {
    const bound = level === LEVEL ? boundOf(i, j) : Math.max(boundOf(i, j), provenAtLeast(level, length),
      coreBound(i, j, length, level));
    const shortest = level === LEVEL ? isProven(i, j) : length === bound || length <= exactUpTo(level);
    if (shortest)
      return 'Proven shortest: no scenario of this pair has fewer than ' + describeLength(length) + '.';
    return 'Not proven shortest: this scenario has ' + describeLength(length) + ', and no scenario ' +
      'of this pair has fewer than ' + describeLength(bound) + ' (a lower bound counted from the two ' +
      'gene orders), so the shortest has ' + bound + ' to ' + length + '.';
  }

  // The core's lower bound of the pair at `level` (what its four-step test
  // proved); 0 without a core or when it fails.
  function coreBound(i, j, length, level) {
    if (!core || level !== 4 || length <= 4) return 0;
    const a = data.order_of[i], b = data.order_of[j], n = data.orders[a].length;
    try {
      const at = core.input_buffer(n);
      const input = new Int32Array(core.memory.buffer, at, 2 * n);
      input.set(data.orders[a]);
      input.set(data.orders[b], n);
      return Math.max(0, core.pair_lower_bound(n, level, length));
    } catch (error) {
      return 0;
    }
  }

  // The length up to which a level's search is exact (as the page's proven
  // bytes count it for its own level).
  function exactUpTo(level) { return level; }
  // What a search at `level` that found `length` steps proves of the pair
  // by itself (as the lower bounds of --lengths count it): its length up to
  // where the search is exact, one more above it; the three-step test
  // passes over pairs of more than 100 strips, which a file of at most 99
  // genes never has. Above four steps the four-step search proves five only
  // where its test refuted four, which the page asks the core (coreBound):
  // by itself it claims four, what the failed three-step test proves.
  function provenAtLeast(level, length) {
    if (level === 0) return 0;
    if (length <= exactUpTo(level)) return length;
    if (level >= 3 && data.genes.length > 99) return 3;
    if (level === 4) return 4;
    return exactUpTo(level) + 1;
  }

  // The figure, the text and the line under the figure for a pair's
  // scenario (`rows` null for equal gene orders), found at `level`.
  function drawPair(i, j, rows, level) {
    drawFigure(rows === null ? [{ order: data.orders[data.order_of[i]] }] : rows);
    $('pair-text').textContent = blockText(i, j, rows);
    const length = rows === null ? 0 : rows.length - 1;
    $('pair-truth').textContent = i === j || rows === null ? '' : truthLine(i, j, length, level);
    const label = $('pair-level');
    label.hidden = level === LEVEL;
    label.textContent = level === LEVEL ? '' : 'Shown: the scenario of ' + levelOption(level) +
      ', computed in this page: ' + describeLength(length) + ', where the stored one (' +
      levelName(LEVEL) + ') has ' + describeLength(pairLength(i, j)) + '. The text below is that ' +
      'of morvel ' + levelOption(level) + '.';
  }

  // The pair shown, computed again at the highest level by the page's core,
  // in place of the stored scenario; a second press goes back to that.
  function computeBest() {
    if (!state.shown || !core) return;
    const [i, j] = state.shown;
    const a = data.order_of[i], b = data.order_of[j];
    if (!$('pair-level').hidden) {
      drawPair(i, j, scenarioRows(data.orders[a], pairSteps(a, b)), LEVEL);
      $('compute-best').textContent = 'compute with ' + levelOption(HIGHEST_LEVEL);
      return;
    }
    const steps = computedSteps(a, b, HIGHEST_LEVEL);
    if (steps === null) {
      $('pair-message').textContent = 'This page could not compute the scenario.';
      return;
    }
    drawPair(i, j, scenarioRows(data.orders[a], steps), HIGHEST_LEVEL);
    $('compute-best').textContent = 'back to the stored scenario';
  }

  // Where the two directions of a pair differ in length, why, and a link
  // to the other one.
  function explainDirections(i, j) {
    const box = $('pair-directions');
    box.textContent = '';
    const there = pairLength(i, j), back = pairLength(j, i);
    if (i === j || there === UNKNOWN || back === UNKNOWN || there === back) return;
    box.append('The two directions differ (' + there + ' here, ' + back + ' back): a TDRL cannot be ' +
      'undone by one TDRL (its reverse merges two interleaved parts, which no rearrangement of the ' +
      'model does), and each direction\'s scenario is searched on its own. ');
    const link = document.createElement('a');
    link.href = '#' + pairFragment(j, i);
    link.id = 'other-direction';
    link.textContent = 'Show the other direction';
    box.append(link, '.');
  }

  // Why pair (i, j) cannot be shown, or '' when it can.
  function refusal(i, j) {
    if (i === j) return 'Pick two different genomes.';
    if (!inRun(i)) return 'The pairs of ' + shorten(data.names[i], 40) + ' are not in this run (--shard).';
    if (pairLength(i, j) === UNKNOWN) return 'This pair is not in this run.';
    return '';
  }

  // Shows pair (i, j) (genome indices): its panel, its marks on the map and
  // the tree, and the page's address; `how` says what chose it ('click',
  // 'key', 'form', 'link', 'start'): all but the first pair come into view.
  function showPair(i, j, how) {
    const message = $('pick-message');
    // A refusal goes above the form and into the line under the map, which
    // is in view where the click was.
    const refuse = (why) => {
      message.textContent = why;
      $('hover').textContent = why;
      return false;
    };
    message.textContent = '';
    if (refusal(i, j)) return refuse(refusal(i, j));
    const a = data.order_of[i], b = data.order_of[j];
    let rows = null;
    if (a !== b) {
      const steps = pairSteps(a, b);
      if (steps === null) {
        return refuse(core
          ? 'This page could not compute the scenario of this pair.'
          : 'The scenario of this pair is not in this page (see the note at the top).');
      }
      rows = scenarioRows(data.orders[a], steps);
    }
    state.shown = [i, j];
    state.cursor = [state.position[i], state.position[j]];
    $('first').value = data.names[i];
    $('second').value = data.names[j];
    $('pair').hidden = false;
    $('pair-message').textContent = '';
    $('pair-title').textContent = data.names[i] + ' \u2192 ' + data.names[j];
    showOrigins(i, j);
    const back = pairLength(j, i);
    $('pair-info').textContent = describeLength(pairLength(i, j)) + truthWords(i, j) +
      '; back from the second to the first: ' + describeLength(back) + truthWords(j, i) +
      '. Mean length to all other genomes: ' + formatMean(meanFrom(i)) +
      ' from the first, ' + formatMean(meanFrom(j)) + ' from the second.' +
      (a === b ? ' The two gene orders are equal.' : '');
    drawPair(i, j, rows, LEVEL);
    explainDirections(i, j);
    const best = $('compute-best');
    best.hidden = !core || LEVEL >= HIGHEST_LEVEL || a === b;
    best.textContent = 'compute with ' + levelOption(HIGHEST_LEVEL);
    if (how !== 'start') setFragment(i, j);
    schedule();
    if (how !== 'start') bringPairIntoView();
    return true;
  }

  // Side by side (a wide window) the panel is already in view once its top
  // is; stacked, the page scrolls to the panel and remembers where the map
  // was, for the way back.
  let mapScroll = null;
  function bringPairIntoView() {
    const panel = $('pair');
    const top = panel.getBoundingClientRect().top;
    if (sideBySide()) {
      if (top < 0 || top > window.innerHeight * 0.5) panel.scrollIntoView({ block: 'start' });
      return;
    }
    mapScroll = window.scrollY;
    panel.scrollIntoView({ block: 'start' });
  }

  function sideBySide() {
    return getComputedStyle(document.querySelector('.workspace')).gridTemplateColumns.split(' ').length > 1;
  }

  function backToMap() {
    if (mapScroll !== null) window.scrollTo(0, mapScroll);
    else $('map-side').scrollIntoView({ block: 'start' });
    heatCanvas.focus({ preventScroll: true });
  }

  // The page opens on a figure: the top row's genome and the first other
  // genome with a different gene order. (A first figure also costs the
  // browser most, so it is better paid before anyone clicks.)
  function showFirstPair() {
    const i = state.rows.find((g) => inRun(g));
    if (i === undefined || N < 2) return;
    const j = state.rows.find((g) => g !== i && pairLength(i, g) > 0) ??
      state.rows.find((g) => g !== i);
    if (pairLength(i, j) !== UNKNOWN && (data.order_of[i] === data.order_of[j] ||
                                          reachable(data.order_of[i])))
      showPair(i, j, 'start');
  }

  // ---- links to a pair -------------------------------------------------------
  //
  // '#A/B' names the genomes (each percent-escaped as encodeURIComponent
  // does, so a '/' in a name is %2F); '#3/17' gives their positions in the
  // file, from 1. A part of digits only is a position. The page writes
  // names where both are unique in the file and not digits only, else
  // positions.

  const byName = new Map();
  const nameCount = new Map();

  function pairFragment(i, j) {
    const plain = (n) => nameCount.get(n) === 1 && !/^[0-9]+$/.test(n);
    return plain(data.names[i]) && plain(data.names[j])
      ? encodeURIComponent(data.names[i]) + '/' + encodeURIComponent(data.names[j])
      : (i + 1) + '/' + (j + 1);
  }

  function setFragment(i, j) {
    history.replaceState(null, '', '#' + pairFragment(i, j));
  }

  // The genomes a fragment names, or null.
  function fragmentPair(hash) {
    const parts = hash.replace(/^#/, '').split('/');
    if (parts.length !== 2) return null;
    const genome = (part) => {
      if (/^[0-9]+$/.test(part)) {
        const at = Number(part);
        return at >= 1 && at <= N ? at - 1 : undefined;
      }
      try { return byName.get(decodeURIComponent(part)); } catch (e) { return undefined; }
    };
    const i = genome(parts[0]), j = genome(parts[1]);
    return i === undefined || j === undefined ? null : [i, j];
  }

  function followFragment() {
    if (!location.hash || location.hash === '#') return false;
    const pair = fragmentPair(location.hash);
    if (!pair) {
      $('pick-message').textContent = 'The link names no pair of this page: ' + shorten(location.hash, 60);
      return false;
    }
    zoomToPair(pair[0], pair[1]);
    return showPair(pair[0], pair[1], 'link');
  }

  // ---- export -------------------------------------------------------------------

  function download(blob, name) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }

  async function copy(text, what) {
    let done = false;
    try {
      await navigator.clipboard.writeText(text);
      done = true;
    } catch (e) {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.appendChild(area);
      area.select();
      done = document.execCommand('copy');
      area.remove();
    }
    $('pair-message').textContent = done ? what + ' copied.' : 'The browser did not allow copying.';
    return done;
  }

  // The style the figure needs outside this page.
  const FIGURE_STYLE = 'text{font-family:' + FIG_FAMILY + '}' +
    '.gene path{stroke:#fff;stroke-width:1}.gene.moved path,.gene.copy1 path{stroke:#111;stroke-width:2.2}' +
    '.gene.copy2 path{stroke:#d1495b;stroke-width:2.2;stroke-dasharray:3 2}' +
    '.compact .gene path{stroke-width:.4}.compact .gene.moved path,.compact .gene.copy1 path,' +
    '.compact .gene.copy2 path{stroke-width:1.1}' +
    '.gene text{text-anchor:middle;dominant-baseline:central}.gene text.lt{fill:#fff}.gene text.dk{fill:#111}' +
    '.link{fill:none;stroke-width:2;stroke-opacity:.75}.rowlabel{font-size:12px;dominant-baseline:central;fill:#1d1d1f}' +
    '.rowlabel .num{fill:#8a8a85;font-weight:700}';

  const EXPORT_LINE = 16;  // CSS px between the lines of text of an export
  const EXPORT_TEXT_STYLE = '.head{font-size:14px;font-weight:700;fill:#1d1d1f}' +
    '.line{font-size:12px;fill:#333}.legend-title{font-weight:700}';

  // Lines of text from (0, y) on, in `svg`; returns the y below them and
  // widens `box.width` to the widest.
  function exportLines(svg, lines, y, box, cls, x = 0) {
    measurer.font = (cls === 'head' ? 'bold 14px ' : '12px ') + FIG_FAMILY;
    for (const line of lines) {
      y += EXPORT_LINE;
      svg.appendChild(element('text', { class: cls, x: x, y: y }, line));
      box.width = Math.max(box.width, x + Math.ceil(measurer.measureText(line).width) + 4);
    }
    measurer.font = FIG_FONT + 'px ' + FIG_FAMILY;
    return y + 6;
  }

  // The figure's legend as SVG, from the page's own legend under the
  // figure (its marks and its words), one item a line, from (0, y) on.
  function exportLegend(svg, y, box) {
    for (const item of document.querySelectorAll('#figure-legend .item')) {
      y += 20;
      const sample = item.querySelector('path');
      if (sample) {
        const g = element('g', { class: 'gene ' + sample.getAttribute('class'), transform: 'translate(0 ' + (y - 12) + ')' });
        g.appendChild(element('path', { d: sample.getAttribute('d'), fill: sample.getAttribute('fill') }));
        svg.appendChild(g);
      } else if (item.querySelector('.ramp')) {
        scales.viridis.forEach((colour, k) => svg.appendChild(element('rect',
          { x: k * 3, y: y - 10, width: 3, height: 12, fill: colour })));
      }
      y = exportLines(svg, [item.textContent], y - EXPORT_LINE + 2, box, 'line', 40) - 6;
    }
    return y + 8;
  }

  // The figure as a standalone SVG document for a paper: the two genomes'
  // names and the pair's lengths above it, each step's event under it
  // (numbered as the rows), and the legend; its title the pair's.
  function figureDocument() {
    const svg = $('figure').querySelector('svg');
    if (!svg) return null;
    const figure = svg.cloneNode(true);
    figure.classList.remove('focus');
    for (const g of figure.querySelectorAll('g.row.on')) g.classList.remove('on');
    const out = element('svg', { xmlns: SVG, class: 'scenario' + (figure.classList.contains('compact') ? ' compact' : '') });
    out.appendChild(element('title', {}, $('pair-title').textContent));
    out.appendChild(element('style', {}, FIGURE_STYLE + EXPORT_TEXT_STYLE));
    const box = { width: Number(figure.getAttribute('width')) };
    const level = $('pair-level');
    let y = exportLines(out, [$('pair-title').textContent], 0, box, 'head');
    y = exportLines(out, [$('pair-info').textContent].concat(level.hidden ? [] : [level.textContent]), y - 6, box, 'line');
    const rows = Array.from(figure.querySelectorAll('g.row'));
    const body = element('g', { transform: 'translate(0 ' + y + ')' });
    for (const child of Array.from(figure.childNodes)) body.appendChild(child);
    out.appendChild(body);
    y += Number(figure.getAttribute('height'));
    const events = ['Steps, numbered as the rows:'].concat(rows.slice(1).map((row, r) =>
      (r + 1) + '  ' + row.querySelector('.rowlabel title').textContent));
    y = exportLines(out, rows.length > 1 ? events : [], y, box, 'line');
    y = exportLines(out, [$('pair-truth').textContent, $('pair-directions').textContent].filter(Boolean), y, box, 'line');
    y = exportLegend(out, y, box);
    out.setAttribute('width', box.width);
    out.setAttribute('height', y);
    out.setAttribute('viewBox', '0 0 ' + box.width + ' ' + y);
    out.setAttribute('style', 'background:#fff');
    return { text: svgText(out), width: box.width, height: y };
  }

  function svgText(svg) {
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(svg) + '\n';
  }

  function figureSvg() {
    const doc = figureDocument();
    return doc && doc.text;
  }

  // The heat map, its names, the tree and the overview as drawn now, in
  // one canvas of the screen's pixels.
  function mapPicture() {
    const ratio = window.devicePixelRatio || 1, g = geometry;
    const width = g.tree + g.names + view.size, height = g.top + view.size;
    const canvas = document.createElement('canvas');
    canvas.width = Math.round(width * ratio);
    canvas.height = Math.round(height * ratio);
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    for (const part of [corner, treeCanvas, rowNames, colNames, heatCanvas, overlay])
      ctx.drawImage(part, Math.round(parseFloat(part.style.left) * ratio), Math.round(parseFloat(part.style.top) * ratio));
    return { canvas, width, height };
  }

  // The map as drawn now with its colour legend and a heading, as SVG (the
  // cells a picture inside it: thousands of genomes make millions of cells).
  function mapDocument() {
    const picture = mapPicture();
    const out = element('svg', { xmlns: SVG });
    out.appendChild(element('title', {}, 'Scenario lengths of ' + data.title));
    out.appendChild(element('style', {}, 'text{font-family:' + FIG_FAMILY + '}' + EXPORT_TEXT_STYLE +
      '.legend text{font-size:12px;fill:#333}'));
    const box = { width: 0 };
    const y = exportLines(out, ['Scenario lengths of ' + data.title + ' (' + $('view-info').textContent + ')'], 0, box, 'head');
    out.appendChild(element('image', { x: 0, y: y, width: picture.width, height: picture.height,
      href: picture.canvas.toDataURL('image/png') }));
    const legend = document.querySelector('.map-box svg.legend').cloneNode(true);
    legend.setAttribute('x', picture.width + 16);
    legend.setAttribute('y', y);
    out.appendChild(legend);
    const width = Math.max(box.width, picture.width + 16 + Number(legend.getAttribute('width')));
    const height = y + Math.max(picture.height, Number(legend.getAttribute('height')));
    out.setAttribute('width', width);
    out.setAttribute('height', height);
    out.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    out.setAttribute('style', 'background:#fff');
    return { text: svgText(out), width, height };
  }

  function fileStem() {
    const [i, j] = state.shown;
    return ((i + 1) + '_' + (j + 1) + '_' + data.names[i] + '_' + data.names[j])
      .replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 120);
  }

  function saveSvg(doc, name) {
    if (doc) download(new Blob([doc.text], { type: 'image/svg+xml' }), name + '.svg');
  }

  // An SVG document drawn at twice its size into a canvas, saved as PNG.
  function savePng(doc, name) {
    if (!doc) return;
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = doc.width * 2;
      canvas.height = doc.height * 2;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#fff';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.drawImage(image, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((blob) => download(blob, name + '.png'), 'image/png');
    };
    image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(doc.text);
  }

  const mapStem = () => data.title.replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 100) + '_map';

  // A name as --lengths writes it: backslash, tab, newline and carriage
  // return escaped, nothing quoted.
  function tableField(name) {
    return name.replace(/[\\\t\n\r]/g, (c) => ({ '\\': '\\\\', '\t': '\\t', '\n': '\\n', '\r': '\\r' })[c]);
  }

  // The lengths of the marked clade's pairs, or else of the pairs in view,
  // as TSV (first, second, length), rows and columns in the map's order;
  // pairs outside the run are left out.
  function lengthsTsv() {
    let rows, cols;
    if (state.clade !== null) {
      const node = treeNodes[state.clade];
      rows = cols = [node.first, node.last + 1];
    } else {
      rows = visibleRange('y');
      cols = visibleRange('x');
    }
    const out = ['first\tsecond\tlength\n'];
    for (let r = rows[0]; r < rows[1]; ++r) {
      const i = state.rows[r], first = tableField(data.names[i]) + '\t';
      for (let c = cols[0]; c < cols[1]; ++c) {
        const j = state.rows[c], v = pairLength(i, j);
        if (i !== j && v !== UNKNOWN) out.push(first + tableField(data.names[j]) + '\t' + v + '\n');
      }
    }
    return out.join('');
  }

  // Steps of each kind in the scenario from order a to order b, or null
  // where the page can neither read nor compute it.
  const kindCache = new Map();
  function kindCounts(a, b) {
    const key = a * M + b;
    if (!kindCache.has(key)) {
      const steps = a === b ? [] : pairSteps(a, b);
      const counts = steps && [0, 0, 0, 0];
      if (steps) for (const step of steps) ++counts[step.kind];
      kindCache.set(key, counts);
    }
    return kindCache.get(key);
  }

  // Every pair of the run whose first genome is in it, in pair order, as
  // --lengths writes them (its header and columns); null when the page
  // cannot have the steps of some pair. A piece a row, for a Blob.
  function allLengths() {
    const pieces = ['first\tsecond\tlength\tinversions\ttranspositions\tinverse_transpositions\ttdrls\tlower_bound\n'];
    for (let i = data.run[0]; i < data.run[1]; ++i) {
      const first = tableField(data.names[i]) + '\t', a = data.order_of[i];
      let piece = '';
      for (let j = 0; j < N; ++j) {
        const v = pairLength(i, j);
        if (i === j || v === UNKNOWN) continue;
        const kinds = kindCounts(a, data.order_of[j]);
        if (kinds === null) return null;
        piece += first + tableField(data.names[j]) + '\t' + v + '\t' + kinds.join('\t') + '\t' + boundOf(i, j) + '\n';
      }
      pieces.push(piece);
    }
    return pieces;
  }

  // Scenarios the page would compute for the whole table: past a few
  // hundred thousand that takes minutes, with the page stuck meanwhile.
  const MAX_COMPUTED_FOR_TABLE = 200000;
  function computedForTable() {
    let rows = 0;
    for (let a = 0; a < M; ++a) if (data.row_offset[a] < 0) ++rows;
    return rows * M;
  }

  function saveAllLengths() {
    const tooMany = computedForTable() > MAX_COMPUTED_FOR_TABLE;
    const pieces = tooMany ? null : allLengths();
    if (pieces === null) {
      $('hover').textContent = (tooMany ? 'This page would compute ' + computedForTable() +
        ' scenarios to count their kinds' : 'This page holds the lengths of every pair but not the ' +
        'scenarios of all, so it cannot count their kinds') + ': run morvel with --lengths FILE for the whole table.';
      return;
    }
    download(new Blob(pieces, { type: 'text/tab-separated-values' }), 'all_lengths.tsv');
  }

  // ---- wiring ----------------------------------------------------------------

  function fillNames() {
    data.names.forEach((name, i) => {
      if (!byName.has(name)) byName.set(name, i);
      nameCount.set(name, (nameCount.get(name) || 0) + 1);
    });
  }

  // ---- finding genomes as people type them ----------------------------------
  //
  // A query matches a genome when each of its words is part of the genome's
  // name, organism or lineage (where the page has them), case and the
  // difference of '_' and blanks ignored: "canis lupus" finds
  // Canis_lupus_familiaris_CHD00071.1.

  const normal = (text) => text.toLowerCase().replace(/[_\s]+/g, ' ').trim();
  let normalNames = null, haystacks = null;
  function indexNames() {
    normalNames = data.names.map(normal);
    haystacks = data.names.map((name, i) => normal([name, origins.organisms[i] || '',
      origins.lineages[i] || ''].join(' ')));
  }

  // The genomes a query matches, best first: the whole name, a name that
  // starts with the query, a name that holds it, then the rest; at most
  // `limit`.
  function findGenomes(query, limit = Infinity) {
    const whole = normal(query);
    const words = whole.split(' ').filter((w) => w !== '');
    if (words.length === 0) return [];
    const found = [];
    for (let i = 0; i < N; ++i) {
      if (!words.every((w) => haystacks[i].includes(w))) continue;
      const name = normalNames[i];
      found.push([name === whole ? 0 : name.startsWith(whole) ? 1 : name.includes(whole) ? 2 : 3, i]);
    }
    found.sort((x, y) => x[0] - y[0] || x[1] - y[1]);
    return found.slice(0, limit).map((f) => f[1]);
  }

  // The genome a field names: its exact name, else the one genome its words
  // match (or whose whole name they are); else how many they match.
  function resolveGenome(text) {
    if (byName.has(text)) return { genome: byName.get(text) };
    const found = findGenomes(text);
    if (found.length === 1 || found.length > 1 && normalNames[found[0]] === normal(text) &&
        normalNames[found[1]] !== normal(text))
      return { genome: found[0] };
    return { matches: found.length };
  }

  // Suggestions under a name field as one types: the arrow keys move through
  // them, Enter takes one, Escape closes them; a click takes one too.
  function wireSuggestions(input) {
    const list = $(input.id + '-list');
    let items = [], active = -1;
    const close = () => {
      list.hidden = true;
      active = -1;
      input.setAttribute('aria-expanded', 'false');
      input.removeAttribute('aria-activedescendant');
    };
    const choose = (i) => {
      input.value = data.names[i];
      close();
    };
    const highlight = (k) => {
      active = k;
      Array.from(list.children).forEach((li, n) => li.setAttribute('aria-selected', String(n === k)));
      if (k >= 0) input.setAttribute('aria-activedescendant', list.children[k].id);
    };
    input.addEventListener('input', () => {
      items = findGenomes(input.value, 12);
      list.textContent = '';
      items.forEach((i, n) => {
        const li = document.createElement('li');
        li.id = input.id + '-option-' + n;
        li.setAttribute('role', 'option');
        li.dataset.genome = String(i);
        li.textContent = data.names[i];
        // The lineage's last ranks tell genomes of one organism apart from others.
        const ranks = (origins.lineages[i] || '').split(';').map((r) => r.trim()).filter(Boolean);
        const more = [origins.organisms[i]].concat(ranks.slice(-3)).filter(Boolean).join('; ');
        if (more) li.append(' \u2014 ' + shorten(more, 80));
        li.addEventListener('mousedown', (event) => { event.preventDefault(); choose(i); });
        list.appendChild(li);
      });
      list.hidden = items.length === 0 || (items.length === 1 && data.names[items[0]] === input.value);
      input.setAttribute('aria-expanded', String(!list.hidden));
      highlight(-1);
    });
    input.addEventListener('keydown', (event) => {
      if (list.hidden) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        const step = event.key === 'ArrowDown' ? 1 : -1;
        // Past either end the field's own text is active again.
        const next = active + step;
        highlight(next < -1 ? items.length - 1 : next >= items.length ? -1 : next);
      } else if (event.key === 'Enter' && active >= 0) {
        choose(items[active]);
      } else if (event.key === 'Escape') {
        close();
      } else {
        return;
      }
      event.preventDefault();
    });
    input.addEventListener('blur', close);
    // The field holds the pair shown: what one types replaces it.
    input.addEventListener('focus', () => input.select());
  }

  // Zooms so that the pair's cell can be clicked, and brings it into view.
  function zoomToPair(i, j) {
    const r = state.position[i], c = state.position[j];
    if (view.k < MIN_PICK) setView(PICK_ZOOM, 0, 0);
    const span = view.size / view.k;
    if (r < view.y || r + 1 > view.y + span || c < view.x || c + 1 > view.x + span)
      setView(view.k, c + 0.5 - span / 2, r + 0.5 - span / 2);
  }

  function pickByName(event) {
    event.preventDefault();
    for (const field of [$('first'), $('second')]) {
      const found = resolveGenome(field.value);
      if (found.genome !== undefined) {
        field.value = data.names[found.genome];
        continue;
      }
      $('pick-message').textContent = (found.matches === 0 ? 'No genome matches: '
        : found.matches + ' genomes match (pick one from the list): ') + shorten(field.value, 60);
      field.focus();
      field.dispatchEvent(new Event('input'));
      return;
    }
    const i = byName.get($('first').value), j = byName.get($('second').value);
    zoomToPair(i, j);
    showPair(i, j, 'form');
  }

  // The rows (and leaves) of the genomes a query matches, marked beside the
  // tree and by their names; the line under the map says how many.
  function markGenomes() {
    const query = $('mark').value;
    state.marked = null;
    if (normal(query) !== '') {
      state.marked = new Uint8Array(N);
      const found = findGenomes(query);
      for (const i of found) state.marked[i] = 1;
      $('hover').textContent = found.length + (found.length === 1 ? ' genome matches ' : ' genomes match ') +
        shorten(query, 40) + ' (marked beside the tree and by their names)';
    }
    schedule();
  }

  function hoverText(cell) {
    if (!cell) return;
    const i = state.rows[cell[0]], j = state.rows[cell[1]];
    const mean = meanFrom(i);
    const pair = (i === j ? 'same genome' : describeLength(pairLength(i, j)) + truthWords(i, j));
    $('hover').textContent = shorten(data.names[i], 40) + ' \u2192 ' + shorten(data.names[j], 40) +
      ': ' + pair + (mean === null ? '' : ' (mean from the first: ' + mean.toFixed(2) + ')') +
      (view.k < MIN_PICK ? ' \u2014 click to zoom in' : '');
    // The tooltip names the pair whole.
    heatCanvas.title = data.names[i] + ' \u2192 ' + data.names[j] + ': ' + pair;
  }

  // Pointer on the map: a drag pans, a click on a cell large enough shows
  // its pair, and on smaller cells zooms in around the point; two fingers
  // pinch to zoom.
  function wirePointer() {
    let drag = null, pinch = null;
    const fingers = new Map();
    const spread = () => {
      const [a, b] = Array.from(fingers.values());
      const box = heatCanvas.getBoundingClientRect();
      return { d: Math.hypot(a.x - b.x, a.y - b.y), x: (a.x + b.x) / 2 - box.left, y: (a.y + b.y) / 2 - box.top };
    };
    heatCanvas.addEventListener('pointerdown', (event) => {
      fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
      drag = { x: event.clientX, y: event.clientY, vx: view.x, vy: view.y, moved: fingers.size > 1 };
      if (fingers.size === 2) pinch = spread();
      try { heatCanvas.setPointerCapture(event.pointerId); } catch (e) { /* a pointer already gone */ }
    });
    heatCanvas.addEventListener('pointermove', (event) => {
      if (fingers.has(event.pointerId)) fingers.set(event.pointerId, { x: event.clientX, y: event.clientY });
      if (pinch && fingers.size === 2) {
        const now = spread();
        if (pinch.d > 0) zoomAround(now.d / pinch.d, now.x, now.y);
        pinch = now;
        return;
      }
      if (drag && (drag.moved || Math.abs(event.clientX - drag.x) + Math.abs(event.clientY - drag.y) > 4)) {
        drag.moved = true;
        setView(view.k, drag.vx - (event.clientX - drag.x) / view.k, drag.vy - (event.clientY - drag.y) / view.k);
        return;
      }
      state.hover = cellAt(event);
      hoverText(state.hover);
      schedule();
    });
    const lift = (event) => {
      fingers.delete(event.pointerId);
      if (fingers.size < 2) pinch = null;
    };
    heatCanvas.addEventListener('pointercancel', (event) => { lift(event); drag = null; });
    heatCanvas.addEventListener('pointerleave', () => { state.hover = null; schedule(); });
    heatCanvas.addEventListener('pointerup', (event) => {
      lift(event);
      const wasDrag = drag && drag.moved;
      if (fingers.size === 0) drag = null;
      if (wasDrag || !drag && fingers.size > 0) return;
      const cell = cellAt(event);
      if (!cell) return;
      if (view.k < MIN_PICK) {
        const box = heatCanvas.getBoundingClientRect();
        zoomAround(PICK_ZOOM / view.k, event.clientX - box.left, event.clientY - box.top);
        // The line under the map names the cell now under the pointer, no
        // longer "click to zoom in".
        state.hover = cellAt(event);
        hoverText(state.hover);
        return;
      }
      state.cursor = cell;
      showPair(state.rows[cell[0]], state.rows[cell[1]], 'click');
    });
  }

  // The wheel (and a trackpad's pinch, which comes as the wheel with Ctrl)
  // zooms around the pointer; the keys work while the map has the focus.
  function wireMap() {
    wirePointer();
    heatCanvas.addEventListener('wheel', (event) => {
      event.preventDefault();
      const box = heatCanvas.getBoundingClientRect();
      const delta = event.deltaMode === 1 ? event.deltaY * 16 : event.deltaY;
      zoomAround(Math.exp(-delta * (event.ctrlKey ? 0.01 : 0.002)), event.clientX - box.left, event.clientY - box.top);
      state.hover = cellAt(event);
      hoverText(state.hover);
    }, { passive: false });
    heatCanvas.addEventListener('keydown', mapKey);
    heatCanvas.addEventListener('focus', () => {
      if (!state.cursor) state.cursor = [visibleRange('y')[0], visibleRange('x')[0]];
      // Focus from a click leaves the line to the cell under the pointer.
      if (heatCanvas.matches(':focus-visible')) hoverText(state.cursor);
      schedule();
    });
    wireCorner();
  }

  // The position past `at` along (dr, dc) where the cell's length first
  // differs from that at `at`: the next row or column of another colour;
  // the last one when there is none.
  function nextColour(at, dr, dc) {
    const lengthAt = (r, c) => pairLength(state.rows[r], state.rows[c]);
    const here = lengthAt(at[0], at[1]);
    let [r, c] = at;
    while (r + dr >= 0 && r + dr < N && c + dc >= 0 && c + dc < N) {
      r += dr;
      c += dc;
      if (lengthAt(r, c) !== here) break;
    }
    return [r, c];
  }

  // Brings the keyboard's cell into view at a zoom where it can be seen
  // (and clicked): a cell of a fraction of a pixel cannot be followed.
  function followCursor() {
    const [r, c] = state.cursor;
    if (view.k < MIN_PICK) {
      const span = view.size / PICK_ZOOM;
      setView(PICK_ZOOM, c + 0.5 - span / 2, r + 0.5 - span / 2);
    } else {
      reveal(r, c);
    }
  }

  // Keys on the map: arrows move the keyboard's cell (with Shift, ten
  // cells; with Ctrl, to the next row or column of another colour), Enter
  // shows its pair, s swaps first and second, + - 0 zoom.
  function mapKey(event) {
    const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
    const centre = () => [view.size / 2, view.size / 2];
    if (moves[event.key]) {
      const step = event.shiftKey ? 10 : 1, [dr, dc] = moves[event.key];
      const at = state.cursor || [0, 0];
      state.cursor = event.ctrlKey || event.metaKey ? nextColour(at, dr, dc)
        : [Math.min(N - 1, Math.max(0, at[0] + dr * step)), Math.min(N - 1, Math.max(0, at[1] + dc * step))];
      followCursor();
      hoverText(state.cursor);
    } else if (event.key === 'Enter' && state.cursor) {
      showPair(state.rows[state.cursor[0]], state.rows[state.cursor[1]], 'key');
    } else if (event.key === 's' || event.key === 'S') {
      swap();
    } else if (event.key === '+' || event.key === '=') {
      zoomAround(1.5, ...centre());
    } else if (event.key === '-') {
      zoomAround(1 / 1.5, ...centre());
    } else if (event.key === '0') {
      setView(view.fit, 0, 0);
    } else {
      return;
    }
    event.preventDefault();
    schedule();
  }

  function swap() {
    if (state.shown) {
      showPair(state.shown[1], state.shown[0], 'key');
    } else if (state.cursor) {
      state.cursor = [state.cursor[1], state.cursor[0]];
      schedule();
    }
  }

  // The overview in the corner: a click or a drag centres the view there.
  function wireCorner() {
    let dragging = false;
    const centre = (event) => {
      const o = overviewBox(), box = corner.getBoundingClientRect();
      const fx = (event.clientX - box.left - o.x) / o.size, fy = (event.clientY - box.top - o.y) / o.size;
      if (!dragging && (fx < 0 || fy < 0 || fx > 1 || fy > 1)) return false;
      const span = view.size / view.k;
      setView(view.k, fx * N - span / 2, fy * N - span / 2);
      return true;
    };
    corner.addEventListener('pointerdown', (event) => {
      if (centre(event)) { dragging = true; corner.setPointerCapture(event.pointerId); }
    });
    corner.addEventListener('pointermove', (event) => { if (dragging) centre(event); });
    corner.addEventListener('pointerup', () => { dragging = false; });
  }

  // A name under the pointer on either axis shows whole (title and line).
  function wireNames() {
    const nameAt = (canvas, along) => (event) => {
      const box = canvas.getBoundingClientRect();
      const offset = along === 'y' ? event.clientY - box.top : event.clientX - box.left;
      const at = Math.floor((along === 'y' ? view.y : view.x) + offset / view.k);
      const name = at >= 0 && at < N ? data.names[state.rows[at]] : '';
      canvas.title = name;
      if (name) $('hover').textContent = (along === 'y' ? 'row ' : 'column ') + (at + 1) + ': ' + name;
    };
    rowNames.addEventListener('mousemove', nameAt(rowNames, 'y'));
    colNames.addEventListener('mousemove', nameAt(colNames, 'x'));
    rowNames.addEventListener('wheel', (event) => { event.preventDefault(); setView(view.k, view.x, view.y + event.deltaY / view.k); }, { passive: false });
  }

  function markClade(v) {
    state.clade = v;
    markTree();
    $('clade-zoom').disabled = $('clade-fold').disabled = v === null;
    if (v === null) return;
    const node = treeNodes[v];
    const count = node.last - node.first + 1;
    $('clade-fold').textContent = state.folded.has(v) ? 'expand clade' : 'collapse clade';
    $('hover').textContent = 'Clade of ' + count + (count === 1 ? ' genome: ' : ' genomes: ') +
      state.rows.slice(node.first, Math.min(node.last + 1, node.first + 6))
        .map((g) => shorten(data.names[g], 30)).join(', ') + (count > 6 ? ', \u2026' : '');
  }

  function zoomToClade() {
    if (state.clade === null) return;
    const node = treeNodes[state.clade];
    const n = node.last - node.first + 1;
    setView(view.size / n, node.first, node.first);
  }

  function wireTree() {
    const at = (event) => {
      const box = treeCanvas.getBoundingClientRect();
      return branchAt(event.clientX - box.left, event.clientY - box.top);
    };
    treeCanvas.addEventListener('click', (event) => {
      const v = at(event);
      markClade(v === null || v === state.clade ? null : v);
      schedule();
    });
    treeCanvas.addEventListener('dblclick', (event) => {
      const v = at(event);
      if (v === null) return;
      markClade(v);
      zoomToClade();
    });
    treeCanvas.addEventListener('wheel', (event) => { event.preventDefault(); setView(view.k, view.x, view.y + event.deltaY / view.k); }, { passive: false });
    $('clade-zoom').addEventListener('click', zoomToClade);
    $('clade-fold').addEventListener('click', () => {
      const v = state.clade;
      if (v === null || v < N) return;
      if (state.folded.has(v)) state.folded.delete(v); else state.folded.add(v);
      markClade(v);  // and the tree's marks
      schedule();
    });
  }

  function wireTools() {
    const centre = () => [view.size / 2, view.size / 2];
    $('zoom-in').addEventListener('click', () => zoomAround(2, ...centre()));
    $('zoom-out').addEventListener('click', () => zoomAround(0.5, ...centre()));
    $('zoom-fit').addEventListener('click', () => setView(view.fit, 0, 0));
    $('tsv-copy').addEventListener('click', () => copy(lengthsTsv(), 'The lengths'));
    $('tsv-save').addEventListener('click', () =>
      download(new Blob([lengthsTsv()], { type: 'text/tab-separated-values' }), 'lengths.tsv'));
    $('back-to-map').addEventListener('click', backToMap);
    $('swap').addEventListener('click', swap);
    $('compute-best').addEventListener('click', computeBest);
    $('save-svg').addEventListener('click', () => saveSvg(figureDocument(), fileStem()));
    $('save-png').addEventListener('click', () => savePng(figureDocument(), fileStem()));
    $('map-svg').addEventListener('click', () => saveSvg(mapDocument(), mapStem()));
    $('map-png').addEventListener('click', () => savePng(mapDocument(), mapStem()));
    $('tsv-all').addEventListener('click', saveAllLengths);
    $('copy-text').addEventListener('click', () => copy($('pair-text').textContent, 'The scenario text'));
    $('copy-link').addEventListener('click', () => copy(location.href, 'The link'));
    $('figure').addEventListener('mouseover', focusRow);
    $('figure').addEventListener('mouseleave', focusRow);
  }

  async function start() {
    lengths = readLengths(await inflate(data.lengths));
    stepBytes = await inflate(data.steps);
    proven = await inflate(data.proven);
    bounds = readLengths(await inflate(data.bounds));
    try {
      core = await loadCore();
    } catch (error) {
      core = null;  // the stored scenarios still show; the rest say so
    }
    heatCanvas.className = 'heat';
    heatCanvas.tabIndex = 0;
    heatCanvas.setAttribute('role', 'grid');
    heatCanvas.setAttribute('aria-label', 'heat map of scenario lengths: arrow keys move, Enter shows the pair, s swaps');
    overlay.className = 'overlay';
    treeCanvas.className = 'tree';
    rowNames.className = colNames.className = 'names';
    corner.className = 'corner';
    map.append(corner, treeCanvas, rowNames, colNames, heatCanvas, overlay);
    const order = $('row-order');
    if (!tree) {
      order.value = 'file';
      order.querySelector('option[value=tree]').disabled = true;
      $('clade-zoom').hidden = $('clade-fold').hidden = true;
    }
    $('explorer').hidden = false;
    noteLevel();
    document.querySelector('.workspace').style.setProperty('--panel-need', panelNeed() + 'px');
    fillNames();
    indexNames();
    wireSuggestions($('first'));
    wireSuggestions($('second'));
    $('mark').addEventListener('input', markGenomes);
    setRowOrder(order.value);
    layoutMap();
    repaint();
    markClade(null);
    wireMap();
    wireNames();
    wireTree();
    wireTools();
    $('means-box').addEventListener('toggle', fillMeans);
    order.addEventListener('change', () => { markClade(null); state.folded.clear(); repaint(); });
    $('pick').addEventListener('submit', pickByName);
    let width = window.innerWidth;
    window.addEventListener('resize', () => {
      if (window.innerWidth === width) return;
      width = window.innerWidth;
      layoutMap();
    });
    window.addEventListener('hashchange', followFragment);
    if (!followFragment()) showFirstPair();
    drawView();
    document.body.dataset.ready = 'true';
  }

  // For tests and the curious: the rows as drawn, the view, and a pair by
  // position.
  window.morvelReport = {
    rowOrder: () => state.rows.slice(),
    showPair: (i, j) => showPair(i, j, 'start'),
    shownPair: () => (state.shown ? state.shown.slice() : []),
    pairText: () => $('pair-text').textContent,
    view: () => ({ k: view.k, x: view.x, y: view.y, size: view.size, minPick: MIN_PICK, pickZoom: PICK_ZOOM }),
    setView: (k, x, y) => { setView(k, x, y); drawView(); },
    figureSvg: figureSvg,
    lengthsTsv: lengthsTsv,
    allLengths: () => { const pieces = allLengths(); return pieces && pieces.join(''); },
    mapSvg: () => mapDocument().text,
    findGenomes: (query) => findGenomes(query),
    cursor: () => (state.cursor ? state.cursor.slice() : null),
    clade: () => state.clade,
    unmarkClade: () => { markClade(null); drawView(); },
  };

  start().catch((error) => {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'The page could not start: ' + error;
    document.querySelector('main').appendChild(p);
  });
})();
