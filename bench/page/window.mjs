// Page speed in the real window (WebKitGTK under Xvfb, through WebKitWebDriver)
// at the scale a real disk gives. A generated tree of N found folders (N/4
// projects, each with node_modules, dist, build and target) is scanned through
// the page and the real bridge; then each step is timed from the click (or the
// scroll) to the second frame after it, when what it drew has been painted.
//   node bench/page/window.mjs [FOLDERS] [RUNS]     (default 100000 folders, 5 runs)
// VORNIX_BIN picks another build of the window (e.g. an older one to compare).
import fs from 'node:fs';
import path from 'node:path';
import { App, privateHome, startDisplay, stopAll, tempDir, waitFor } from '../../tests/e2e/harness.mjs';

const folders = Number(process.argv[2] || 100000);
const runs = Number(process.argv[3] || 5);
const KINDS = ['node_modules', 'dist', 'build', 'target'];

const root = tempDir('vornix-window-bench-');
for (let i = 0; i < folders; i += 1) {
  const p = Math.floor(i / KINDS.length);
  const dir = path.join(root, `g${p % 100}`, `p${p}`, KINDS[i % KINDS.length]);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'f'), 'x'.repeat(1 + (i % 997)));
}

// Runs `act` (page script text) and answers, in ms, the time to the second
// animation frame after it (what it drew has been painted), and the time to the
// first one's callbacks: the page draws in the frame's first callback, queued by
// the action, so this is the script's work without the paint.
const timedScript = (app, act) => app.driver.executeAsyncScript(`
  const done = arguments[arguments.length - 1];
  const t0 = performance.now();
  ${act}
  requestAnimationFrame(() => {
    const script = performance.now() - t0;
    requestAnimationFrame(() => done({ frame: performance.now() - t0, script }));
  });`);
const click = (css, n = 0) => `document.querySelectorAll(${JSON.stringify(css)})[${n}].click();`;
const SCROLL = `const s = document.getElementById('list-scroll') || document.getElementById('list');
  s.scrollTop += s.clientHeight;`;

// Lines of the list in the document: heads and rows.
const rowsInDom = (app) => app.driver.executeScript(
  `return document.querySelectorAll('#list .group-head, #list .child').length;`);

// Scan button to list drawn; and, inside the page, the scan's answer (the page's
// User Timing mark) to the first frame that starts with the list drawn, i.e. the
// frame after the one that drew it was painted.
async function scan(app) {
  await app.driver.executeScript(`
    window.__listDrawn = 0;
    performance.clearMarks('vornix-scan-answered');
    document.getElementById('list').replaceChildren();
    const look = (now) => {
      if (document.querySelector('#list .group-head') && performance.getEntriesByName('vornix-scan-answered').length) {
        window.__listDrawn = now;
      } else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    document.getElementById('scan').click();`);
  const t0 = Date.now();
  const drawnAfter = await waitFor(() => app.driver.executeScript(`
    if (!window.__listDrawn) return 0;
    return window.__listDrawn - performance.getEntriesByName('vornix-scan-answered')[0].startTime;`),
  { timeout: 900000, what: 'the list', interval: 20 });
  return { whole: Date.now() - t0, drawnAfter };
}

const { display } = await startDisplay();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = {
  scanToList: [], answerToDrawn: [], idle: [], tick: [], viewAll: [], tickAll: [], scrollAll: [], viewType: [], openLargest: [],
  tickInOpen: [], scrollOpen: [], viewProject: [], lang: [],
};
let mostRows = 0;
try {
  const app = await App.launch({ display, home: privateHome() });
  await app.driver.executeScript(`document.getElementById('root').value = arguments[0];`, root);
  const scripts = {};
  const step = async (name, act) => {
    const { frame, script } = await timedScript(app, act);
    times[name].push(frame);
    (scripts[name] ||= []).push(script);
    mostRows = Math.max(mostRows, await rowsInDom(app));
  };
  for (let r = 0; r < runs; r += 1) {
    const { whole, drawnAfter } = await scan(app);
    times.scanToList.push(whole);
    times.answerToDrawn.push(drawnAfter);
    mostRows = Math.max(mostRows, await rowsInDom(app));
    await new Promise((r) => setTimeout(r, 500));
    await step('idle', '');
    await step('tick', click('#list input', 5));
    await step('viewAll', click('.tab[data-view="all"]'));
    await step('tickAll', click('#list input', 3));
    await step('scrollAll', SCROLL);
    await step('viewType', click('.tab[data-view="type"]'));
    await step('openLargest', click('#list .group-head .group-name'));
    await step('tickInOpen', click('#list .child input', 4));
    await step('scrollOpen', SCROLL);
    await step('viewProject', click('.tab[data-view="project"]'));
    await step('lang', click(`.lang[data-lang="${r % 2 ? 'zh' : 'en'}"]`));
  }
  const nodes = await app.driver.executeScript(`return document.querySelectorAll('#list *').length;`);
  await app.stop();
  console.log(`${folders} found folders, ${runs} runs, real window (WebKitGTK); at most ${mostRows} lines and now ${nodes} nodes in the list`);
  console.log('step            to painted (median, max)   script alone (median)');
  for (const [name, xs] of Object.entries(times)) {
    const script = scripts[name] ? `${median(scripts[name]).toFixed(0).padStart(6)} ms` : '';
    console.log(`${name.padEnd(14)} ${median(xs).toFixed(0).padStart(6)} ms ${Math.max(...xs).toFixed(0).padStart(6)} ms        ${script}`);
  }
} finally {
  await stopAll();
  fs.rmSync(root, { recursive: true, force: true });
}
