  // ---- the history on the tree (--ancestors) ---------------------------------
  //
  // The program puts this part into the page's script only when the page
  // carries a history (page_data.h: its "history" member), inside the same
  // closure, so that a branch's figure is drawn by the pair figure's code.
  // The tree is a cladogram: leaves one row each, internal nodes midway
  // between their first and last children, one column per depth.

  const hNodes = data.history.nodes;
  hNodes.forEach((n) => { n.children = []; });
  hNodes.forEach((n, k) => { if (n.parent >= 0) hNodes[n.parent].children.push(k); });
  const hFolded = new Set();
  // A branch with more events than this shows their count, not a mark each
  // (fewer where the columns are too narrow for five marks).
  const MAX_MARKS = 5;
  const H_ROW = 22, H_MARK = 9, H_LEFT = 8, H_LABELS = 260;
  let hCol = 130;
  const marksThatFit = () => Math.min(MAX_MARKS, Math.floor((hCol - 12) / (H_MARK + 2)));
  // The kinds' colours of the kind chart under the map.
  const kindColour = (kind) => css(sample(viridisStops, kind / 3 * 0.8));

  function depthOf(v) {
    if (hNodes[v].children.length === 0 || hFolded.has(v)) return 0;
    return 1 + Math.max(...hNodes[v].children.map(depthOf));
  }

  // Events on every branch below node v (its own branch not counted).
  function cladeEvents(v) {
    let total = 0;
    for (const c of hNodes[v].children) total += hNodes[c].events.length + cladeEvents(c);
    return total;
  }

  // Places (x, y) of the nodes shown: those under no folded node.
  function layoutHistory() {
    // As wide as the section where the columns can stay wide enough for a
    // mark or two; wider trees scroll in their box.
    const room = ($('history-tree').clientWidth || 900) - H_LEFT - H_LABELS;
    hCol = Math.max(36, Math.min(130, Math.floor(room / Math.max(1, depthOf(0)))));
    const at = new Map();
    let row = 0, deepest = 0;
    (function place(v, depth) {
      deepest = Math.max(deepest, depth);
      const n = hNodes[v];
      if (n.children.length === 0 || hFolded.has(v)) {
        at.set(v, { x: H_LEFT + depth * hCol, y: H_ROW / 2 + H_ROW * row++ });
        return;
      }
      for (const c of n.children) place(c, depth + 1);
      const first = at.get(n.children[0]), last = at.get(n.children[n.children.length - 1]);
      at.set(v, { x: H_LEFT + depth * hCol, y: (first.y + last.y) / 2 });
    })(0, 0);
    return { at, width: H_LEFT + deepest * hCol + H_LABELS, height: row * H_ROW + 4 };
  }

  // Branch k's events on its horizontal stretch: a mark each, or a count.
  function branchMarks(g, n, x0, x1, y) {
    const events = n.events;
    if (events.length > marksThatFit()) {
      g.appendChild(element('text', { class: 'event-count', x: (x0 + x1) / 2, y: y - 4,
        'text-anchor': 'middle', 'font-size': 11, 'data-count': events.length }, String(events.length)));
      return;
    }
    const start = x0 + (x1 - x0 - events.length * (H_MARK + 2)) / 2;
    events.forEach((e, s) => {
      const mark = element('rect', { class: 'event-mark', 'data-kind': KINDS[e.kind], fill: kindColour(e.kind),
        x: start + s * (H_MARK + 2), y: y - 6, width: H_MARK, height: 12, rx: 2 });
      mark.appendChild(element('title', {}, e.text));
      g.appendChild(mark);
    });
  }

  function nodeLabel(v, p) {
    const n = hNodes[v];
    const leaf = n.children.length === 0;
    let name = n.name + (n.undetermined ? ' ?' : '');
    if (hFolded.has(v)) name += ' (folded: ' + cladeEvents(v) + ' events in the clade)';
    const label = element('text', { class: 'node-name' + (n.undetermined ? ' undetermined' : ''),
      x: p.x + (leaf || hFolded.has(v) ? 6 : 4), y: leaf || hFolded.has(v) ? p.y + 4 : p.y - 5,
      'font-size': leaf ? 12 : 11, 'font-style': leaf ? 'normal' : 'italic',
      fill: n.undetermined ? '#a4002a' : '#1d1d1f', 'data-node': v, 'data-name': n.name,
      // A long name reaches over other branches: a click there is theirs.
      'pointer-events': 'none' }, name);
    if (n.undetermined)
      label.appendChild(element('title', {}, 'undetermined: an equally short history gives this node another order'));
    return label;
  }

  function drawHistory() {
    const { at, width, height } = layoutHistory();
    const svg = element('svg', { xmlns: SVG, width, height, viewBox: '0 0 ' + width + ' ' + height,
      role: 'img', 'aria-label': 'the history on the tree', class: 'history' });
    for (const [v, p] of at) {
      const n = hNodes[v];
      if (n.parent >= 0) {
        const q = at.get(n.parent);
        const g = element('g', { class: 'branch', 'data-child': v, 'data-parent-name': hNodes[n.parent].name,
          'data-child-name': n.name, cursor: 'pointer' });
        const d = 'M' + q.x + ' ' + q.y + 'V' + p.y + 'H' + p.x;
        g.appendChild(element('path', { d, fill: 'none', stroke: n.events.length ? '#333' : '#999',
          'stroke-width': n.events.length ? 2 : 1 }));
        // A wider, invisible line takes the clicks.
        g.appendChild(element('path', { class: 'hit', d: 'M' + q.x + ' ' + p.y + 'H' + p.x, stroke: 'transparent',
          'stroke-width': 14, fill: 'none' }));
        branchMarks(g, n, q.x, p.x, p.y);
        g.appendChild(element('title', {}, hNodes[n.parent].name + ' \u2192 ' + n.name + ': ' +
          describeLength(n.events.length)));
        g.addEventListener('click', () => showBranch(v));
        svg.appendChild(g);
      }
      if (n.children.length > 0) {
        const dot = element('circle', { class: 'clade', cx: p.x, cy: p.y, r: 4, cursor: 'pointer',
          fill: hFolded.has(v) ? '#fff' : '#333', stroke: '#333', 'data-node': v });
        dot.appendChild(element('title', {}, (hFolded.has(v) ? 'unfold ' : 'fold ') + n.name));
        dot.addEventListener('click', () => foldClade(v));
        svg.appendChild(dot);
      }
      svg.appendChild(nodeLabel(v, p));
    }
    $('history-tree').replaceChildren(svg);
  }

  function foldClade(v) {
    if (hFolded.has(v)) hFolded.delete(v); else hFolded.add(v);
    drawHistory();
  }

  // The branch to node k: its events as the events table writes them and
  // its figure from the parent's order to the child's.
  function showBranch(k) {
    const n = hNodes[k], parent = hNodes[n.parent];
    $('branch').hidden = false;
    $('branch-title').textContent = parent.name + ' \u2192 ' + n.name + ': ' + describeLength(n.events.length);
    const list = $('branch-events');
    list.replaceChildren(...n.events.map((e) => {
      const item = document.createElement('li');
      item.dataset.kind = KINDS[e.kind];
      item.textContent = e.text;
      return item;
    }));
    const rows = scenarioRows(parent.order, readSteps(base64Bytes(n.steps), { at: 0 }));
    // drawFigure draws into the pair's panel: the pair shown there is put
    // back once the branch's figure is taken out.
    const pairFigure = $('figure');
    const shown = Array.from(pairFigure.childNodes);
    drawFigure(rows);
    const drawn = Array.from(pairFigure.childNodes);
    pairFigure.replaceChildren(...shown);
    $('branch-figure').replaceChildren(...drawn);
  }

  // What the marks' colours mean, above the tree.
  function historyLegend() {
    const legend = document.createElement('p');
    legend.className = 'figure-legend history-legend';
    KINDS.forEach((name, kind) => {
      const item = document.createElement('span');
      item.className = 'item';
      item.dataset.kind = name;
      const swatch = element('svg', { width: H_MARK, height: 12, 'aria-hidden': 'true' });
      swatch.appendChild(element('rect', { width: H_MARK, height: 12, rx: 2, fill: kindColour(kind) }));
      item.append(swatch, name);
      legend.appendChild(item);
    });
    $('history-tree').before(legend);
  }

  historyLegend();
  drawHistory();
  // For tests: a branch by its child's place in the data block.
  window.morvelHistory = { showBranch, foldClade };

