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
  const UNKNOWN = -1;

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
  // the page stores (format: page_data.h); null when that fails.
  function computedSteps(a, b) {
    const n = data.orders[a].length;
    try {
      // Each call may grow the module's memory, which detaches the old
      // buffer: the views are made after the calls.
      const at = core.input_buffer(n);
      const input = new Int32Array(core.memory.buffer, at, 2 * n);
      input.set(data.orders[a]);
      input.set(data.orders[b], n);
      const size = core.pair_steps(n, data.improve ? (data.improve_three ? 3 : 1) : 0);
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

  // The order after `step`, and the step's gene sets in the order the text
  // form writes them (README: Output).
  function applyStep(order, step) {
    const lo = step.lo;
    const before = order.slice(0, lo);
    if (step.kind === 0) {
      const part = order.slice(lo, lo + step.len);
      return { next: before.concat(reversed(part), order.slice(lo + step.len)),
               sets: [genesOf(part)] };
    }
    if (step.kind === 3) {
      const kept = [[], []];
      for (let k = 0; k < step.len; ++k) {
        const inFirst = (step.mask[k >> 3] >> (k & 7)) & 1;
        kept[inFirst ? 0 : 1].push(order[lo + k]);
      }
      const lead = step.flag ? 1 : 0;
      return { next: before.concat(kept[lead], kept[1 - lead], order.slice(lo + step.len)),
               sets: [genesOf(kept[0]), genesOf(kept[1])] };
    }
    const end = lo + step.left + step.right;
    const left = order.slice(lo, lo + step.left);
    const right = order.slice(lo + step.left, end);
    const after = order.slice(end);
    if (step.kind === 1) {
      const sets = [genesOf(left), genesOf(right)];
      // Disjoint ascending sets compare by their first genes.
      if (sets[1][0] < sets[0][0]) sets.reverse();
      return { next: before.concat(right, left, after), sets: sets };
    }
    // An inverse transposition: the inverted block goes to the other side.
    if (step.flag === 0) {
      return { next: before.concat(right, reversed(left), after),
               sets: [genesOf(left), genesOf(right)] };
    }
    return { next: before.concat(reversed(right), left, after),
             sets: [genesOf(right), genesOf(left)] };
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
      rows.push({ order: order, kind: step.kind, text: eventText(step.kind, done.sets) });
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

  // ---- the heat map and the tree ----------------------------------------

  const state = { rows: null, position: null, cell: 1, size: 0, clade: null, shown: null };
  const tree = data.tree || null;
  const TREE_WIDTH = tree ? 180 : 0;
  const LABELS = N <= 60;
  const LABEL_SPACE = LABELS ? 130 : 0;
  const map = $('map');
  const heatCanvas = document.createElement('canvas');
  const overlay = document.createElement('canvas');
  const treeCanvas = document.createElement('canvas');
  const rowLabels = document.createElement('div');
  const colLabels = document.createElement('div');

  function setRowOrder(kind) {
    state.rows = kind === 'tree' && tree ? data.display_order.slice()
      : Array.from({ length: N }, (_, k) => k);
    state.position = new Int32Array(N);
    state.rows.forEach((g, at) => { state.position[g] = at; });
  }

  function layoutMap() {
    const room = Math.max(240, Math.min(760, window.innerWidth - 120 - TREE_WIDTH - LABEL_SPACE - 200));
    state.cell = Math.max(1, Math.min(28, Math.floor(room / N)));
    state.size = N * state.cell <= room ? N * state.cell : room;
    const top = LABELS ? LABEL_SPACE : 0;
    map.style.width = (TREE_WIDTH + state.size + LABEL_SPACE) + 'px';
    map.style.height = (top + state.size) + 'px';
    for (const c of [heatCanvas, overlay]) {
      c.style.left = TREE_WIDTH + 'px';
      c.style.top = top + 'px';
      c.style.width = c.style.height = state.size + 'px';
    }
    treeCanvas.style.left = '0px';
    treeCanvas.style.top = top + 'px';
    treeCanvas.style.width = TREE_WIDTH + 'px';
    treeCanvas.style.height = state.size + 'px';
  }

  // The cells are drawn one pixel each, then scaled once to the canvas's
  // size on screen, so that the browser does not scale them at every paint.
  function drawHeat() {
    const cellsCanvas = document.createElement('canvas');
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
    const side = Math.max(1, Math.round(state.size * (window.devicePixelRatio || 1)));
    heatCanvas.width = heatCanvas.height = side;
    const screen = heatCanvas.getContext('2d');
    screen.imageSmoothingEnabled = false;
    screen.drawImage(cellsCanvas, 0, 0, side, side);
  }

  function drawLabels() {
    rowLabels.textContent = '';
    colLabels.textContent = '';
    if (!LABELS) return;
    const step = state.size / N;
    const top = LABEL_SPACE;
    rowLabels.className = colLabels.className = 'labels';
    rowLabels.style.left = (TREE_WIDTH + state.size + 6) + 'px';
    rowLabels.style.top = top + 'px';
    colLabels.style.left = TREE_WIDTH + 'px';
    colLabels.style.top = '0px';
    state.rows.forEach((g, at) => {
      const name = shorten(data.names[g], 20);
      const r = document.createElement('span');
      r.textContent = name;
      r.style.top = (at * step + step / 2 - 6) + 'px';
      r.style.maxWidth = (LABEL_SPACE - 8) + 'px';
      rowLabels.appendChild(r);
      const c = document.createElement('span');
      c.textContent = name;
      c.style.left = (at * step + step / 2 - 6) + 'px';
      c.style.top = (LABEL_SPACE - 6) + 'px';
      c.style.transformOrigin = '0 0';
      c.style.transform = 'rotate(-90deg)';
      c.style.maxWidth = (LABEL_SPACE - 8) + 'px';
      colLabels.appendChild(c);
    });
  }

  // Tree layout: leaves at their rows' middles, a cluster halfway between its
  // first and last member, depth by branch length from the base.
  let treeNodes = null;
  function layoutTree() {
    if (!tree) return;
    const total = tree.children.length;
    const nodes = [];
    for (let v = 0; v < N + total; ++v) nodes.push({ x: 0, y: 0, parent: -1, first: 0, last: 0 });
    const base = N + total - 1;
    const place = (v, depth) => {
      const node = nodes[v];
      node.x = depth;
      if (v < N) {
        node.first = node.last = state.position[v];
        node.y = state.position[v] + 0.5;
        return;
      }
      const kids = tree.children[v - N];
      node.first = Infinity;
      node.last = -Infinity;
      for (let k = 0; k < kids.length; k += 2) {
        nodes[kids[k]].parent = v;
        place(kids[k], depth + kids[k + 1]);
        node.first = Math.min(node.first, nodes[kids[k]].first);
        node.last = Math.max(node.last, nodes[kids[k]].last);
      }
      const ys = [];
      for (let k = 0; k < kids.length; k += 2) ys.push(nodes[kids[k]].y);
      node.y = (Math.min.apply(null, ys) + Math.max.apply(null, ys)) / 2;
    };
    place(base, 0);
    treeNodes = nodes;
    treeNodes.base = base;
  }

  function inClade(v, clade) {
    for (let u = v; u >= 0; u = treeNodes[u].parent) if (u === clade) return true;
    return false;
  }

  function drawTree() {
    if (!tree) return;
    const scale = window.devicePixelRatio || 1;
    treeCanvas.width = TREE_WIDTH * scale;
    treeCanvas.height = state.size * scale;
    const ctx = treeCanvas.getContext('2d');
    ctx.scale(scale, scale);
    ctx.clearRect(0, 0, TREE_WIDTH, state.size);
    if (state.rows !== null && $('row-order').value !== 'tree') return;
    let deepest = 0;
    for (const node of treeNodes) deepest = Math.max(deepest, node.x);
    const sx = (TREE_WIDTH - 8) / (deepest || 1);
    const sy = state.size / N;
    const xOf = (v) => 4 + treeNodes[v].x * sx;
    for (let v = 0; v < treeNodes.length; ++v) {
      const node = treeNodes[v];
      if (v >= N && v - N < tree.children.length) {
        const kids = tree.children[v - N];
        const ys = [];
        for (let k = 0; k < kids.length; k += 2) ys.push(treeNodes[kids[k]].y * sy);
        ctx.strokeStyle = state.clade !== null && inClade(v, state.clade) ? '#d1495b' : '#555';
        ctx.lineWidth = 1;
        ctx.beginPath();
        ctx.moveTo(xOf(v), Math.min.apply(null, ys));
        ctx.lineTo(xOf(v), Math.max.apply(null, ys));
        ctx.stroke();
      }
      if (node.parent >= 0) {
        ctx.strokeStyle = state.clade !== null && inClade(v, state.clade) ? '#d1495b' : '#555';
        ctx.beginPath();
        ctx.moveTo(xOf(node.parent), node.y * sy);
        // Leaves reach their rows while rows are a few pixels apart; denser,
        // lines to the edge would only paint a grey block.
        ctx.lineTo(v < N && sy >= 3 ? TREE_WIDTH : xOf(v), node.y * sy);
        ctx.stroke();
      }
    }
  }

  // The branch nearest a click: the horizontal line into a node.
  function branchAt(x, y) {
    if (!treeNodes) return null;
    let deepest = 0;
    for (const node of treeNodes) deepest = Math.max(deepest, node.x);
    const sx = (TREE_WIDTH - 8) / (deepest || 1);
    const sy = state.size / N;
    let best = null, bestDistance = 6;
    for (let v = 0; v < treeNodes.length; ++v) {
      const node = treeNodes[v];
      if (node.parent < 0) continue;
      const x0 = 4 + treeNodes[node.parent].x * sx;
      const x1 = v < N && sy >= 3 ? TREE_WIDTH : 4 + node.x * sx;
      const dx = x < x0 ? x0 - x : x > x1 ? x - x1 : 0;
      const d = Math.max(dx, Math.abs(y - node.y * sy));
      if (d < bestDistance) { best = v; bestDistance = d; }
    }
    return best;
  }

  function drawOverlay() {
    const side = Math.max(1, Math.round(state.size * (window.devicePixelRatio || 1)));
    // Resizing a canvas makes a new one; a click only clears it.
    if (overlay.width !== side) overlay.width = overlay.height = side;
    const ctx = overlay.getContext('2d');
    ctx.clearRect(0, 0, side, side);
    const k = overlay.width / N;
    ctx.lineWidth = Math.max(1.5, k * 0.15);
    if (state.clade !== null) {
      const node = treeNodes[state.clade];
      ctx.strokeStyle = '#d1495b';
      ctx.strokeRect(node.first * k, node.first * k, (node.last - node.first + 1) * k,
                     (node.last - node.first + 1) * k);
    }
    if (state.shown !== null) {
      const y = state.position[state.shown[0]], x = state.position[state.shown[1]];
      ctx.strokeStyle = '#111';
      const s = Math.max(k, 6);
      ctx.strokeRect(x * k + k / 2 - s / 2, y * k + k / 2 - s / 2, s, s);
    }
  }

  function redraw() {
    setRowOrder($('row-order').value);
    layoutTree();
    drawHeat();
    drawLabels();
    drawTree();
    drawOverlay();
  }

  function cellAt(event) {
    const box = heatCanvas.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * N);
    const y = Math.floor((event.clientY - box.top) / box.height * N);
    if (x < 0 || y < 0 || x >= N || y >= N) return null;
    return [state.rows[y], state.rows[x]];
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
    const compact = genes > 120;
    let longest = 1;
    if (!compact) for (const v of rows[0].order) longest = Math.max(longest, Array.from(geneName(Math.abs(v))).length);
    const font = 10;
    const boxW = compact ? 8 : Math.min(110, Math.max(26, Math.ceil(longest * font * 0.6) + 10));
    const tip = compact ? 3 : 6;
    const boxH = compact ? 14 : 22;
    const gap = compact ? 1 : 2;
    const rowGap = 20;
    const labelW = 64;
    const width = labelW + genes * (boxW + gap);
    const height = 8 + rows.length * (boxH + rowGap) - rowGap + 8;
    const svg = element('svg', { xmlns: SVG, viewBox: '0 0 ' + width + ' ' + height,
      width: width, height: height, role: 'img', 'aria-label': 'scenario figure' });
    // A figure of up to 64 genes is scaled to the width of its box; a longer
    // one keeps its size and scrolls inside its box.
    if (genes <= 64) svg.setAttribute('class', 'fit');
    if (compact) svg.classList.add('compact');
    svg.style.maxWidth = width + 'px';
    const xOf = (p) => labelW + p * (boxW + gap);
    const yOf = (r) => 8 + r * (boxH + rowGap);
    const colour = new Array(genes + 1);
    const textClass = new Array(genes + 1);
    rows[0].order.forEach((v, p) => {
      const rgb = sample(viridisStops, genes > 1 ? p / (genes - 1) : 0.5);
      colour[Math.abs(v)] = css(rgb);
      textClass[Math.abs(v)] = luminance(rgb) > 0.2 ? 'dk' : 'lt';
    });
    const place = new Int32Array(genes + 1);
    const sign = new Int32Array(genes + 1);
    rows.forEach((row, r) => {
      const g = element('g', { class: 'row' });
      const y = yOf(r);
      const mid = y + boxH / 2;
      const label = element('text', { class: 'rowlabel', x: 0, y: mid });
      if (r === 0) {
        label.textContent = 'start';
      } else {
        label.appendChild(element('tspan', { class: 'num' }, String(r) + ' '));
        label.appendChild(document.createTextNode(SHORT_KINDS[row.kind]));
        label.appendChild(element('title', {}, row.text));
      }
      g.appendChild(label);
      const moved = new Uint8Array(genes);
      if (r > 0) {
        row.order.forEach((v, p) => {
          const a = Math.abs(v);
          if (place[a] === p && sign[a] === Math.sign(v)) return;
          moved[p] = 1;
          const x1 = xOf(place[a]) + boxW / 2, x2 = xOf(p) + boxW / 2;
          const y1 = yOf(r - 1) + boxH, ym = (y1 + y) / 2;
          g.appendChild(element('path', { class: 'link', stroke: colour[a],
            d: 'M' + x1 + ' ' + y1 + 'C' + x1 + ' ' + ym + ' ' + x2 + ' ' + ym + ' ' + x2 + ' ' + y }));
        });
      }
      row.order.forEach((v, p) => {
        const a = Math.abs(v);
        const name = geneName(a);
        const x = xOf(p);
        const gene = element('g', { class: 'gene ' + (v < 0 ? 'rev' : 'fwd') + (moved[p] ? ' moved' : ''),
          'data-gene': name });
        const label = compact ? '' : shorten(name, Math.max(1, Math.floor((boxW - tip) / (font * 0.6))));
        // A name shows whole on hover only where the box cuts it: fewer
        // elements make a quicker figure.
        if (label !== name) gene.appendChild(element('title', {}, (v < 0 ? '-' : '') + name));
        // An arrow: a box pointed at its front end, the right end for a gene
        // read forward, the left end for one read in reverse.
        const d = v >= 0
          ? 'M' + x + ' ' + y + 'h' + (boxW - tip) + 'l' + tip + ' ' + boxH / 2 + 'l' + (-tip) + ' ' + boxH / 2 + 'h' + (tip - boxW) + 'z'
          : 'M' + (x + boxW) + ' ' + y + 'v' + boxH + 'h' + (tip - boxW) + 'l' + (-tip) + ' ' + (-boxH / 2) + 'l' + tip + ' ' + (-boxH / 2) + 'z';
        gene.appendChild(element('path', { fill: colour[a], d: d }));
        if (!compact)
          gene.appendChild(element('text', { class: textClass[a], x: x + boxW / 2 + (v < 0 ? tip / 2 : -tip / 2),
            y: mid, 'font-size': font }, label));
        g.appendChild(gene);
        place[a] = p;
        sign[a] = Math.sign(v);
      });
      svg.appendChild(g);
    });
    box.appendChild(svg);
  }

  function formatMean(v) { return v === null ? 'not in this run' : v.toFixed(2); }

  function showPair(i, j) {
    const message = $('pick-message');
    message.textContent = '';
    if (i === j) {
      message.textContent = 'Pick two different genomes.';
      return;
    }
    if (!inRun(i)) {
      message.textContent = 'The pairs of ' + shorten(data.names[i], 40) + ' are not in this run (--shard).';
      return;
    }
    if (pairLength(i, j) === UNKNOWN) {
      message.textContent = 'This pair is not in this run.';
      return;
    }
    const a = data.order_of[i], b = data.order_of[j];
    let rows = null;
    if (a !== b) {
      const steps = pairSteps(a, b);
      if (steps === null) {
        message.textContent = core
          ? 'This page could not compute the scenario of this pair.'
          : 'The scenario of this pair is not in this page (see the note at the top).';
        return;
      }
      rows = scenarioRows(data.orders[a], steps);
    }
    state.shown = [i, j];
    $('first').value = data.names[i];
    $('second').value = data.names[j];
    $('pair').hidden = false;
    $('pair-title').textContent = data.names[i] + ' \u2192 ' + data.names[j];
    const back = pairLength(j, i);
    $('pair-info').textContent = describeLength(pairLength(i, j)) +
      (proven[a * M + b] === 1 ? ' (proven shortest)' : '') + '; back from the second to the first: ' +
      describeLength(back) + '. Mean length to all other genomes: ' + formatMean(meanFrom(i)) +
      ' from the first, ' + formatMean(meanFrom(j)) + ' from the second.' +
      (a === b ? ' The two gene orders are equal.' : '');
    drawFigure(rows === null ? [{ order: data.orders[a] }] : rows);
    $('pair-text').textContent = blockText(i, j, rows);
    drawOverlay();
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
      showPair(i, j);
  }

  // ---- wiring ----------------------------------------------------------------

  const byName = new Map();
  function fillNames() {
    const list = $('genome-names');
    const fragment = document.createDocumentFragment();
    data.names.forEach((name, i) => {
      if (!byName.has(name)) byName.set(name, i);
      const option = document.createElement('option');
      option.value = name;
      fragment.appendChild(option);
    });
    list.appendChild(fragment);
  }

  function pickByName(event) {
    event.preventDefault();
    const i = byName.get($('first').value), j = byName.get($('second').value);
    if (i === undefined || j === undefined) {
      $('pick-message').textContent = 'No genome of that name: ' +
        shorten(i === undefined ? $('first').value : $('second').value, 60);
      return;
    }
    showPair(i, j);
  }

  function hoverText(event) {
    const cell = cellAt(event);
    if (!cell) return;
    const [i, j] = cell;
    const mean = meanFrom(i);
    $('hover').textContent = shorten(data.names[i], 40) + ' \u2192 ' + shorten(data.names[j], 40) +
      ': ' + (i === j ? 'same genome' : describeLength(pairLength(i, j))) +
      (mean === null ? '' : ' (mean from the first: ' + mean.toFixed(2) + ')');
  }

  function pickClade(event) {
    const box = treeCanvas.getBoundingClientRect();
    const v = branchAt(event.clientX - box.left, event.clientY - box.top);
    state.clade = v === null || v === state.clade ? null : v;
    if (state.clade !== null) {
      const node = treeNodes[state.clade];
      const count = node.last - node.first + 1;
      $('hover').textContent = 'Clade of ' + count + (count === 1 ? ' genome: ' : ' genomes: ') +
        state.rows.slice(node.first, Math.min(node.last + 1, node.first + 6))
          .map((g) => shorten(data.names[g], 30)).join(', ') + (count > 6 ? ', \u2026' : '');
    }
    drawTree();
    drawOverlay();
  }

  async function start() {
    lengths = readLengths(await inflate(data.lengths));
    stepBytes = await inflate(data.steps);
    proven = await inflate(data.proven);
    try {
      core = await loadCore();
    } catch (error) {
      core = null;  // the stored scenarios still show; the rest say so
    }
    heatCanvas.className = 'heat';
    overlay.style.pointerEvents = 'none';
    treeCanvas.className = 'tree';
    map.append(treeCanvas, heatCanvas, overlay, rowLabels, colLabels);
    const order = $('row-order');
    if (!tree) {
      order.value = 'file';
      order.querySelector('option[value=tree]').disabled = true;
    }
    layoutMap();
    redraw();
    fillNames();
    heatCanvas.addEventListener('mousemove', hoverText);
    heatCanvas.addEventListener('click', (event) => {
      const cell = cellAt(event);
      if (cell) showPair(cell[0], cell[1]);
    });
    treeCanvas.addEventListener('click', pickClade);
    $('means-box').addEventListener('toggle', fillMeans);
    order.addEventListener('change', () => { state.clade = null; redraw(); });
    $('pick').addEventListener('submit', pickByName);
    $('explorer').hidden = false;
    showFirstPair();
    document.body.dataset.ready = 'true';
  }

  // For tests and the curious: the rows as drawn, and a pair by position.
  window.morvelReport = {
    rowOrder: () => state.rows.slice(),
    showPair: showPair,
    shownPair: () => (state.shown ? state.shown.slice() : []),
    pairText: () => $('pair-text').textContent,
  };

  start().catch((error) => {
    const p = document.createElement('p');
    p.className = 'note';
    p.textContent = 'The page could not start: ' + error;
    document.querySelector('main').appendChild(p);
  });
})();
