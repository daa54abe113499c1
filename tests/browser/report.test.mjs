// The --report page in a real browser (Debian's Chromium, driven through
// playwright-core): pairs picked by clicking heat-map cells and by name show
// exactly the block the default mode prints for them; the rows follow the
// --newick file's leaves; the page requests nothing; hostile names stay text;
// a 37-gene figure fits a 1366-pixel screen; without JavaScript the heat map
// is still there.
//
// Run as: node report.test.mjs BINARY PROJECT_ROOT WORK_DIR [pages|core]
// ("core": the pages that compute the scenarios they do not store).
// WORK_DIR holds package.json and package-lock.json (copied by CMake); the
// driver is installed there with `npm ci` when it is missing. Exits 77
// (skipped) when Chromium or the npm package cannot be had.
import { spawnSync } from 'node:child_process';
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
function check(condition, what) {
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

async function openPage(browser, file, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 900 }, ...options });
  const page = await context.newPage();
  const requests = [];
  const errors = [];
  page.on('request', (r) => requests.push(r.url()));
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('file://' + file);
  if (options.javaScriptEnabled !== false)
    await page.waitForSelector('body[data-ready=true]', { timeout: 30000 });
  return { page, context, requests, errors };
}

async function shownText(page) {
  return page.evaluate(() => document.getElementById('pair-text').textContent);
}

async function clickCells(page, genomes, count, options = []) {
  const rows = await page.evaluate(() => window.morvelReport.rowOrder());
  const n = rows.length;
  let clicked = 0;
  while (clicked < count) {
    const r = random(n), c = random(n);
    if (r === c) continue;
    // The cell's row is brought into the window first: a map below a long
    // note may reach past its bottom.
    await page.evaluate(([row, rowCount]) => {
      const box = document.querySelector('canvas.heat').getBoundingClientRect();
      window.scrollBy(0, box.top + (row + 0.5) * box.height / rowCount - window.innerHeight / 2);
    }, [r, n]);
    const box = await page.locator('canvas.heat').boundingBox();
    await page.mouse.click(box.x + (c + 0.5) * box.width / n, box.y + (r + 0.5) * box.height / n);
    const i = rows[r], j = rows[c];
    const title = await page.evaluate(() => document.getElementById('pair-title').textContent);
    check(title === genomes[i].name + ' \u2192 ' + genomes[j].name,
      `cell (${r}, ${c}) shows ${title}, not ${genomes[i].name} -> ${genomes[j].name}`);
    const want = cliBlock(genomes, i, j, options);
    const got = await shownText(page);
    check(got === want, `cell ${i} -> ${j}: text differs from the CLI block:\n${got}\n---\n${want}`);
    ++clicked;
  }
}

async function pickByName(page, genomes, i, j, options = []) {
  await page.fill('#first', genomes[i].name);
  await page.fill('#second', genomes[j].name);
  await page.press('#second', 'Enter');
  const got = await shownText(page);
  check(got === cliBlock(genomes, i, j, options), `picked by name ${i} -> ${j}: text differs from the CLI`);
}

async function checkPages(browser) {
  // 168 distinct mitochondrial orders, with the tree.
  const unique = path.join(ROOT, 'tests/data/mitozoa/mitozoa_37genes_unique.txt');
  const genomes = readGenomes(unique);
  const html = path.join(tmp, 'unique.html');
  const nwk = path.join(tmp, 'unique.nwk');
  morvel(['-d', '-f', unique, '--report', html, '--newick', nwk]);
  const { page, requests, errors } = await openPage(browser, html);

  await clickCells(page, genomes, 24);
  await pickByName(page, genomes, 3, 150);
  await pickByName(page, genomes, 150, 3);
  const options = await page.evaluate(() =>
    Array.from(document.querySelectorAll('#genome-names option'), (o) => o.value));
  check(JSON.stringify(options) === JSON.stringify(genomes.map((g) => g.name)),
    'the search completes every genome name');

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

  // A click on the tree marks a clade; file order puts the rows back.
  await page.evaluate(() => window.scrollTo(0, 0));
  const tree = await page.locator('canvas.tree').boundingBox();
  await page.mouse.click(tree.x + 6, tree.y + tree.height / 2);
  const hover = await page.evaluate(() => document.getElementById('hover').textContent);
  check(/^Clade of \d+ genomes?: /.test(hover), `a click on the tree marks a clade: ${hover}`);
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
  const shot = path.join(tmp, 'figure.png');
  await page.locator('#pair').screenshot({ path: shot });
  check(fs.statSync(shot).size > 5000, 'a screenshot of the figure');
  if (process.env.MORVEL_KEEP_SCREENSHOT) fs.copyFileSync(shot, process.env.MORVEL_KEEP_SCREENSHOT);

  check(requests.length === 1 && requests[0] === 'file://' + html,
    `the page requests nothing but itself: ${JSON.stringify(requests.slice(0, 5))}`);
  check(errors.length === 0, `no script errors: ${errors.join('; ')}`);

  // Names that look like markup are shown as text and never run.
  const hostile = path.join(tmp, 'hostile.txt');
  const names = ['<script>window.__pwned=1</script>', '"\'><img src=x onerror=window.__pwned=2>',
    'close </script> and ]]> here', 'Grüne_Tür_€_𝔊', 'plain'];
  const genes = ['<b>', '"q\'', '</script>', 'é', 'x]]>', 'g6'];
  // Signed gene numbers (1-based) of each genome.
  const lines = [[1, 2, 3, 4, 5, 6], [1, -4, -3, -2, 5, 6], [5, 6, 1, 2, 3, 4],
    [1, 3, 2, 4, -6, -5], [6, 5, 4, 3, 2, 1]];
  fs.writeFileSync(hostile, names.map((n, k) => '>' + n + '\n' +
    lines[k].map((v) => (v < 0 ? '-' : '') + genes[Math.abs(v) - 1]).join(' ') + '\n').join(''));
  const hostileHtml = path.join(tmp, 'hostile.html');
  morvel(['-f', hostile, '--report', hostileHtml]);
  const h = await openPage(browser, hostileHtml);
  const hostileGenomes = readGenomes(hostile);
  for (let i = 0; i < names.length; ++i)
    for (let j = 0; j < names.length; ++j) {
      if (i === j) continue;
      await h.page.evaluate(([a, b]) => window.morvelReport.showPair(a, b), [i, j]);
      const title = await h.page.evaluate(() => document.getElementById('pair-title').textContent);
      check(title === names[i] + ' \u2192 ' + names[j], `hostile title ${i} -> ${j}: ${title}`);
      check(await shownText(h.page) === cliBlock(hostileGenomes, i, j), `hostile text ${i} -> ${j}`);
    }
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

// A build without the page core leaves its checks out, before any browser starts.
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
  if (PART === 'core') await checkPageCore(browser);
  else await checkPages(browser);
} catch (e) {
  console.log('FAIL: ' + (e.stack || e));
  ++failed;
} finally {
  await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
