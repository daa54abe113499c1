// Opens a report page in headless Chromium and prints, as one JSON line, how
// long the page took to fire its load event and to be ready (data inflated,
// heat map painted), how long clicks on random heat-map cells (the map
// zoomed so that they can be picked) took until the figure was drawn and
// painted, and how long zooming and panning took per frame.
//
// usage: node report_page_timing.mjs PAGE.html DRIVER_DIR [--clicks K]
// DRIVER_DIR holds node_modules/playwright-core (e.g. build/tests/browser).
import path from 'node:path';
import { createRequire } from 'node:module';

const [page_path, driver_dir, ...rest] = process.argv.slice(2);
const clicks = rest[0] === '--clicks' ? Number(rest[1]) : 50;
const { chromium } = createRequire(path.join(path.resolve(driver_dir), 'package.json'))('playwright-core');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
const page = await browser.newPage({ viewport: { width: 1366, height: 900 } });
await page.goto('file://' + path.resolve(page_path), { waitUntil: 'load', timeout: 120000 });
const load = await page.evaluate(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  return nav.loadEventStart;
});
await page.waitForSelector('body[data-ready=true]', { timeout: 120000 });
const ready = await page.evaluate(() => performance.now());
const times = await page.evaluate(async (count) => {
  const canvas = document.querySelector('canvas.heat');
  const report = window.morvelReport;
  const rows = report.rowOrder().length;
  let seed = 7;
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  // Clicks start once the page has painted what it shows when ready (its
  // first figure) and gone idle, as a reader's first click would.
  await frame();
  await frame();
  await new Promise((done) => requestIdleCallback(() => done(), { timeout: 2000 }));
  const out = [];
  for (let k = 0; k < count; ++k) {
    const r = random(rows), c = random(rows);
    // The map zoomed so that the cell can be clicked (what a first,
    // zooming click does), centred on it; the timed click then picks it.
    const v = report.view();
    const k2 = Math.max(v.pickZoom, v.k);
    const span = v.size / k2;
    report.setView(k2, c + 0.5 - span / 2, r + 0.5 - span / 2);
    const w = report.view();
    // A shown pair may have scrolled the page (the panel below the map).
    const box = canvas.getBoundingClientRect();
    const init = { bubbles: true, pointerId: 1, clientX: box.left + (c + 0.5 - w.x) * w.k,
                   clientY: box.top + (r + 0.5 - w.y) * w.k };
    await frame();
    const t0 = performance.now();
    canvas.dispatchEvent(new PointerEvent('pointerdown', init));
    canvas.dispatchEvent(new PointerEvent('pointerup', init));
    const handled = performance.now() - t0;
    await frame();
    await frame();
    // Whether the click showed a pair (a click on a cell always shows one or
    // says why not: the diagonal, a pair outside the run, a scenario the
    // page does not hold).
    const now = report.shownPair();
    const shown = document.getElementById('pick-message').textContent === '' &&
      now.length === 2 && now[0] !== now[1] && now[0] === report.rowOrder()[r] && now[1] === report.rowOrder()[c];
    out.push([performance.now() - t0, handled, shown]);
  }
  return out;
}, clicks);
// Zooming and panning: wheel steps around the map's middle, then drags, each
// timed from its event to the end of the next frame (the view is drawn in an
// animation frame).
const frames = await page.evaluate(async () => {
  const canvas = document.querySelector('canvas.heat');
  canvas.scrollIntoView({ block: 'start' });
  await new Promise((done) => requestAnimationFrame(() => done()));
  const box = canvas.getBoundingClientRect();
  window.morvelReport.setView(0, 0, 0);
  const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const at = { clientX: box.left + box.width / 2, clientY: box.top + box.height / 2 };
  const out = [];
  for (let k = 0; k < 24; ++k) {
    const t0 = performance.now();
    canvas.dispatchEvent(new WheelEvent('wheel', { ...at, deltaY: k < 12 ? -120 : 120, bubbles: true, cancelable: true }));
    await frame();
    out.push(performance.now() - t0);
  }
  window.morvelReport.setView(8, 0, 0);
  canvas.dispatchEvent(new PointerEvent('pointerdown', { ...at, pointerId: 1, bubbles: true }));
  for (let k = 1; k <= 24; ++k) {
    const t0 = performance.now();
    canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: at.clientX - 9 * k, clientY: at.clientY - 5 * k,
      pointerId: 1, bubbles: true }));
    await frame();
    out.push(performance.now() - t0);
  }
  canvas.dispatchEvent(new PointerEvent('pointerup', { ...at, pointerId: 1, bubbles: true }));
  return out;
});
const painted = times.map((t) => t[0]).sort((a, b) => a - b);
const handled = times.map((t) => t[1]).sort((a, b) => a - b);
const round = (v) => Math.round(v * 10) / 10;
// "painted": from the click until two frames later, when the figure is on
// screen; "handled": until the click's handler returned (the figure is in
// the page), without the wait for frames.
console.log(JSON.stringify({ load_ms: round(load), ready_ms: round(ready),
  click_painted_median_ms: round(painted[painted.length >> 1]), click_painted_max_ms: round(painted[painted.length - 1]),
  click_handled_median_ms: round(handled[handled.length >> 1]), click_handled_max_ms: round(handled[handled.length - 1]),
  first_clicks_ms: times.slice(0, 3).map((t) => round(t[0])),
  clicks_showing_a_pair: times.filter((t) => t[2]).length, clicks: times.length,
  frame_max_ms: round(Math.max(...frames)), frame_median_ms: round(frames.slice().sort((a, b) => a - b)[frames.length >> 1]) }));
await browser.close();
