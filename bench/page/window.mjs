// Page speed in the real window (WebKitGTK under Xvfb, through WebKitWebDriver)
// at the scale a real disk gives: a generated tree with N found folders is
// scanned through the page, then a view switch, a tick and a language switch
// are timed from the click to the second frame after it.
//   node bench/page/window.mjs [FOLDERS] [RUNS]     (default 20000 folders, 5 runs)
import fs from 'node:fs';
import path from 'node:path';
import { App, privateHome, startDisplay, stopAll, tempDir, waitFor } from '../../tests/e2e/harness.mjs';

const folders = Number(process.argv[2] || 20000);
const runs = Number(process.argv[3] || 5);

// N projects of one found folder each, in 100 groups of projects.
const root = tempDir('vornix-window-bench-');
for (let i = 0; i < folders; i += 1) {
  const dir = path.join(root, `g${i % 100}`, `p${i}`, 'node_modules');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'f'), 'x'.repeat(1 + (i % 997)));
}

// Clicks `css` (the n-th match) in the page and answers the time to the
// second animation frame after it, in ms.
const timed = (app, css, n = 0) => app.driver.executeAsyncScript(`
  const done = arguments[arguments.length - 1];
  const el = document.querySelectorAll(${JSON.stringify(css)})[${n}];
  const t0 = performance.now();
  el.click();
  requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - t0)));`);

const { display } = await startDisplay();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const times = { scanToList: [], viewAll: [], tick: [], viewProject: [], lang: [] };
try {
  const app = await App.launch({ display, home: privateHome() });
  await app.driver.executeScript(`document.getElementById('root').value = arguments[0];`, root);
  for (let r = 0; r < runs; r += 1) {
    const t0 = Date.now();
    await app.driver.executeScript(`document.getElementById('scan').click();`);
    await waitFor(() => app.driver.executeScript(
      `return !document.getElementById('summary').classList.contains('hidden') &&
              !document.getElementById('scan').disabled && document.querySelector('#list > *') !== null;`),
    { timeout: 600000, what: 'the scan to be shown' });
    times.scanToList.push(Date.now() - t0);
    times.viewAll.push(await timed(app, '.tab[data-view="all"]'));
    times.tick.push(await timed(app, '#list input', 5));
    times.viewProject.push(await timed(app, '.tab[data-view="project"]'));
    times.lang.push(await timed(app, `.lang[data-lang="${r % 2 ? 'zh' : 'en'}"]`));
  }
  const shown = await app.driver.executeScript(`return document.querySelectorAll('#list *').length;`);
  await app.stop();
  console.log(`${folders} found folders, ${runs} runs, real window (WebKitGTK), ${shown} nodes in the list`);
  for (const [name, xs] of Object.entries(times)) {
    console.log(`${name.padEnd(12)} median ${median(xs).toFixed(0)} ms, max ${Math.max(...xs).toFixed(0)} ms`);
  }
} finally {
  await stopAll();
  fs.rmSync(root, { recursive: true, force: true });
}
