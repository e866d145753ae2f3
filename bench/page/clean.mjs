// A permanent clean as users run it in the window against the same clean in the
// terminal: FOLDERS small node_modules folders (one file each), written afresh
// (and synced) before every run, removed turn about by `vornix-cli clean
// --permanent --yes` (process start to exit, the paths given relative to the
// tree), by the same with --force (no verdict asked for each path: the window's
// clean asks none either, the user saw the scan's) and by the window (scanned,
// every folder ticked through the "By type" group, permanent confirmed; timed
// from the confirm click to the toast that says what was freed). Also the CPU
// each spends: the window's processes, the terminal's one.
//   node bench/page/clean.mjs [FOLDERS] [RUNS]     (default 20000 folders, 3 runs)
// VORNIX_BIN / VORNIX_CLI pick other builds.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, descendantsOf, privateHome, repoRoot, startDisplay, stopAll, tempDir, waitFor } from '../../tests/e2e/harness.mjs';

const folders = Number(process.argv[2] || 20000);
const runs = Number(process.argv[3] || 3);
const cli = process.env.VORNIX_CLI || path.join(repoRoot, 'build', 'vornix-cli');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The folders, relative to the tree: g<n>/p<n>/node_modules, 100 projects a group.
const relPaths = Array.from({ length: folders }, (_, i) => path.join(`g${i % 100}`, `p${i}`, 'node_modules'));

function writeTree() {
  const root = tempDir('vornix-clean-bench-');
  relPaths.forEach((rel, i) => {
    const dir = path.join(root, rel);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'index.js'), 'x'.repeat(1 + (i % 997)));
  });
  // Both cleans start from a tree on the disk, not one still being written out.
  execFileSync('sync');
  return root;
}

const gone = (root) => relPaths.every((rel) => !fs.existsSync(path.join(root, rel)));

// CPU seconds used so far by each process of the tree below `pid`, by name.
function cpuOfTree(pid) {
  const out = {};
  for (const p of [pid, ...descendantsOf(pid)]) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      out[name] = (out[name] || 0) + (Number(f[11]) + Number(f[12])) / 100;
    } catch { /* gone meanwhile */ }
  }
  return out;
}

// Wall time (ms) and CPU seconds (user + system, from /usr/bin/time).
function terminal(root, force) {
  const out = path.join(root, '..', `${path.basename(root)}.time`);
  const args = ['clean', '--permanent', '--yes', ...(force ? ['--force'] : []), '--', ...relPaths];
  const t0 = process.hrtime.bigint();
  execFileSync('/usr/bin/time', ['-f', '%U %S', '-o', out, cli, ...args],
    { cwd: root, stdio: 'ignore', maxBuffer: 1 << 30 });
  const ms = Number(process.hrtime.bigint() - t0) / 1e6;
  const [user, sys] = fs.readFileSync(out, 'utf8').trim().split('\n').pop().split(' ').map(Number);
  fs.rmSync(out);
  return { ms, cpu: user + sys };
}

// Scans `root`, ticks every folder and opens the confirmation with the box for a
// permanent removal checked; none of it is timed.
async function readyInWindow(app, root) {
  await app.driver.executeScript(`document.getElementById('root').value = arguments[0];
    document.getElementById('scan').click();`, root);
  await waitFor(() => app.driver.executeScript(`return !document.getElementById('scan').disabled &&
    document.getElementById('stat-count').textContent === arguments[0]`, String(folders)), { timeout: 300000, what: 'the scan' });
  const frames = `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`;
  await app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    (async () => {
      document.querySelector('.tab[data-view="type"]').click();
      await ${frames};
      document.querySelector('#list .group-head input').click();
      await ${frames};
      document.getElementById('delete').click();
      await ${frames};
      const box = document.getElementById('confirm-permanent');
      if (!box.checked) box.click();
      await ${frames};
    })().then(done);`);
  const ticked = await app.driver.executeScript(`return document.getElementById('confirm-text').textContent`);
  if (!ticked.includes(String(folders))) throw new Error(`not every folder is ticked: ${ticked}`);
}

// The confirm click to the toast of the finished clean, in the page's clock: one
// script that answers when it shows, watching the toast for changes rather than
// asking for frames, so that the bench draws nothing of its own meanwhile.
function inWindow(app) {
  return app.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    const toast = document.getElementById('toast');
    const before = document.getElementById('toast-text').textContent;
    const t0 = performance.now();
    const watch = new MutationObserver(() => {
      const text = document.getElementById('toast-text').textContent;
      if (toast.classList.contains('hidden') || text === before || document.getElementById('scan').disabled) return;
      watch.disconnect();
      done({ ms: performance.now() - t0, text });
    });
    watch.observe(toast, { subtree: true, childList: true, characterData: true, attributes: true });
    document.getElementById('confirm-ok').click();`);
}

const { display } = await startDisplay();
const times = { window: [], terminal: [], forced: [] };
const cpu = [];
const cliCpu = { terminal: [], forced: [] };
let said = '';
try {
  const app = await App.launch({ display, home: privateHome(), env: { LANG: 'en_US.UTF-8' } });
  await app.driver.manage().setTimeouts({ script: 900000, pageLoad: 20000 });
  for (let r = 0; r < runs; r += 1) {
    let root;
    for (const variant of ['terminal', 'forced']) {
      root = writeTree();
      const { ms: cliMs, cpu: cliSecs } = terminal(root, variant === 'forced');
      times[variant].push(cliMs);
      cliCpu[variant].push(cliSecs);
      if (!gone(root)) throw new Error('the terminal left folders behind');
      fs.rmSync(root, { recursive: true, force: true });
    }

    root = writeTree();
    await readyInWindow(app, root);
    const before = cpuOfTree(app.pid);
    const { ms, text } = await inWindow(app);
    const after = cpuOfTree(app.pid);
    cpu.push(Object.fromEntries(Object.keys(after).map((n) => [n, after[n] - (before[n] || 0)])));
    times.window.push(ms);
    said = text;
    if (!gone(root)) throw new Error(`the window left folders behind: ${text}`);
    fs.rmSync(root, { recursive: true, force: true });
  }
  await app.stop();
} finally {
  await stopAll();
}
const w = median(times.window);
const c = median(times.terminal);
const f = median(times.forced);
const all = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`${folders} node_modules folders, ${runs} runs, permanent clean (medians)`);
console.log(`window: confirm -> toast               ${w.toFixed(0)} ms  (all: ${all(times.window)}); it said: ${said}`);
console.log(`vornix-cli clean --permanent --yes     ${c.toFixed(0)} ms  (all: ${all(times.terminal)})`);
console.log(`  the same with --force                ${f.toFixed(0)} ms  (all: ${all(times.forced)})`);
console.log(`window / terminal                      ${(w / c).toFixed(2)} (${(w / f).toFixed(2)} against --force)   target <= 1.15`);
// CPU time is the figure to go by on a loaded machine: wall time there is mostly waiting for a core.
const names = [...new Set(cpu.flatMap(Object.keys))];
const windowCpu = median(cpu.map((x) => Object.values(x).reduce((a, b) => a + b, 0)));
console.log(`CPU per window clean: ${names.map((n) => `${n} ${median(cpu.map((x) => x[n] || 0)).toFixed(2)} s`).join(', ')}; ` +
  `all ${windowCpu.toFixed(2)} s`);
console.log(`CPU per terminal clean: ${median(cliCpu.terminal).toFixed(2)} s, with --force ${median(cliCpu.forced).toFixed(2)} s`);
