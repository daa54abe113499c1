// The --report page in a real browser (Debian's Chromium, driven through
// playwright-core), at 1366x768: pairs reached by zooming the heat map and
// clicking their cells, by keyboard, by name and by a link show exactly the
// block the default mode prints for them, with their title and first figure
// rows in the window; the rows follow the --newick file's leaves; the page
// requests nothing; hostile names stay text; no label, in the markup or
// drawn on a canvas (also at pixel ratio 2), is under 10 CSS px and nothing
// overflows the window; at 1920x1080 a 37-gene figure fits the panel beside
// the map; the exported figure is well-formed SVG with
// every gene; the copied lengths are those of --lengths; without JavaScript
// the heat map is still there.
//
// Run as: node report.test.mjs BINARY PROJECT_ROOT WORK_DIR [pages|core|large|truth|history]
// ("core": the pages that compute the scenarios they do not store, among
// them a generated 2000 x 37 page; "large": the 1592-genome page; "truth":
// what the page says about a pair against the --json output, the marks of
// what each step moved, names found as typed, the first screen at both
// sizes, the exports for papers; "history": the page of --ancestors against
// its events table and ancestral orders).
// WORK_DIR holds package.json and package-lock.json (copied by CMake); the
// driver is installed there with `npm ci` when it is missing. Exits 77
// (skipped) when Chromium or the npm package cannot be had.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [BINARY, ROOT, WORK, PART = 'pages'] = process.argv.slice(2);
const SKIPPED = 77;
const CHROMIUM = '/usr/bin/chromium';

function skip(why) {
  console.log('SKIP: ' + why);
  process.exit(SKIPPED);
}

if (!fs.existsSync(CHROMIUM)) skip('needs the Debian package chromium');

function loadDriver() {
  const require = createRequire(path.join(WORK, 'package.json'));
  try {
    return require('playwright-core');
  } catch (e) {
    const r = spawnSync('npm', ['ci', '--no-audit', '--no-fund', '--prefix', WORK],
      { encoding: 'utf8', timeout: 300000 });
    if (r.error && r.error.code === 'ENOENT') skip('needs the Debian package npm');
    if (r.status !== 0)
      skip('needs the npm package playwright-core (npm ci failed: ' +
           String(r.stderr || r.error).trim().split('\n').slice(-1)[0] + ')');
    return require('playwright-core');
  }
}
const { chromium } = loadDriver();

let passed = 0, failed = 0;
const t0 = Date.now();
function check(condition, what) {
  if (process.env.MORVEL_TRACE) console.log(((Date.now() - t0) / 1000).toFixed(1), what.slice(0, 60));
  if (condition) {
    ++passed;
  } else {
    ++failed;
    console.log('FAIL: ' + what);
  }
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'morvel-browser-'));

function morvel(args, env = {}) {
  const r = spawnSync(BINARY, args, { encoding: 'utf8', maxBuffer: 1 << 28,
    env: { ...process.env, ...env } });
  if (r.status !== 0) throw new Error('morvel ' + args.join(' ') + ': ' + r.status + ' ' + r.stderr);
  return r.stdout;
}

// morvel run in the background; the promise settles when it ends.
function morvelLater(args) {
  return new Promise((done, fail) => {
    const child = spawn(BINARY, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('close', (status) => (status === 0 ? done()
      : fail(new Error('morvel ' + args.join(' ') + ': ' + status + ' ' + stderr))));
  });
}

// Genomes of a gene-order file as {name, line}, in file order.
function readGenomes(file) {
  const genomes = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const t = line.trim();
    if (!t || '#(]'.includes(t[0])) continue;
    if (t[0] === '>') genomes.push({ name: t.slice(1).trim(), line: '' });
    else genomes[genomes.length - 1].line += (genomes[genomes.length - 1].line ? ' ' : '') + t;
  }
  return genomes;
}

// The default mode's block for genomes i -> j of `genomes`, less its closing
// empty line: from a file of the first genome (so that genes keep their
// numbers, which order the gene sets), i and j; their pair is the fourth.
function cliBlock(genomes, i, j, options = []) {
  const file = path.join(tmp, 'pair.txt');
  fs.writeFileSync(file, [genomes[0], genomes[i], genomes[j]]
    .map((g) => '>' + g.name + '\n' + g.line + '\n').join(''));
  const blocks = morvel([...options, '-f', file]).split('\n\n');
  return blocks[3] + '\n';
}

// Leaf labels of a Newick text, in order (labels plain or single-quoted).
function newickLeaves(text) {
  const leaves = [];
  let at = 0;
  while (at < text.length) {
    const c = text[at];
    if (c === '\'') {
      let label = '';
      for (++at; ; ++at) {
        if (text[at] === '\'' && text[at + 1] === '\'') { label += '\''; ++at; continue; }
        if (text[at] === '\'') break;
        label += text[at];
      }
      leaves.push(label);
      ++at;
    } else if ('(),;:'.includes(c) || /\s/.test(c)) {
      if (c === ':') while (at + 1 < text.length && !'(),;'.includes(text[at + 1])) ++at;
      ++at;
    } else {
      let label = '';
      while (at < text.length && !'(),;:'.includes(text[at])) label += text[at++];
      leaves.push(label);
    }
  }
  return leaves;
}

let seed = 20251;
function random(n) {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
}

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Every text drawn on a canvas of the page, recorded as it is drawn with
// its size in CSS px on screen: the font's size in the context, times the
// scale of the context's transform, times the canvas's CSS pixels per
// bitmap pixel (a canvas not in the page counts the window's pixel ratio).
// The page's own idea of its sizes plays no part.
function recordCanvasText() {
  window.__canvasText = [];
  const proto = CanvasRenderingContext2D.prototype;
  for (const method of ['fillText', 'strokeText']) {
    const original = proto[method];
    proto[method] = function (text, ...rest) {
      const px = /(\d+(?:\.\d+)?)px/.exec(this.font);
      const t = this.getTransform();
      const canvas = this.canvas;
      const perPixel = canvas.isConnected && canvas.width > 0
        ? canvas.getBoundingClientRect().width / canvas.width : 1 / (window.devicePixelRatio || 1);
      window.__canvasText.push({ text: String(text), font: this.font,
        size: (px ? parseFloat(px[1]) : NaN) * Math.sqrt(Math.abs(t.a * t.d - t.b * t.c)) * perPixel });
      return original.call(this, text, ...rest);
    };
  }
}

async function openPage(browser, file, options = {}, hash = '') {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, ...options });
  await context.addInitScript(recordCanvasText);
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + file + hash);
  if (options.javaScriptEnabled !== false)
    await page.waitForSelector('body[data-ready=true]', { timeout: 60000 });
  return { page, context, requests, errors };
}

async function shownText(page) {
  return page.evaluate(() => document.getElementById('pair-text').textContent);
}

// The centre of the cell at map position (r, c) in the page, as the view now
// draws it, or null when it is out of view.
async function cellPoint(page, r, c) {
  const v = await page.evaluate(() => window.morvelReport.view());
  const box = await page.locator('canvas.heat').boundingBox();
  const x = (c + 0.5 - v.x) * v.k, y = (r + 0.5 - v.y) * v.k;
  if (x < 0 || y < 0 || x >= v.size || y >= v.size) return null;
  return { x: box.x + x, y: box.y + y, k: v.k, minPick: v.minPick };
}

// Whether the pair's title and the first two rows of its figure are inside
// the window.
async function pairInView(page) {
  return page.evaluate(() => {
    const inside = (e) => {
      const r = e.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight && r.left < window.innerWidth && r.right > 0;
    };
    const rows = Array.from(document.querySelectorAll('#figure g.row')).slice(0, 2);
    return inside(document.getElementById('pair-title')) && rows.length > 0 && rows.every(inside);
  });
}

// Clicks the cell at map position (r, c) the way a reader does: with the
// map in the window, a click where the cells are too small zooms in around
// the point, and a second click on the cell, now large, shows its pair.
async function reachCell(page, r, c) {
  await page.evaluate(() => document.getElementById('map').scrollIntoView({ block: 'start' }));
  for (let attempt = 0; attempt < 3; ++attempt) {
    const p = await cellPoint(page, r, c);
    if (p === null) throw new Error(`cell (${r}, ${c}) is out of view`);
    await page.mouse.click(p.x, p.y);
    if (p.k >= p.minPick) return;
  }
  throw new Error(`cell (${r}, ${c}) never became large enough to click`);
}

async function clickCells(page, genomes, count, options = []) {
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  const n = rows.length;
  let clicked = 0, inView = 0;
  while (clicked < count) {
    const r = random(n), c = random(n);
    if (r === c) continue;
    await page.click('#zoom-fit');
    await reachCell(page, r, c);
    const i = rows[r], j = rows[c];
    const title = await page.evaluate(() => document.getElementById('pair-title').textContent);
    check(title === genomes[i].name + ' \u2192 ' + genomes[j].name,
      `cell (${r}, ${c}) shows ${title}, not ${genomes[i].name} -> ${genomes[j].name}`);
    const want = cliBlock(genomes, i, j, options);
    const got = await shownText(page);
    check(got === want, `cell ${i} -> ${j}: text differs from the CLI block:\n${got}\n---\n${want}`);
    if (await pairInView(page)) ++inView;
    else check(false, `cell ${i} -> ${j}: the title or the first figure rows are out of the window`);
    // The way back to the map, as a reader takes it.
    if (await page.isVisible('#back-to-map')) await page.click('#back-to-map');
    ++clicked;
  }
  return inView;
}

async function pickByName(page, genomes, i, j, options = []) {
  await page.fill('#first', genomes[i].name);
  await page.fill('#second', genomes[j].name);
  await page.press('#second', 'Enter');
  const got = await shownText(page);
  check(got === cliBlock(genomes, i, j, options), `picked by name ${i} -> ${j}: text differs from the CLI`);
}

// The keyboard: the map takes the focus, arrow keys move from the pair
// shown, Enter shows the pair under the keyboard's cell, s swaps.
async function checkKeyboard(page, genomes) {
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  const [i0, j0] = await page.evaluate(() => window.morvelReport.shownPair());
  const r0 = rows.indexOf(i0), c0 = rows.indexOf(j0);
  await page.focus('canvas.heat');
  const down = r0 + 2 < rows.length ? 2 : -2, right = c0 + 3 < rows.length ? 3 : -3;
  for (let k = 0; k < Math.abs(down); ++k) await page.keyboard.press(down > 0 ? 'ArrowDown' : 'ArrowUp');
  for (let k = 0; k < Math.abs(right); ++k) await page.keyboard.press(right > 0 ? 'ArrowRight' : 'ArrowLeft');
  await page.keyboard.press('Enter');
  const i = rows[r0 + down], j = rows[c0 + right];
  const shown = await page.evaluate(() => window.morvelReport.shownPair());
  check(shown[0] === i && shown[1] === j, `the keys reach (${r0 + down}, ${c0 + right}): ${shown}`);
  if (i !== j) {
    check(await shownText(page) === cliBlock(genomes, i, j), 'the pair the keys reach shows its block');
    check(await pairInView(page), 'the pair the keys reach is in view');
    await page.focus('canvas.heat');
    await page.keyboard.press('s');
    check(await shownText(page) === cliBlock(genomes, j, i), 'the key s swaps first and second');
  }
}

// Links: #A/B with names percent-escaped, #3/17 with positions from 1; a
// pair shown writes its link into the address.
async function checkLinks(browser, html, genomes, pairs) {
  const byName = ([i, j]) => '#' + encodeURIComponent(genomes[i].name) + '/' + encodeURIComponent(genomes[j].name);
  const byPosition = ([i, j]) => '#' + (i + 1) + '/' + (j + 1);
  for (const [k, [i, j]] of pairs.entries()) {
    for (const hash of [k % 2 ? byPosition([i, j]) : byName([i, j])]) {
      const l = await openPage(browser, html, {}, hash);
      const shown = await l.page.evaluate(() => window.morvelReport.shownPair());
      check(shown[0] === i && shown[1] === j, `the link ${hash} shows ${i} -> ${j}: ${shown}`);
      check(await shownText(l.page) === cliBlock(genomes, i, j), `the link ${hash}: the pair's block`);
      check(await pairInView(l.page), `the link ${hash}: the pair is in view`);
      if (k === 0) {
        // A link followed in the open page (the address's fragment changes).
        const [a, b] = [j, (i + 7) % genomes.length];
        await l.page.evaluate((h) => { location.hash = h; }, k % 2 ? byName([a, b]) : byPosition([a, b]));
        await l.page.waitForFunction((p) => String(window.morvelReport.shownPair()) === p, String([a, b]),
          { timeout: 5000 }).catch(() => {});
        check(await shownText(l.page) === cliBlock(genomes, a, b), 'a changed fragment shows its pair');
      }
      await l.context.close();
    }
  }
}

// Every text on the page that is rendered is at least 10 CSS px (an SVG
// text at its size on screen), and nothing reaches past the window's right
// edge but inside a box that scrolls.
async function checkLayout(page, what) {
  const found = await page.evaluate(() => {
    const small = [], wide = [];
    const shown = (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
    for (const e of document.querySelectorAll('main *')) {
      if (!shown(e)) continue;
      const hasText = Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim());
      if (hasText) {
        let size = parseFloat(getComputedStyle(e).fontSize);
        if (e instanceof SVGElement && e.getScreenCTM()) size *= Math.abs(e.getScreenCTM().a);
        if (size < 9.99) small.push(e.tagName + ' ' + size.toFixed(1) + ' ' + e.textContent.slice(0, 20));
      }
      const r = e.getBoundingClientRect();
      if (r.right > window.innerWidth + 0.5) {
        let clipped = false;
        for (let a = e.parentElement; a && !clipped; a = a.parentElement)
          clipped = /auto|scroll|hidden/.test(getComputedStyle(a).overflowX) && a.getBoundingClientRect().right <= window.innerWidth + 0.5;
        if (!clipped) wide.push(e.tagName + '#' + e.id + '.' + e.className + ' ' + r.right.toFixed(0));
      }
    }
    return { small, wide, scroll: document.documentElement.scrollWidth, width: window.innerWidth };
  });
  check(found.small.length === 0, `${what}: labels under 10 px: ${found.small.slice(0, 5).join('; ')}`);
  check(found.wide.length === 0 && found.scroll <= found.width,
    `${what}: elements past the window's ${found.width} px: ${found.wide.slice(0, 5).join('; ')} (page ${found.scroll} px)`);
}

// The text drawn on the canvases (the names on the axes and at the tree's
// leaves, the scale bar) is at least 10 CSS px, at the whole map and zoomed
// in where names show: the names of the rows in view are among it.
async function checkCanvasText(page, what) {
  const drawn = async (k, x, y) => {
    await page.evaluate(([k, x, y]) => { window.__canvasText = []; window.morvelReport.setView(k, x, y); },
      [k, x, y]);
    return page.evaluate(() => window.__canvasText);
  };
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  const names = await page.evaluate(() => JSON.parse(document.getElementById('morvel-data').textContent).names);
  const all = await drawn(0, 0, 0);
  const at = Math.max(0, Math.floor(rows.length / 2) - 5);
  const zoomed = await drawn(20, at, at);
  const small = [...all, ...zoomed].filter((t) => !(t.size >= 9.99));
  check(small.length === 0, `${what}: canvas text under 10 CSS px: ` +
    small.slice(0, 4).map((t) => `${t.text.slice(0, 20)} ${t.size.toFixed(1)} (${t.font})`).join('; '));
  const texts = new Set(zoomed.map((t) => t.text.replace(/\u2026$/, '')));
  const inView = rows.slice(at, at + 3).map((g) => names[g]);
  check(inView.every((n) => Array.from(texts).some((t) => t.length > 0 && n.startsWith(t))),
    `${what}: the names of the rows in view are drawn (${inView.join(', ')}): ${Array.from(texts).slice(0, 4)}`);
}

// Export: the figure as SVG (well-formed XML, checked by Python's parser,
// with every gene of the pair) and PNG, the scenario text, the lengths of
// the marked clade as --lengths writes them.
async function checkExport(page, genomes, lengthsFile) {
  const [i, j] = await page.evaluate(() => window.morvelReport.shownPair());
  const saved = async (button) => {
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const file = path.join(tmp, download.suggestedFilename());
    await download.saveAs(file);
    return file;
  };
  const svgFile = await saved('#save-svg');
  const genes = genomes[i].line.split(/\s+/).map((g) => g.replace(/^-/, ''));
  const parse = spawnSync('/usr/bin/python3', ['-c', `
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
names = set()
for g in root.iter(ns + 'g'):
    if 'gene' in g.get('class', '').split():
        text = g.find(ns + 'text')
        title = g.find(ns + 'title')
        if text is not None: names.add(''.join(text.itertext()))
        if title is not None: names.add(title.text.lstrip('-'))
print(json.dumps(sorted(names)))`, svgFile], { encoding: 'utf8' });
  check(parse.status === 0, `the SVG parses as XML: ${parse.stderr}`);
  if (parse.status === 0) {
    const names = new Set(JSON.parse(parse.stdout));
    const missing = genes.filter((g) => !names.has(g));
    check(missing.length === 0, `the SVG holds every gene label: missing ${missing.slice(0, 5)}`);
  }
  const png = fs.readFileSync(await saved('#save-png'));
  check(png.length > 1000 && png.subarray(1, 4).toString() === 'PNG', 'the PNG is a PNG');
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
  await page.click('#copy-text');
  const clip = await page.evaluate(() => navigator.clipboard.readText());
  check(clip === cliBlock(genomes, i, j), 'the copied text is the pair\'s block');
  // The lengths of a clade: the same lines (first three columns) as --lengths.
  await page.click('#zoom-fit');
  await page.evaluate(() => document.getElementById('map').scrollIntoView({ block: 'start' }));
  const tree = await page.locator('canvas.tree').boundingBox();
  await page.mouse.click(tree.x + 6, tree.y + tree.height / 2);
  const clade = await page.evaluate(() => document.getElementById('hover').textContent);
  check(/^Clade of \d+ genomes?: /.test(clade), `a click on the tree marks a clade: ${clade}`);
  await page.click('#tsv-copy');
  const tsv = await page.evaluate(() => navigator.clipboard.readText());
  const lines = tsv.split('\n');
  const table = new Set(fs.readFileSync(lengthsFile, 'utf8').split('\n').map((l) => l.split('\t').slice(0, 3).join('\t')));
  check(lines[0] === 'first\tsecond\tlength' && lines.length > 3 && lines.slice(1, -1).every((l) => table.has(l)) &&
    lines[lines.length - 1] === '', `the clade's lengths are lines of --lengths: ${lines.slice(0, 3).join(' | ')}`);
  const count = Number(clade.match(/^Clade of (\d+)/)[1]);
  check(lines.length - 2 === count * (count - 1), `one line per ordered pair of the clade: ${lines.length - 2}`);
}

// The wheel zooms around the pointer, a drag pans without picking a pair,
// the overview moves the view, and a name on an axis shows whole on hover.
async function checkPanAndZoom(page) {
  const view = () => page.evaluate(() => window.morvelReport.view());
  await page.click('#zoom-fit');
  await page.evaluate(() => document.getElementById('map').scrollIntoView({ block: 'start' }));
  const box = await page.locator('canvas.heat').boundingBox();
  const px = box.width * 0.6, py = box.height * 0.4;
  const before = await view();
  const cellUnder = (v) => [Math.floor(v.y + py / v.k), Math.floor(v.x + px / v.k)];
  await page.mouse.move(box.x + px, box.y + py);
  await page.mouse.wheel(0, -600);
  await page.waitForFunction((k) => window.morvelReport.view().k > k, before.k);
  const zoomed = await view();
  check(JSON.stringify(cellUnder(zoomed)) === JSON.stringify(cellUnder(before)),
    `the wheel zooms around the pointer: ${cellUnder(before)} -> ${cellUnder(zoomed)}`);
  const shown = await page.evaluate(() => window.morvelReport.shownPair());
  await page.mouse.down();
  await page.mouse.move(box.x + px - 120, box.y + py - 60, { steps: 4 });
  await page.mouse.up();
  const panned = await view();
  check(Math.abs(panned.x - zoomed.x - 120 / zoomed.k) < 0.01 && Math.abs(panned.y - zoomed.y - 60 / zoomed.k) < 0.01,
    `a drag pans: ${JSON.stringify([zoomed.x, zoomed.y])} -> ${JSON.stringify([panned.x, panned.y])}`);
  check(JSON.stringify(await page.evaluate(() => window.morvelReport.shownPair())) === JSON.stringify(shown),
    'a drag shows no pair');
  // Two fingers moving apart zoom in around their middle, and pick nothing.
  const pinched = await page.evaluate(() => {
    const canvas = document.querySelector('canvas.heat');
    const box = canvas.getBoundingClientRect();
    const before = window.morvelReport.view();
    const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    const send = (type, id, x) => canvas.dispatchEvent(new PointerEvent(type,
      { pointerId: id, pointerType: 'touch', clientX: x, clientY: cy, bubbles: true, isPrimary: id === 11 }));
    send('pointerdown', 11, cx - 20);
    send('pointerdown', 12, cx + 20);
    send('pointermove', 12, cx + 60);
    send('pointerup', 12, cx + 60);
    send('pointerup', 11, cx - 20);
    return { before: before.k, after: window.morvelReport.view().k, shown: window.morvelReport.shownPair() };
  });
  check(Math.abs(pinched.after / pinched.before - 2) < 0.01 && JSON.stringify(pinched.shown) === JSON.stringify(shown),
    `a pinch zooms and picks nothing: ${JSON.stringify(pinched)}`);
  const corner = await page.locator('canvas.corner').boundingBox();
  await page.mouse.click(corner.x + corner.width - 12, corner.y + 110);
  const moved = await view();
  check(moved.y > panned.y && moved.x > panned.x, `the overview moves the view: ${moved.x}, ${moved.y}`);
  await page.evaluate(() => window.morvelReport.setView(20, 0, 0));
  const names = await page.locator('canvas.names').first().boundingBox();
  await page.mouse.move(names.x + names.width / 2, names.y + 3.5 * 20);
  const title = await page.evaluate(() => document.querySelector('canvas.names').title);
  const want = await page.evaluate(() =>
    JSON.parse(document.getElementById('morvel-data').textContent).names[window.morvelReport.rowOrder()[3]]);
  check(title === want, `a row name shows whole on hover: ${title}`);
}

// At 1920x1080 the pair stands beside the map, and a 37-gene figure fits
// its panel without scrolling sideways, its labels still 10 px or more.
async function checkWide(browser, html, genomes, what, options = {}) {
  const w = await openPage(browser, html, { viewport: { width: 1920, height: 1080 }, ...options });
  if (options.deviceScaleFactor) await checkCanvasText(w.page, `${what} at pixel ratio ${options.deviceScaleFactor}`);
  await clickCells(w.page, genomes, 2);
  const fit = await w.page.evaluate(() => {
    const box = document.getElementById('figure');
    const panel = document.getElementById('pair').getBoundingClientRect();
    const map = document.getElementById('map').getBoundingClientRect();
    return { beside: panel.left >= map.right, scroll: box.scrollWidth, client: box.clientWidth,
             genes: box.querySelectorAll('g.row')[0].querySelectorAll('g.gene').length,
             cut: box.querySelectorAll('g.gene title').length };
  });
  check(fit.beside && fit.genes === 37 && fit.scroll <= fit.client && fit.cut === 0,
    `${what} at 1920x1080: the figure fits the side panel, every name whole: ${JSON.stringify(fit)}`);
  await checkLayout(w.page, `${what} at 1920x1080`);
  check(w.errors.length === 0, `${what} at 1920x1080: script errors: ${w.errors.join('; ')}`);
  await w.context.close();
}

// The marked clade: zoom to it (button and double click), collapse it.
async function checkClade(page) {
  const tsv = await page.evaluate(() => window.morvelReport.lengthsTsv());
  const members = new Set(tsv.split('\n').slice(1, -1).map((l) => l.split('\t')[0]));
  await page.click('#clade-zoom');
  const v = await page.evaluate(() => window.morvelReport.view());
  const names = await page.evaluate(() => JSON.parse(document.getElementById('morvel-data').textContent).names);
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  const inView = rows.slice(Math.round(v.y), Math.round(v.y + v.size / v.k)).map((g) => names[g]);
  check(inView.length === members.size && inView.every((n) => members.has(n)),
    `zoom to clade shows its ${members.size} rows: ${inView.length} rows in view`);
  const treeBefore = await page.evaluate(() => document.querySelector('canvas.tree').toDataURL());
  await page.click('#clade-fold');
  await page.waitForTimeout(50);
  const treeAfter = await page.evaluate(() => document.querySelector('canvas.tree').toDataURL());
  check(await page.textContent('#clade-fold') === 'expand clade' && treeAfter !== treeBefore,
    'a clade collapses');
  await page.click('#clade-fold');
  check(await page.textContent('#clade-fold') === 'collapse clade', 'and expands');
  await page.click('#zoom-fit');
  await page.evaluate(() => document.getElementById('map').scrollIntoView({ block: 'start' }));
  const tree = await page.locator('canvas.tree').boundingBox();
  await page.mouse.dblclick(tree.x + 6, tree.y + tree.height / 2);
  const after = await page.evaluate(() => window.morvelReport.view());
  check(after.k > after.size / rows.length + 1e-9,
    'a double click on a branch zooms to its clade');
}

async function checkPages(browser) {
  // 168 distinct mitochondrial orders, with the tree.
  const unique = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_unique.txt');
  const genomes = readGenomes(unique);
  const html = path.join(tmp, 'unique.html');
  const nwk = path.join(tmp, 'unique.nwk');
  const table = path.join(tmp, 'unique.tsv');
  morvel(['-d', '-f', unique, '--report', html, '--newick', nwk, '--lengths', table]);
  const { page, requests, errors } = await openPage(browser, html);

  await checkLayout(page, 'the page as it opens');
  await checkCanvasText(page, 'the 168-genome page');
  await clickCells(page, genomes, 24);
  await pickByName(page, genomes, 3, 150);
  await pickByName(page, genomes, 150, 3);
  check(await page.evaluate(() => location.hash) === '#' + encodeURIComponent(genomes[150].name) + '/' +
    encodeURIComponent(genomes[3].name), 'the address names the pair shown');
  await checkKeyboard(page, genomes);
  await checkLayout(page, 'the 168-genome page with a pair');
  await checkPanAndZoom(page);
  const found = await page.evaluate((names) => names.map((n) => window.morvelReport.findGenomes(n)[0]),
    genomes.map((g) => g.name));
  check(found.every((k, i) => k === i), 'the search finds every genome by its whole name first');

  // The rows follow the tree file's leaves, and the page carries that file.
  const newick = fs.readFileSync(nwk, 'utf8');
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  check(JSON.stringify(rows.map((i) => genomes[i].name)) === JSON.stringify(newickLeaves(newick)),
    'heat map rows in the order of the --newick leaves');
  const pageNewick = await page.evaluate(() => document.getElementById('newick').textContent);
  check(pageNewick === newick, 'the page shows the --newick file');

  // The table of means: every genome once, longest mean first, and the
  // mean of a genome is that of its row of lengths from the distance mode.
  const distances = morvel(['-d', '-f', unique]).trim().split('\n').map((l) => l.split('\t'));
  const sums = new Map();
  for (const [from, , length] of distances) sums.set(from, (sums.get(from) || 0) + Number(length));
  await page.click('#means-box summary');
  // The table is filled on the details' toggle event, which fires after the click.
  await page.waitForFunction(() => document.querySelectorAll('#means tbody tr').length > 0,
    null, { timeout: 10000 }).catch(() => {});
  const means = await page.evaluate(() => Array.from(document.querySelectorAll('#means tbody tr'),
    (r) => [r.cells[0].textContent, Number(r.cells[1].textContent)]));
  check(means.length === genomes.length, `a mean for every genome: ${means.length}`);
  check(means.every((m, k) => k === 0 || means[k - 1][1] >= m[1]), 'means longest first');
  check(means.every(([name, m]) => Math.abs(sums.get(name) / (genomes.length - 1) - m) < 0.006),
    'each mean is its row of the distance mode over the other genomes');

  // A click on the tree marks a clade (checkExport), whose lengths are
  // copied; file order puts the rows back.
  await checkExport(page, genomes, table);
  await checkClade(page);
  await page.selectOption('#row-order', 'file');
  const fileRows = await page.evaluate(() => window.morvelReport.rowOrder());
  check(fileRows.every((g, k) => g === k), 'file order');

  // A 37-gene figure fits the width of a 1366-pixel screen.
  const fit = await page.evaluate(() => {
    const box = document.getElementById('figure');
    const svg = box.querySelector('svg');
    return { right: svg.getBoundingClientRect().right, scroll: box.scrollWidth, client: box.clientWidth,
             genes: svg.querySelectorAll('g.row')[0].querySelectorAll('g.gene').length };
  });
  check(fit.genes === 37 && fit.right <= 1366 && fit.scroll <= fit.client,
    `37-gene figure fits 1366 px: ${JSON.stringify(fit)}`);
  // Pointing at a step's row brings out its lines and fades the others.
  const second = page.locator('#figure g.row').nth(1).locator('text.rowlabel');
  await second.scrollIntoViewIfNeeded();
  await second.hover();
  const focus = await page.evaluate(() => {
    const svg = document.querySelector('#figure svg');
    const rows = svg.querySelectorAll('g.row');
    const opacity = (row) => row.querySelector('path.link') && getComputedStyle(row.querySelector('path.link')).strokeOpacity;
    return { on: rows[1].classList.contains('on'), mine: opacity(rows[1]), other: rows.length > 2 ? opacity(rows[2]) : null };
  });
  check(focus.on && Number(focus.mine) === 1 && (focus.other === null || focus.other === false || Number(focus.other) < 0.2),
    `hovering a row brings out its step's lines: ${JSON.stringify(focus)}`);
  const shot = path.join(tmp, 'figure.png');
  await page.locator('#pair').screenshot({ path: shot });
  check(fs.statSync(shot).size > 5000, 'a screenshot of the figure');
  if (process.env.MORVEL_KEEP_SCREENSHOT) fs.copyFileSync(shot, process.env.MORVEL_KEEP_SCREENSHOT);

  await checkWide(browser, html, genomes, 'the 168-genome page', { deviceScaleFactor: 2 });
  await checkLinks(browser, html, genomes, [[5, 120], [160, 2]]);
  check(requests.filter((r) => !r.startsWith('blob:') && !r.startsWith('data:')).length === 1 &&
        requests[0] === 'file://' + html,
    `the page requests nothing but itself: ${JSON.stringify(requests.slice(0, 5))}`);
  check(errors.length === 0, `no script errors: ${errors.join('; ')}`);

  // Long gene names (with anticodons) are labelled at 10 px or more, and the
  // 37-gene figure still fits 1366 px, the names on two lines.
  const sponge = path.join(ROOT, 'tests/data/demosponge/demosponge_78x37.txt');
  const spongeHtml = path.join(tmp, 'sponge.html');
  morvel(['-d', '-f', sponge, '--report', spongeHtml]);
  const sp = await openPage(browser, spongeHtml);
  const spongeGenomes = readGenomes(sponge);
  await clickCells(sp.page, spongeGenomes, 3);
  await checkLayout(sp.page, 'the demosponge page with a pair');
  const spongeFit = await sp.page.evaluate(() => {
    const box = document.getElementById('figure');
    return { scroll: box.scrollWidth, client: box.clientWidth, cut: box.querySelectorAll('g.gene title').length,
             wrapped: box.querySelectorAll('g.gene text tspan').length };
  });
  check(spongeFit.scroll <= spongeFit.client && spongeFit.cut === 0 && spongeFit.wrapped > 0,
    `demosponge figure fits 1366 px with every name whole: ${JSON.stringify(spongeFit)}`);
  await sp.context.close();
  await checkWide(browser, spongeHtml, spongeGenomes, 'the demosponge page');

  // Names that look like markup are shown as text and never run.
  const hostile = path.join(tmp, 'hostile.txt');
  const names = ['<script>window.__pwned=1</script>', '"\'><img src=x onerror=window.__pwned=2>',
    'close </script> and ]]> here', 'Grüne_Tür_€_𝔊', 'plain', 'tab\there \\ back\\slash'];
  const genes = ['<b>', '"q\'', '</script>', 'é', 'x]]>', 'g6'];
  // Signed gene numbers (1-based) of each genome.
  const lines = [[1, 2, 3, 4, 5, 6], [1, -4, -3, -2, 5, 6], [5, 6, 1, 2, 3, 4],
    [1, 3, 2, 4, -6, -5], [6, 5, 4, 3, 2, 1], [2, 1, 3, 4, 5, 6]];
  fs.writeFileSync(hostile, names.map((n, k) => '>' + n + '\n' +
    lines[k].map((v) => (v < 0 ? '-' : '') + genes[Math.abs(v) - 1]).join(' ') + '\n').join(''));
  const hostileHtml = path.join(tmp, 'hostile.html');
  const hostileTable = path.join(tmp, 'hostile.tsv');
  morvel(['-f', hostile, '--report', hostileHtml, '--lengths', hostileTable]);
  const h = await openPage(browser, hostileHtml);
  // The lengths of the whole map, copied: the names escaped as --lengths
  // escapes them (its first three columns, every pair once).
  await h.context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await h.page.click('#zoom-fit');
  await h.page.click('#tsv-copy');
  const copied = (await h.page.evaluate(() => navigator.clipboard.readText())).split('\n');
  const written = fs.readFileSync(hostileTable, 'utf8').split('\n').map((l) => l.split('\t').slice(0, 3).join('\t'));
  check(copied[0] === written[0] && JSON.stringify(copied.slice(1).sort()) === JSON.stringify(written.slice(1).sort()),
    `hostile names in the copied lengths are escaped as in --lengths:\n${copied.join('\n')}`);
  const hostileGenomes = readGenomes(hostile);
  for (let i = 0; i < names.length; ++i)
    for (let j = 0; j < names.length; ++j) {
      if (i === j) continue;
      await h.page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
      const title = await h.page.evaluate(() => document.getElementById('pair-title').textContent);
      check(title === names[i] + ' \u2192 ' + names[j], `hostile title ${i} -> ${j}: ${title}`);
      check(await shownText(h.page) === cliBlock(hostileGenomes, i, j), `hostile text ${i} -> ${j}`);
    }
  // The exported figure of a hostile pair is well-formed XML, its names text.
  const hostileSvg = path.join(tmp, 'hostile.svg');
  fs.writeFileSync(hostileSvg, await h.page.evaluate(() => window.morvelReport.figureSvg()));
  const parsed = spawnSync('/usr/bin/python3', ['-c', `
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print(''.join(root.find('{http://www.w3.org/2000/svg}title').itertext()))
print(len([e for e in root.iter() if not e.tag.startswith('{http://www.w3.org/2000/svg}')]))`, hostileSvg],
    { encoding: 'utf8' });
  check(parsed.status === 0 && parsed.stdout === names[names.length - 1] + ' \u2192 ' + names[names.length - 2] + '\n0\n',
    `a hostile pair's SVG parses, its title as text and no foreign element: ${parsed.stdout} ${parsed.stderr}`);
  const shownGenes = await h.page.evaluate(() =>
    Array.from(document.querySelectorAll('#figure g.row:first-child g.gene'), (g) => g.getAttribute('data-gene')));
  check(genes.every((g) => shownGenes.includes(g)), `gene names as text: ${JSON.stringify(shownGenes)}`);
  const pwned = await h.page.evaluate(() => [window.__pwned, document.querySelectorAll('img[src=x]').length]);
  check(pwned[0] === undefined && pwned[1] === 0, `nothing from the names ran: ${pwned}`);
  check(h.requests.length === 1, `hostile page requests: ${JSON.stringify(h.requests)}`);
  check(h.errors.length === 0, `hostile page script errors: ${h.errors.join('; ')}`);

  // A slice (--shard 2/3) of the bundled example: rows in file order, no
  // tree, the pairs of other slices blank and refused.
  const mito = path.join(ROOT, 'examples/mito.txt');
  const mitoGenomes = readGenomes(mito);
  for (const mode of [[], ['-d']]) {
    const page = path.join(tmp, 'same-output.html');
    check(morvel([...mode, '-f', mito]) === morvel([...mode, '-f', mito, '--report', page]) &&
      fs.statSync(page).size > 0, `standard output of ${mode.join(' ') || 'the default mode'} ` +
      'is the same with --report');
  }
  const shardHtml = path.join(tmp, 'shard.html');
  morvel(['-d', '-f', mito, '--shard', '2/3', '--report', shardHtml]);
  const sh = await openPage(browser, shardHtml);
  const shardRows = await sh.page.evaluate(() => window.morvelReport.rowOrder());
  check(shardRows.every((g, k) => g === k), 'a slice keeps file order');
  check(await sh.page.locator('#newick').count() === 0, 'a slice has no tree');
  check(/This report covers slice 2 of 3/.test(await sh.page.textContent('main')), 'slice note');
  await sh.page.evaluate(() => window.morvelReport.showPair(0, 1));
  check(/not in this run/.test(await sh.page.textContent('#pick-message')), 'pair outside the slice');
  await sh.page.evaluate(() => window.morvelReport.showPair(2, 5));
  check(await shownText(sh.page) === cliBlock(mitoGenomes, 2, 5), 'pair inside the slice');

  // Without JavaScript: the heat map picture and the note.
  const off = await openPage(browser, html, { javaScriptEnabled: false });
  const picture = await off.page.evaluate(() => {
    const img = document.querySelector('img.heat-picture');
    return img && img.complete ? img.naturalWidth : -1;
  });
  check(picture === genomes.length, `without JavaScript the heat map is a picture (${picture} px)`);
  const note = await off.page.locator('noscript p.note, p.note').first().textContent();
  check(/JavaScript is off/.test(note), 'without JavaScript a note says so');
}

// A page with room for few stored scenarios (a test hook narrows the
// budget) computes the others with its own copy of the scenario code: every
// pair is still reachable and shows the CLI's block, also with --improve, and
// the kinds cover every pair; nothing is requested for it. Without that
// copy, the page says which pairs it holds and refuses the others.
async function checkPageCore(browser) {
  const unique = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_unique.txt');
  const genomes = readGenomes(unique);
  const probe = path.join(tmp, 'probe.html');
  morvel(['-d', '-f', unique, '--report', probe], { MORVEL_TEST_REPORT_BUDGET: '20000' });
  for (const options of [[], ['--improve']]) {
    const small = path.join(tmp, 'small.html');
    morvel([...options, '-d', '-f', unique, '--report', small], { MORVEL_TEST_REPORT_BUDGET: '20000' });
    const s = await openPage(browser, small);
    const what = options.join(' ') || 'default';
    check(/^Every pair is one click away\. This page stores the scenarios of [\d,]+ of the 28,056 pairs/
      .test(await s.page.textContent('#held-note')), `${what}: the note says every pair is reachable`);
    check(/Steps of each kind over the scenarios of all 28,056 ordered pairs/
      .test(await s.page.textContent('#kinds')), `${what}: the kinds cover every pair`);
    await clickCells(s.page, genomes, 12, options);
    await pickByName(s.page, genomes, 160, 7, options);
    check(s.requests.length === 1, `${what}: small page requests: ${JSON.stringify(s.requests)}`);
    check(s.errors.length === 0, `${what}: small page script errors: ${s.errors.join('; ')}`);
    await s.context.close();
  }
  const full = path.join(tmp, 'full.html');
  morvel(['-d', '-f', unique, '--report', full]);
  const f = await openPage(browser, full);
  const s = await openPage(browser, probe);
  check(await s.page.textContent('#kinds') === await f.page.textContent('#kinds'),
    'the kinds of a page that computes scenarios equal those of a page that stores them all');
  await f.context.close();
  await s.context.close();
  const noCore = path.join(tmp, 'no-core.html');
  morvel(['-d', '-f', unique, '--report', noCore],
    { MORVEL_TEST_REPORT_BUDGET: '20000', MORVEL_TEST_REPORT_CORE: '0' });
  const nc = await openPage(browser, noCore);
  check(/^This page holds the scenarios of [\d,]+ of the 28,056 pairs: those whose first genome is one of genomes 1 to \d+/
    .test(await nc.page.textContent('#held-note')), 'without the core the note says which pairs are held');
  await nc.page.evaluate(() => window.morvelReport.showPair(150, 3));
  check(/not in this page/.test(await nc.page.textContent('#pick-message')), 'without the core a pair is refused');
  await nc.page.evaluate(() => window.morvelReport.showPair(0, 3));
  check(await shownText(nc.page) === cliBlock(genomes, 0, 3), 'without the core a held pair shows');
  await nc.context.close();
}

// The pages of real size at 1366x768: random pairs of the 1592-genome page
// (`large`) and of a generated 2000 x 37 page, most of whose scenarios the
// page computes (`core`), reached by zooming and clicking their cells.
async function checkLargePage(browser, file, html, count, what) {
  const genomes = readGenomes(file);
  const l = await openPage(browser, html);
  await checkLayout(l.page, what);
  await checkCanvasText(l.page, what);
  const inView = await clickCells(l.page, genomes, count);
  check(inView === count, `${what}: ${inView} of ${count} pairs in view`);
  await checkLayout(l.page, what + ' with a pair');
  check(l.errors.length === 0, `${what}: script errors: ${l.errors.join('; ')}`);
  check(l.requests.length === 1, `${what}: requests: ${JSON.stringify(l.requests.slice(0, 3))}`);
  await l.context.close();
}

// ---- what the page says, checked against the tool's other outputs ----------

// The --json lines of a run, by "first\tsecond".
function jsonPairs(file, options = []) {
  const out = path.join(tmp, 'pairs.jsonl');
  morvel([...options, '-d', '-f', file, '--json', out]);
  const pairs = new Map();
  for (const line of fs.readFileSync(out, 'utf8').split('\n')) {
    if (!line) continue;
    const p = JSON.parse(line);
    pairs.set(p.first_index - 1 + '\t' + (p.second_index - 1), p);
  }
  return pairs;
}

const sameSet = (a, b) => a.length === b.length && [...a].sort().join(' ') === [...b].sort().join(' ');

// The genes each figure row marks, by mark: [{moved, copy1, copy2}] for the
// rows after the first.
async function figureMarks(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#figure g.row'), (row) => {
    const of = (mark) => Array.from(row.querySelectorAll('g.gene.' + mark), (g) => g.getAttribute('data-gene'));
    return { moved: of('moved'), copy1: of('copy1'), copy2: of('copy2') };
  }).slice(1));
}

// What a step's marks must be, from the --json step and the order before
// it: an inversion its genes; a transposition the smaller of its blocks
// (either where they are equal); an inverse transposition the block whose
// genes changed strand; a TDRL its two gene sets, first copy first.
function expectedMarks(step, before) {
  const strand = new Map(before.map((g) => [g.replace(/^-/, ''), g.startsWith('-')]));
  const flipped = step.order.filter((g) => strand.get(g.replace(/^-/, '')) !== g.startsWith('-'))
    .map((g) => g.replace(/^-/, ''));
  const [a, b] = step.genes;
  switch (step.kind) {
    case 'inversion': return { moved: [a], copy1: [[]], copy2: [[]] };
    case 'transposition':
      return { moved: a.length === b.length ? [a, b] : [a.length < b.length ? a : b], copy1: [[]], copy2: [[]] };
    case 'inverse transposition': return { moved: [flipped], copy1: [[]], copy2: [[]] };
    default: return { moved: [[]], copy1: [a], copy2: [b] };
  }
}

// Pairs of the page whose scenarios, together, use every kind of step.
function pairsOfEveryKind(pairs, perKind) {
  const chosen = new Map();
  for (const kind of ['inversion', 'transposition', 'inverse transposition', 'tdrl']) {
    let found = 0;
    for (const [key, p] of pairs) {
      if (found === perKind) break;
      if (chosen.has(key) || !p.steps.some((s) => s.kind === kind)) continue;
      chosen.set(key, p);
      ++found;
    }
  }
  return Array.from(chosen.values());
}

async function checkMarks(page, genomes, pairs) {
  for (const p of pairsOfEveryKind(pairs, 4)) {
    const i = p.first_index - 1, j = p.second_index - 1;
    await page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
    const marks = await figureMarks(page);
    check(marks.length === p.steps.length, `${i} -> ${j}: a figure row per step`);
    let before = genomes[i].line.split(/\s+/);
    p.steps.forEach((step, r) => {
      const want = expectedMarks(step, before);
      const got = marks[r] || { moved: [], copy1: [], copy2: [] };
      for (const mark of ['moved', 'copy1', 'copy2'])
        check(want[mark].some((set) => sameSet(set, got[mark])),
          `${i} -> ${j} step ${r + 1} (${step.kind}): marked ${mark} ${JSON.stringify(got[mark])}, ` +
          `the event's ${JSON.stringify(want[mark])}`);
      before = step.order;
    });
  }
}

// The pair's line says what --json says: the length, and "proven shortest"
// or the lower bound, in both directions.
async function checkTruth(page, pairs, count) {
  const keys = Array.from(pairs.keys());
  for (let k = 0; k < count; ++k) {
    const p = pairs.get(keys[random(keys.length)]);
    const i = p.first_index - 1, j = p.second_index - 1;
    const back = pairs.get(j + '\t' + i);
    await page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
    const info = await page.textContent('#pair-info');
    const words = (q) => (q.proven ? ' (proven shortest)' : ' (the shortest is at least ' + q.lower_bound + ')');
    const length = (q) => q.length + (q.length === 1 ? ' rearrangement' : ' rearrangements');
    const want = length(p) + words(p) + '; back from the second to the first: ' + length(back) + words(back) + '.';
    check(info.startsWith(want), `${i} -> ${j}: "${info}" does not begin "${want}"`);
    const line = await page.textContent('#pair-truth');
    check(p.length === 0 ? line === '' : p.proven ? /^Proven shortest/.test(line)
      : line.includes('fewer than ' + length({ length: p.lower_bound })),
    `${i} -> ${j}: the line under the figure: ${line}`);
    const why = await page.textContent('#pair-directions');
    check((p.length !== back.length) === (why !== ''), `${i} -> ${j}: the two directions explained where they differ: ${why}`);
  }
}

// Names as people type them: any part, any case, blanks for '_'; the
// suggestions are exactly the genomes whose names hold every word (up to
// twelve), and the keyboard takes one.
async function checkNameSearch(page, genomes) {
  const holds = (name, query) => {
    const plain = name.toLowerCase().replace(/[_\s]+/g, ' ');
    return query.toLowerCase().replace(/[_\s]+/g, ' ').trim().split(' ').every((w) => plain.includes(w));
  };
  const target = genomes[37].name;  // Genus_species_ACCESSION
  const [genus, species, accession] = target.split('_');
  const queries = [genus.toLowerCase() + ' ' + species.toLowerCase(), accession.toLowerCase(),
    species.toUpperCase() + '_' + genus.slice(0, 3), genus.toLowerCase(), 'zz no such genome'];
  for (const query of queries) {
    await page.fill('#first', '');
    await page.type('#first', query);
    const shown = await page.evaluate(() => Array.from(document.querySelectorAll('#first-list li'),
      (li) => Number(li.dataset.genome)));
    const matching = genomes.map((g, k) => k).filter((k) => holds(genomes[k].name, query));
    check(shown.length === Math.min(12, matching.length) && shown.every((k) => matching.includes(k)),
      `"${query}": suggestions ${shown.length}, genomes that match ${matching.length}`);
    if (matching.includes(37) && matching.length <= 12) {
      check(shown.includes(37), `"${query}" suggests ${target}`);
      for (let n = 0; n <= shown.indexOf(37); ++n) await page.press('#first', 'ArrowDown');
      await page.press('#first', 'Enter');
      check(await page.inputValue('#first') === target, `"${query}": the keyboard picks ${target}`);
    }
  }
  // A query that matches one genome picks it on "show".
  const unique = accession.toLowerCase();
  await page.fill('#first', unique);
  await page.fill('#second', genomes[2].name.toLowerCase().replace(/_/g, ' '));
  await page.click('#pick button[type=submit]');
  check(JSON.stringify(await page.evaluate(() => window.morvelReport.shownPair())) === JSON.stringify([37, 2]),
    'partial, lower-case names pick their pair');
  await page.fill('#first', 'zz no such genome');
  await page.click('#pick button[type=submit]');
  check(/^No genome matches/.test(await page.textContent('#pick-message')), 'a name that matches nothing says so');
  // Marking genomes by a word marks as many as have it.
  await page.fill('#mark', genus.toLowerCase());
  const marked = await page.textContent('#hover');
  const count = genomes.filter((g) => holds(g.name, genus)).length;
  check(marked.startsWith(count + (count === 1 ? ' genome matches' : ' genomes match')),
    `marking "${genus}": ${marked}, ${count} names hold it`);
  await page.fill('#mark', '');
}

// The exported figure: well-formed SVG with the two names, every step's
// event as the text block writes it, and the legend's words.
async function checkFigureExport(page, genomes, i, j) {
  await page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
  const file = path.join(tmp, 'figure.svg');
  fs.writeFileSync(file, await page.evaluate(() => window.morvelReport.figureSvg()));
  const parsed = spawnSync('/usr/bin/python3', ['-c', `
import sys, json, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
print(json.dumps([''.join(t.itertext()) for t in root.iter(ns + 'text')]))`, file], { encoding: 'utf8' });
  check(parsed.status === 0, `the figure's SVG parses: ${parsed.stderr}`);
  if (parsed.status !== 0) return;
  const texts = JSON.parse(parsed.stdout);
  check(texts.includes(genomes[i].name + ' \u2192 ' + genomes[j].name), 'the exported figure names the pair');
  const events = cliBlock(genomes, i, j).split('\n').filter((l) => l.startsWith('\t')).map((l) => l.slice(1));
  check(events.length > 0 && events.every((e, r) => texts.includes((r + 1) + '  ' + e)),
    `the exported figure has every event, numbered: ${JSON.stringify(events)}`);
  const legend = await page.evaluate(() => Array.from(document.querySelectorAll('#figure-legend .item'), (e) => e.textContent));
  check(legend.length > 3 && legend.every((t) => texts.includes(t)), 'the exported figure has the legend');
  // The PNGs are the SVGs drawn at twice their size.
  for (const [button, svg] of [['#save-png', () => window.morvelReport.figureSvg()], ['#map-png', () => window.morvelReport.mapSvg()]]) {
    const size = await page.evaluate((text) => {
      const root = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
      return [Number(root.getAttribute('width')), Number(root.getAttribute('height'))];
    }, await page.evaluate(svg));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
    const png = fs.readFileSync(await download.path());
    const signature = png.subarray(0, 8).toString('hex') === '89504e470d0a1a0a';
    const width = png.readUInt32BE(16), height = png.readUInt32BE(20);
    check(signature && width === Math.round(2 * size[0]) && height === Math.round(2 * size[1]),
      `${button} saves a PNG twice the SVG's ${size}: ${width} x ${height}`);
  }
  const map = path.join(tmp, 'map.svg');
  fs.writeFileSync(map, await page.evaluate(() => window.morvelReport.mapSvg()));
  const mapParsed = spawnSync('/usr/bin/python3', ['-c', `
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
ns = '{http://www.w3.org/2000/svg}'
print(len(list(root.iter(ns + 'image'))), 'rearrangements' in [''.join(t.itertext()) for t in root.iter(ns + 'text')])`, map],
  { encoding: 'utf8' });
  check(mapParsed.stdout === '1 True\n', `the exported map has its picture and legend: ${mapParsed.stdout} ${mapParsed.stderr}`);
}

// The whole map, its legend and the line under it inside the window as
// the page opens; the header names the file, not its folder; a cell's
// tooltip names its pair and length as -d does.
async function checkFirstScreen(browser, file, html, what) {
  const lines = morvel(['-d', '-f', file]).trim().split('\n').map((l) => l.split('\t'));
  const length = new Map(lines.map(([a, b, v]) => [a + '\t' + b, v]));
  const genomes = readGenomes(file);
  for (const viewport of [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }]) {
    const o = await openPage(browser, html, { viewport });
    const boxes = await o.page.evaluate(() => ['canvas.heat', '.map-box svg.legend', '#hover'].map((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { s, top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    }));
    const size = `${what} at ${viewport.width}x${viewport.height}`;
    for (const b of boxes)
      check(b.top >= 0 && b.left >= 0 && b.bottom <= viewport.height && b.right <= viewport.width,
        `${size}: ${b.s} in the window: ${JSON.stringify(b)}`);
    const view = await o.page.evaluate(() => window.morvelReport.view());
    check(Math.abs(view.k * genomes.length - view.size) < 1e-6, `${size}: the map opens whole`);
    const header = await o.page.evaluate(() => document.querySelector('h1').textContent + ' ' +
      document.getElementById('summary').textContent);
    check(header.includes(path.basename(file)) && !header.includes(path.dirname(file)),
      `${size}: the header names the file, not its folder: ${header}`);
    const rows = await o.page.evaluate(() => window.morvelReport.rowOrder());
    for (let k = 0; k < 3; ++k) {
      const r = random(genomes.length), c = random(genomes.length);
      if (r === c) continue;
      const p = await cellPoint(o.page, r, c);
      await o.page.mouse.move(p.x, p.y);
      const title = await o.page.evaluate(() => document.querySelector('canvas.heat').title);
      const [a, b] = [genomes[rows[r]].name, genomes[rows[c]].name];
      const v = Number(length.get(a + '\t' + b));
      check(title.startsWith(a + ' \u2192 ' + b + ': ' + v + (v === 1 ? ' rearrangement' : ' rearrangements')),
        `${size}: the tooltip of cell (${r}, ${c}): ${title}`);
    }
    check(o.errors.length === 0, `${size}: script errors: ${o.errors.join('; ')}`);
    await o.context.close();
  }
}

// Keys: from the whole map an arrow zooms to a visible cell; Ctrl and an
// arrow go to the next column of another length in the row, as -d says.
async function checkKeys(page, file) {
  const genomes = readGenomes(file);
  const lines = morvel(['-d', '-f', file]).trim().split('\n').map((l) => l.split('\t'));
  const length = new Map(lines.map(([a, b, v]) => [a + '\t' + b, Number(v)]));
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  await page.click('#zoom-fit');
  await page.focus('canvas.heat');
  await page.keyboard.press('ArrowRight');
  const v = await page.evaluate(() => window.morvelReport.view());
  check(v.k >= v.minPick, `an arrow key zooms to cells that can be seen: ${v.k}`);
  const at = await page.evaluate(() => window.morvelReport.cursor());
  check(await cellPoint(page, at[0], at[1]) !== null, 'the keyboard cell is in view');
  const lengthAt = (r, c) => (r === c ? 0 : length.get(genomes[rows[r]].name + '\t' + genomes[rows[c]].name));
  for (let k = 0; k < 5; ++k) {
    const [r, c] = await page.evaluate(() => window.morvelReport.cursor());
    await page.keyboard.press('Control+ArrowRight');
    const next = await page.evaluate(() => window.morvelReport.cursor());
    let want = c;
    while (want + 1 < rows.length) { ++want; if (lengthAt(r, want) !== lengthAt(r, c)) break; }
    check(next[0] === r && next[1] === want, `Ctrl+ArrowRight from (${r}, ${c}) goes to column ${want}: ${next}`);
    check(await cellPoint(page, next[0], next[1]) !== null, 'and it is in view');
  }
}

// A click within a few pixels of a branch, found by its drawn pixels,
// marks a clade.
async function checkTreeClicks(page) {
  await page.click('#zoom-fit');
  await page.evaluate(() => document.getElementById('map').scrollIntoView({ block: 'start' }));
  const inked = await page.evaluate(() => {
    const c = document.querySelector('canvas.tree');
    const ratio = c.width / c.getBoundingClientRect().width;
    const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const points = [];
    for (let y = 2; y < c.height; y += Math.max(1, Math.floor(c.height / 60)))
      for (let x = 2; x < c.width - 30; ++x)
        if (pixels[(y * c.width + x) * 4 + 3] > 128) { points.push([x / ratio, y / ratio]); break; }
    return points;
  });
  let hit = 0;
  for (const [x, y] of inked.slice(0, 20)) {
    await page.evaluate(() => window.morvelReport.unmarkClade());
    const now = await page.locator('canvas.tree').boundingBox();
    await page.mouse.click(now.x + x + 3, now.y + y + 2);
    if (await page.evaluate(() => window.morvelReport.clade() !== null)) ++hit;
  }
  check(inked.length >= 10 && hit === Math.min(20, inked.length),
    `clicks 3 px beside a drawn branch mark a clade: ${hit} of ${Math.min(20, inked.length)}`);
}

// GenBank records as {name, organism, lineage}: the name as the page
// writes it by default (the accession with its version), the lineage lines
// of the ORGANISM block joined.
function genbankRecords(file) {
  return fs.readFileSync(file, 'utf8').replace(/\r\n/g, '\n').split(/^\/\/\s*$/m).filter((r) => /^LOCUS/m.test(r)).map((r) => {
    const block = /^ {2}ORGANISM {2}(.*)\n((?: {12}.*\n)*)/m.exec(r);
    return { name: /^VERSION\s+(\S+)/m.exec(r)[1], organism: block[1].trim(),
             lineage: block[2].split('\n').map((l) => l.trim()).join(' ').trim() };
  });
}

// Annotated records: the name fields find genomes by organism, and
// "mark genomes" marks those of a lineage.
async function checkOrigins(browser) {
  const file = path.join(ROOT, 'tests/data/genbank/marine_turtles_31.gb');
  const html = path.join(tmp, 'turtles.html');
  morvel(['-d', '-f', file, '--report', html]);
  const records = genbankRecords(file);
  const o = await openPage(browser, html);
  const holds = (text, query) => query.toLowerCase().split(' ').every((w) => text.toLowerCase().includes(w));
  for (const query of ['chelonia mydas', 'lepidochelys']) {
    await o.page.fill('#first', '');
    await o.page.type('#first', query);
    const shown = await o.page.evaluate(() => Array.from(document.querySelectorAll('#first-list li'),
      (li) => li.textContent.split(' \u2014 ')[0]));
    const want = records.filter((r) => holds(r.organism, query)).map((r) => r.name);
    check(sameSet(shown, want), `"${query}" suggests the records of that organism: ${shown}, not ${want}`);
  }
  for (const lineage of ['Dermochelyidae', 'Cheloniidae', 'Testudines']) {
    await o.page.fill('#mark', lineage);
    const count = records.filter((r) => holds(r.lineage, lineage)).length;
    check((await o.page.textContent('#hover')).startsWith(count + ' genomes match'),
      `marking the lineage ${lineage}: ${count} records`);
  }
  // A pair's title is followed by each genome's organism and lineage, as its
  // record gives them.
  for (const [i, j] of [[0, 1], [5, 2], [30, 17]]) {
    await o.page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
    const line = await o.page.textContent('#pair-origins');
    const names = (await o.page.textContent('#pair-title')).split(' \u2192 ');
    for (const r of names.map((name) => records.find((record) => record.name === name)))
      check(line.includes(r.organism) && line.includes(r.lineage.replace(/\.$/, '')),
        `the origins under the title of ${i} -> ${j} name ${r.organism} and its lineage: ${line}`);
  }
  check(o.errors.length === 0, `turtles: script errors: ${o.errors.join('; ')}`);
  await o.context.close();
}

async function checkTruthPages(browser) {
  await checkOrigins(browser);
  const unique = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_unique.txt');
  const genomes = readGenomes(unique);
  const html = path.join(tmp, 'truth.html');
  const table = path.join(tmp, 'truth.tsv');
  morvel(['-d', '-f', unique, '--report', html, '--lengths', table]);
  const pairs = jsonPairs(unique);
  const { page, errors } = await openPage(browser, html);
  await checkTruth(page, pairs, 40);
  await checkMarks(page, genomes, pairs);
  await checkNameSearch(page, genomes);
  await checkFigureExport(page, genomes, 3, 150);
  const all = await page.evaluate(() => window.morvelReport.allLengths());
  check(all === fs.readFileSync(table, 'utf8'), '"save all lengths" is the --lengths file');
  await checkKeys(page, unique);
  await checkTreeClicks(page);
  // The other direction's link shows it.
  const differ = Array.from(pairs.values()).find((p) => p.length !== pairs.get((p.second_index - 1) + '\t' + (p.first_index - 1)).length);
  await page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [differ.first_index - 1, differ.second_index - 1]);
  await page.click('#other-direction');
  await page.waitForFunction((want) => JSON.stringify(window.morvelReport.shownPair()) === want,
    JSON.stringify([differ.second_index - 1, differ.first_index - 1]), { timeout: 5000 }).catch(() => {});
  check(JSON.stringify(await page.evaluate(() => window.morvelReport.shownPair())) ===
    JSON.stringify([differ.second_index - 1, differ.first_index - 1]), 'the link shows the other direction');
  check(errors.length === 0, `script errors: ${errors.join('; ')}`);

  // Where the page has its core, the highest level, computed in the page,
  // is the text of --improve=4, and its line says what --json says of it.
  if (fs.readFileSync(html, 'utf8').includes('"core":"')) {
    // Only the chosen pairs run at the highest level: all 28,056 would take
    // a quarter of an hour of processor time.
    const chosen = pairsOfEveryKind(pairs, 2);
    const list = path.join(tmp, 'chosen_pairs.txt');
    fs.writeFileSync(list, chosen.map((p) =>
      genomes[p.first_index - 1].name + '\t' + genomes[p.second_index - 1].name + '\n').join(''));
    const best = jsonPairs(unique, ['--improve=4', '--pairs', list]);
    for (const p of chosen) {
      const i = p.first_index - 1, j = p.second_index - 1;
      await page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
      await page.click('#compute-best');
      check(await shownText(page) === cliBlock(genomes, i, j, ['--improve=4']),
        `${i} -> ${j}: computed in the page, the text of --improve=4`);
      const q = best.get(i + '\t' + j);
      const line = await page.textContent('#pair-truth');
      check(q.proven === /^Proven shortest/.test(line), `${i} -> ${j} at --improve=4: ${line}`);
      check(!(await page.isHidden('#pair-level')), 'the computed scenario is labelled');
    }
  }
  await page.context().close();

  // The first screen of the 400-genome and the 1592-genome pages.
  const generated = path.join(tmp, 'orders400.txt');
  fs.writeFileSync(generated, spawnSync('/usr/bin/python3', [path.join(ROOT, 'bench/gen_orders.py'), '400', '37',
    '--names', 'mito', '--seed', '3'], { encoding: 'utf8', maxBuffer: 1 << 26 }).stdout);
  const html400 = path.join(tmp, 'orders400.html');
  morvel(['-d', '-f', generated, '--report', html400]);
  await checkFirstScreen(browser, generated, html400, 'the 400-genome page');
  const all1592 = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_all.txt');
  const html1592 = path.join(tmp, 'all1592.html');
  morvel(['-d', '-f', all1592, '--report', html1592]);
  await checkFirstScreen(browser, all1592, html1592, 'the 1592-genome page');
}

// A build without the page core leaves its checks out, before any browser starts.
// ---- the history of --ancestors ---------------------------------------------

// The events table (--events) by branch: "parent\tchild" -> event texts in
// step order (none for a branch without events).
function eventsByBranch(file) {
  const branches = new Map();
  for (const line of fs.readFileSync(file, 'utf8').split('\n').slice(1)) {
    if (!line) continue;
    const [parent, child, , step, , event] = line.split('\t');
    const key = parent + '\t' + child;
    if (!branches.has(key)) branches.set(key, []);
    if (step !== '0') branches.get(key).push(event);
  }
  return branches;
}

// The --ancestors-orders file: node name -> {order, undetermined}.
function ancestralOrders(file) {
  const nodes = new Map();
  let undetermined = false, name = null;
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('# undetermined')) undetermined = true;
    else if (line.startsWith('>')) name = line.slice(1);
    else if (line && !line.startsWith('#') && name !== null) {
      nodes.set(name, { order: line.trim().split(/\s+/), undetermined });
      name = null;
      undetermined = false;
    }
  }
  return nodes;
}

// The branches drawn: [{parent, child, marks, count}], `marks` the event
// marks on it, `count` the number written where it shows one.
async function drawnBranches(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('#history-tree g.branch'), (g) => {
    const count = g.querySelector('text.event-count');
    return { key: g.dataset.parentName + '\t' + g.dataset.childName, child: g.dataset.child,
      marks: g.querySelectorAll('rect.event-mark').length, count: count ? Number(count.textContent) : null };
  }));
}

// One page with --ancestors: every branch of the events table drawn with a
// mark per event (or their count), a click on each branch lists exactly its
// events and draws its figure from the parent's order to the child's; nodes
// the orders file calls undetermined are marked; a folded clade keeps its
// event count and hides its branches.
async function checkHistoryPage(browser, what, file, options) {
  const html = path.join(tmp, 'history.html');
  const events = path.join(tmp, 'history.tsv');
  const orders = path.join(tmp, 'history.orders');
  morvel(['-d', '-f', file, ...options, '--events', events, '--ancestors-orders', orders, '--report', html]);
  const table = eventsByBranch(events);
  const nodes = ancestralOrders(orders);
  const l = await openPage(browser, html);
  const page = l.page;
  const drawn = await drawnBranches(page);
  check(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
    `${what}: the page is no wider than the window`);
  check(drawn.length === table.size, `${what}: ${drawn.length} branches drawn, the table has ${table.size}`);
  let many = 0;
  for (const b of drawn) {
    const want = table.get(b.key);
    check(want !== undefined, `${what}: branch ${b.key} is not in the events table`);
    if (!want) continue;
    const shown = b.count === null ? b.marks : b.count;
    if (b.count !== null) ++many;
    check(shown === want.length && (b.count === null || b.marks === 0),
      `${what}: branch ${b.key} shows ${b.marks} marks / count ${b.count}, the table has ${want.length} events`);
  }
  for (const b of drawn) {
    const want = table.get(b.key) || [];
    await page.locator(`#history-tree g.branch[data-child="${b.child}"] path.hit`).click({ force: true });
    const shown = await page.evaluate(() => ({
      title: document.getElementById('branch-title').textContent,
      events: Array.from(document.querySelectorAll('#branch-events li'), (li) => li.textContent),
      rows: Array.from(document.querySelectorAll('#branch-figure g.row'), (row) =>
        Array.from(row.querySelectorAll('g.gene'), (g) => (g.classList.contains('rev') ? '-' : '') + g.dataset.gene)),
    }));
    check(JSON.stringify(shown.events) === JSON.stringify(want),
      `${what}: a click on ${b.key} lists ${JSON.stringify(shown.events)}, the table ${JSON.stringify(want)}`);
    const [parent, child] = b.key.split('\t');
    check(shown.title.startsWith(parent + ' \u2192 ' + child + ': '),
      `${what}: a click on ${b.key} shows the branch "${shown.title}"`);
    check(shown.rows.length === want.length + 1 &&
      shown.rows[0].join(' ') === nodes.get(parent).order.join(' ') &&
      shown.rows[shown.rows.length - 1].join(' ') === nodes.get(child).order.join(' '),
      `${what}: the figure of ${b.key} goes from the parent's order to the child's`);
  }
  const uncoloured = await page.evaluate(() => {
    const swatch = new Map(Array.from(document.querySelectorAll('.history-legend .item'),
      (item) => [item.dataset.kind, item.querySelector('rect').getAttribute('fill')]));
    return Array.from(document.querySelectorAll('#history-tree rect.event-mark'))
      .filter((mark) => swatch.get(mark.dataset.kind) !== mark.getAttribute('fill')).length;
  });
  check(uncoloured === 0, `${what}: ${uncoloured} marks differ from the legend's colour of their kind`);
  const marked = await page.evaluate(() => Array.from(
    document.querySelectorAll('#history-tree text.node-name.undetermined'), (t) => t.dataset.name));
  const undetermined = [...nodes].filter(([, n]) => n.undetermined).map(([name]) => name);
  check(sameSet(marked, undetermined), `${what}: undetermined nodes marked ${marked}, the orders file ${undetermined}`);
  // Fold the first internal node below the root that has a clade of its own.
  const clade = await page.evaluate(() => {
    const dots = Array.from(document.querySelectorAll('#history-tree circle.clade'));
    return dots.length > 1 ? dots[1].dataset.node : null;
  });
  if (clade !== null) {
    const below = (name) => [...table.keys()].filter((k) => k.startsWith(name + '\t')).map((k) => k.split('\t')[1]);
    const name = await page.evaluate((v) => document.querySelector(`#history-tree text.node-name[data-node="${v}"]`)
      .dataset.name, clade);
    const sum = (n, of) => below(n).reduce((t, c) => t + of(n, c) + sum(c, of), 0);
    const inside = sum(name, (n, c) => table.get(n + '\t' + c).length);
    const hidden = sum(name, () => 1);
    await page.locator(`#history-tree circle.clade[data-node="${clade}"]`).click();
    const after = await drawnBranches(page);
    const label = await page.evaluate((v) => document.querySelector(`#history-tree text.node-name[data-node="${v}"]`)
      .textContent, clade);
    check(after.length === drawn.length - hidden, `${what}: folding ${name} hides its ${hidden} branches`);
    check(label.includes(inside + ' events in the clade'), `${what}: the folded ${name} says "${label}", the table ${inside} events`);
  }
  check(l.errors.length === 0, `${what}: script errors: ${l.errors.join('; ')}`);
  await l.context.close();
  return many;
}

async function checkHistory(browser) {
  // A cherry with one inversion (its root undetermined) under a clade that
  // shares a TDRL.
  const small = path.join(tmp, 'small.txt');
  fs.writeFileSync(small, '>A\na b c d e f\n>B\na -d -c -b e f\n>C\na c e b d f\n>D\na c e b d f\n' +
    '>E\na b c d e f\n>F\na b c d e f\n');
  const nwk = path.join(tmp, 'small.nwk');
  fs.writeFileSync(nwk, '(((A,B)x,(C,D)y)w,(E,F)z)root;');
  await checkHistoryPage(browser, 'the small tree', small, ['--ancestors=' + nwk]);
  // Simulated trees, one with branches of many events.
  const simulator = path.join(path.dirname(BINARY), 'morvel-simulate');
  check(fs.existsSync(simulator), 'morvel-simulate is built beside morvel');
  let many = 0;
  for (const [seed, events] of [[3, ['--rate', '0.5']], [5, ['--per-branch', '9']]]) {
    const orders = path.join(tmp, 'sim.txt'), tree = path.join(tmp, 'sim.nwk');
    const sim = spawnSync(simulator, ['--leaves', '12', '--genes', '30', ...events,
      '--seed', String(seed), '--orders', orders, '--newick', tree], { encoding: 'utf8' });
    check(sim.status === 0, 'morvel-simulate: ' + sim.stderr);
    many += await checkHistoryPage(browser, `the simulated tree (seed ${seed}, ${events.join(' ')})`, orders,
      ['--ancestors=' + tree]);
  }
  check(many > 0, 'some branch has so many events that it shows their count');
  // Real records on their taxonomy: a deep tree of 200 leaves.
  await checkHistoryPage(browser, 'the chordates on their taxonomy',
    path.join(ROOT, 'tests/data/genbank/chordates_200.gb.gz'),
    ['--genes=common', '--circular=cox1', '--ancestors=taxonomy']);
  // Without --ancestors, no history.
  const plain = path.join(tmp, 'plain.html');
  morvel(['-d', '-f', small, '--report', plain]);
  const l = await openPage(browser, plain);
  check(await l.page.evaluate(() => document.getElementById('history') === null &&
    !('history' in JSON.parse(document.getElementById('morvel-data').textContent)) && !window.morvelHistory),
    'a page without --ancestors has no history');
  await l.context.close();
}

if (PART === 'core') {
  const probe = path.join(tmp, 'core-probe.html');
  morvel(['-f', path.join(ROOT, 'examples/mito.txt'), '--report', probe], { MORVEL_TEST_REPORT_BUDGET: '0' });
  if (!fs.readFileSync(probe, 'utf8').includes('"core":"')) {
    fs.rmSync(tmp, { recursive: true, force: true });
    skip('the page core was not built: needs the Debian packages clang lld wasi-libc ' +
         'libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32');
  }
}

const browser = await chromium.launch({ executablePath: CHROMIUM, args: ARGS });
try {
  if (PART === 'core') {
    // The 2000 x 37 page is written while the smaller pages are checked.
    const generated = path.join(tmp, 'mito2000x37.txt');
    const gen = spawnSync('/usr/bin/python3', [path.join(ROOT, 'bench/gen_orders.py'), '2000', '37',
      '--names', 'mito', '--seed', '7'], { encoding: 'utf8', maxBuffer: 1 << 26 });
    fs.writeFileSync(generated, gen.stdout);
    const html = path.join(tmp, 'mito2000x37.html');
    const written = morvelLater(['-d', '-f', generated, '--report', html]);
    await checkPageCore(browser);
    await written;
    await checkLargePage(browser, generated, html, 24, 'the 2000 x 37 page');
  } else if (PART === 'truth') {
    await checkTruthPages(browser);
  } else if (PART === 'history') {
    await checkHistory(browser);
  } else if (PART === 'large') {
    const file = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_all.txt');
    const html = path.join(tmp, 'mitozoa1592.html');
    morvel(['-d', '-f', file, '--report', html]);
    await checkLargePage(browser, file, html, 30, 'the 1592-genome page');
  } else {
    await checkPages(browser);
  }
} catch (e) {
  console.log('FAIL: ' + (e.stack || e));
  ++failed;
} finally {
  await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
