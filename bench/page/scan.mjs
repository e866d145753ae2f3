// The scan as users run it in the window against the same scan in the
// terminal, in one run on one warm tree: from the Scan button to the list
// drawn (the page's answer mark, then the first frame with the list), and
// `vornix-cli invoke scan` from process start to its answer, turn about.
// Also the memory of the whole app (the proportional set sizes of the window's
// process and its web processes) idle and after each scan, beside the floor's:
// build/bench/floor, a minimal GTK + WebKitGTK window showing a one-line page.
//   node bench/page/scan.mjs ROOT [RUNS]     (default 10 runs)
// VORNIX_BIN / VORNIX_CLI pick other builds.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, descendantsOf, privateHome, repoRoot, startDisplay, stopAll } from '../../tests/e2e/harness.mjs';

const root = process.argv[2];
if (!root) {
  console.error('usage: node bench/page/scan.mjs ROOT [RUNS]');
  process.exit(2);
}
const runs = Number(process.argv[3] || 10);
const cli = process.env.VORNIX_CLI || path.join(repoRoot, 'build', 'vornix-cli');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

// The summed proportional set size, in MiB, of `pid` and every process below it.
function pssOfTree(pid) {
  let kib = 0;
  for (const p of [pid, ...descendantsOf(pid)]) {
    try {
      kib += Number(/^Pss:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))[1]);
    } catch { /* gone meanwhile */ }
  }
  return kib / 1024;
}

function terminal() {
  const t0 = process.hrtime.bigint();
  execFileSync(cli, ['invoke', 'scan', JSON.stringify({ root, targets: [] })], { maxBuffer: 1 << 30 });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// One script that answers when the list is drawn: no polling from here
// while the scan runs, which would cost the web process CPU the scan needs.
async function inWindow(app) {
  return app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    performance.clearMarks('vornix-scan-answered');
    document.getElementById('list').replaceChildren();
    const clicked = performance.now();
    const look = (now) => {
      if (document.querySelector('#list .group-head') && performance.getEntriesByName('vornix-scan-answered').length) {
        done(now - clicked);
      } else requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    document.getElementById('scan').click();`);
}

const { display } = await startDisplay();
const times = { window: [], terminal: [] };
const pss = { idle: 0, scans: [], floor: 0 };
const cpu = { before: {}, after: {} };
try {
  const floor = spawn(path.join(repoRoot, 'build', 'bench', 'floor'), [],
    { env: { ...process.env, ...privateHome().env, DISPLAY: display }, stdio: 'ignore' });
  await sleep(4000);
  pss.floor = pssOfTree(floor.pid);
  floor.kill();
  const app = await App.launch({ display, home: privateHome() });
  await app.driver.executeScript(`document.getElementById('root').value = arguments[0];`, root);
  await sleep(2000);
  pss.idle = pssOfTree(app.pid);
  terminal();  // warm the tree
  await inWindow(app);
  cpu.before = cpuOfTree(app.pid);
  for (let r = 0; r < runs; r += 1) {
    times.terminal.push(terminal());
    await new Promise((r) => setTimeout(r, 300));
    times.window.push(await inWindow(app));
    await sleep(300);
    pss.scans.push(pssOfTree(app.pid));
  }
  cpu.after = cpuOfTree(app.pid);
  await app.stop();
} finally {
  await stopAll();
}
const w = median(times.window), c = median(times.terminal);
console.log(`${runs} runs, ${root}`);
console.log(`Scan button -> list drawn (window)   ${w.toFixed(0)} ms  (all: ${times.window.map((x) => x.toFixed(0)).join(' ')})`);
console.log(`vornix-cli invoke scan (terminal)    ${c.toFixed(0)} ms  (all: ${times.terminal.map((x) => x.toFixed(0)).join(' ')})`);
console.log(`window / terminal                    ${(w / c).toFixed(2)}   target <= 1.15`);
console.log(`memory (PSS of the process tree): floor ${pss.floor.toFixed(0)} MiB; app idle ${pss.idle.toFixed(0)} MiB` +
  ` (${(pss.idle / pss.floor).toFixed(2)}x); after each scan ${pss.scans.map((x) => x.toFixed(0)).join(' ')} MiB` +
  ` (last ${(pss.scans.at(-1) / pss.floor).toFixed(2)}x, target <= 1.1)`);
console.log(`CPU per window scan: ${Object.keys(cpu.after).map((n) => `${n} ${((cpu.after[n] - (cpu.before[n] || 0)) / runs).toFixed(2)} s`).join(', ')}`);
