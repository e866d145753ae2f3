// The scan as users run it in the window against the same scan in the
// terminal, in one run on one warm tree: from the Scan button to the list
// drawn (the page's answer mark, then the first frame with the list), and
// `vornix-cli invoke scan` from process start to its answer, turn about.
//   node bench/page/scan.mjs ROOT [RUNS]     (default 7 runs)
// VORNIX_BIN / VORNIX_CLI pick other builds.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { App, privateHome, repoRoot, startDisplay, stopAll, waitFor } from '../../tests/e2e/harness.mjs';

const root = process.argv[2];
if (!root) {
  console.error('usage: node bench/page/scan.mjs ROOT [RUNS]');
  process.exit(2);
}
const runs = Number(process.argv[3] || 7);
const cli = process.env.VORNIX_CLI || path.join(repoRoot, 'build', 'vornix-cli');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function terminal() {
  const t0 = process.hrtime.bigint();
  execFileSync(cli, ['invoke', 'scan', JSON.stringify({ root, targets: [] })], { maxBuffer: 1 << 30 });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

async function inWindow(app) {
  await app.driver.executeScript(`
    window.__listDrawn = 0;
    performance.clearMarks('vornix-scan-answered');
    document.getElementById('list').replaceChildren();
    window.__scanClicked = performance.now();
    const look = (now) => {
      if (document.querySelector('#list .group-head') && performance.getEntriesByName('vornix-scan-answered').length) {
        window.__listDrawn = now;
      } else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    document.getElementById('scan').click();`);
  return waitFor(() => app.driver.executeScript(
    'return window.__listDrawn ? window.__listDrawn - window.__scanClicked : 0;'),
  { timeout: 600000, what: 'the list', interval: 10 });
}

const { display } = await startDisplay();
const times = { window: [], terminal: [] };
try {
  const app = await App.launch({ display, home: privateHome() });
  await app.driver.executeScript(`document.getElementById('root').value = arguments[0];`, root);
  terminal();  // warm the tree
  await inWindow(app);
  for (let r = 0; r < runs; r += 1) {
    times.terminal.push(terminal());
    await new Promise((r) => setTimeout(r, 300));
    times.window.push(await inWindow(app));
    await new Promise((r) => setTimeout(r, 300));
  }
  await app.stop();
} finally {
  await stopAll();
}
const w = median(times.window), c = median(times.terminal);
console.log(`${runs} runs, ${root}`);
console.log(`Scan button -> list drawn (window)   ${w.toFixed(0)} ms  (all: ${times.window.map((x) => x.toFixed(0)).join(' ')})`);
console.log(`vornix-cli invoke scan (terminal)    ${c.toFixed(0)} ms  (all: ${times.terminal.map((x) => x.toFixed(0)).join(' ')})`);
console.log(`window / terminal                    ${(w / c).toFixed(2)}   target <= 1.15`);
