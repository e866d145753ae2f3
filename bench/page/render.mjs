// Page render benchmark, run by hand from the repo root:  node bench/page/render.mjs [folders] [runs]
// Loads src/ in headless Chromium with a stub bridge, answers a scan with N found folders
// (default 2000) and times, inside the page:
//   scan answer -> list drawn in the flat view
//   tab switch into the flat view
//   one tick in the flat view (summary and the list's checkboxes drawn again)
// "work" is the script of the action plus the page's drawing on the next animation frame,
// with style and layout (forced before the clock is read), without the wait for that
// frame; "frame" runs from the action to the end of that frame, wait and paint included.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const N = Number(process.argv[2] || 2000);
const RUNS = Number(process.argv[3] || 15);
const srcDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../src');
const TYPES = { '.html': 'text/html; charset=utf-8', '.css': 'text/css', '.js': 'text/javascript' };

const server = http.createServer(async (req, res) => {
  const name = path.basename(new URL(req.url, 'http://x').pathname) || 'index.html';
  try {
    const body = await fs.readFile(path.join(srcDir, name));
    res.writeHead(200, { 'content-type': TYPES[path.extname(name)] || 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));

function makeDirs(n) {
  const kinds = ['node_modules', 'target', 'dist', 'build', '__pycache__', '.venv', '.next', 'out'];
  const dirs = [];
  for (let i = 0; i < n; i++) {
    const project = `project-${String(i % 230).padStart(3, '0')}`;
    const kind = kinds[i % kinds.length];
    dirs.push({
      path: `/home/dev/code/${project}/packages/module-${i}/${kind}`,
      kind,
      project,
      bytes: Math.round(5e9 / (i + 1)),
      artifacts: i % 17 === 0 && kind !== 'node_modules' ? [`setup-${i}.exe`, `release-${i}.zip`] : [],
    });
  }
  return dirs;
}
const dirs = makeDirs(N);
const rep = { dirs, total_bytes: dirs.reduce((s, d) => s + d.bytes, 0), total_count: dirs.length };

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-quic'],
});
const page = await browser.newPage({ viewport: { width: 1080, height: 760 } });
await page.addInitScript(() => {
  const pending = [];
  window.__pending = pending;
  window.vornix = {
    core: { invoke: () => new Promise((resolve) => pending.push(resolve)) },
    event: { listen: () => Promise.resolve(() => {}) },
    dialog: { open: () => Promise.resolve(null) },
  };
});
await page.goto(`http://127.0.0.1:${server.address().port}/`);

// Times an action and the drawing it queues: the page draws in an animation frame
// callback queued by the action, so one queued after it runs just behind the drawing,
// in the same frame, and is given that frame's start time.
const measure = (what, arg) => page.evaluate(async ([w, a]) => {
  const list = document.getElementById('list');
  const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  await frame();
  const t0 = performance.now();
  let acted;
  if (w === 'scan') {
    document.getElementById('root').value = '/home/dev/code';
    document.getElementById('scan').click();
    await Promise.resolve();
    window.__pending.shift()(a);
    // The scan's continuation runs in the microtasks after resolve.
    await new Promise((r) => setTimeout(r, 0));
    acted = performance.now();
  } else if (w === 'tab') {
    document.querySelector('.tab[data-view="all"]').click();
    acted = performance.now();
  } else {
    list.children[a].querySelector('input').click();
    acted = performance.now();
  }
  const drawing = await new Promise((r) => requestAnimationFrame((frameStart) => {
    void list.getBoundingClientRect().height;
    r(performance.now() - frameStart);
  }));
  // Past the paint of the frame that drew it.
  await new Promise((r) => setTimeout(r, 0));
  return { sync: (acted - t0) + drawing, frame: performance.now() - t0, rows: list.children.length };
}, [what, arg]);

// Leaves the flat view, so that the next tab switch draws it anew.
const leaveFlat = () => page.evaluate(() => new Promise((r) => {
  document.querySelector('.tab[data-view="project"]').click();
  requestAnimationFrame(() => setTimeout(r, 0));
}));

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { median: s[Math.floor(s.length / 2)].toFixed(1), max: s[s.length - 1].toFixed(1) };
};
const results = { scan: [], tab: [], tick: [] };
// The summary bar (and its tabs) shows only after a scan; pick the view beforehand.
await page.evaluate(() => document.querySelector('.tab[data-view="all"]').click());
for (let i = 0; i < RUNS; i++) {
  const r = await measure('scan', rep);
  if (r.rows !== N) throw new Error(`expected ${N} rows, got ${r.rows}`);
  results.scan.push(r);
  await leaveFlat();
  results.tab.push(await measure('tab'));
  results.tick.push(await measure('tick', (i * 37) % N));
}

console.log(`${N} folders, ${RUNS} runs, headless Chromium ${browser.version()}`);
for (const [name, label] of [['scan', 'scan answer -> flat list'], ['tab', 'switch to flat view'], ['tick', 'tick in flat view']]) {
  const sync = stats(results[name].map((r) => r.sync));
  const frame = stats(results[name].map((r) => r.frame));
  console.log(`${label.padEnd(26)} work median ${sync.median} ms, max ${sync.max} ms | to next frame median ${frame.median} ms, max ${frame.max} ms`);
}
await browser.close();
server.close();
