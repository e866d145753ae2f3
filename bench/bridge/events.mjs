// Event throughput through the real bridge, counted by a listener in the page:
//  1. `flood` (vornix-bridge-bench): job threads emit as fast as they can, so
//     the bridge is the bottleneck;
//  2. a real scan of a tree of many small target folders (one "size" event
//     each), against the same scan in vornix-cli.
//   node bench/bridge/events.mjs [EVENTS] [FOLDERS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, privateHome, repoRoot, startDisplay, stopAll, tempDir } from '../../tests/e2e/harness.mjs';

const events = Number(process.argv[2] || 400000);
const folders = Number(process.argv[3] || 50000);
execFileSync('cmake', ['--build', path.join(repoRoot, 'build'), '--target', 'vornix-bridge-bench'], { stdio: 'inherit' });
const benchApp = path.join(repoRoot, 'build', 'vornix-bridge-bench');

// Counts events and batches (one batch = one script run, ended by a microtask).
async function measure(app, command, args) {
  return app.run(async (cmd, a) => {
    let n = 0; let first = 0; let last = 0; let batches = 0; let open = false; let inBatchMs = 0; let batchStart = 0;
    // The clock is read once per batch, not per event: reading it costs more
    // than the rest of a trivial handler.
    const unlisten = await window.vornix.event.listen('scan-progress', () => {
      n += 1;
      if (!open) {
        open = true;
        batches += 1;
        batchStart = performance.now();
        if (batches === 1) first = batchStart;
        queueMicrotask(() => {
          open = false;
          last = performance.now();
          inBatchMs += last - batchStart;
        });
      }
    });
    const t0 = performance.now();
    await window.vornix.core.invoke(cmd, a);
    const callMs = performance.now() - t0;
    unlisten();
    return { n, spanMs: last - first, callMs, batches, inBatchMs };
  }, command, args);
}

const rate = (n, ms) => Math.round(n / (ms / 1000));
const { display } = await startDisplay();
try {
  const app = await App.launch({ display, home: privateHome(), program: benchApp });
  for (const threads of [1, 2]) {
    const r = await measure(app, 'flood', { count: Math.floor(events / threads), threads });
    console.log(`flood, ${threads} thread(s): ${r.n} events in ${r.callMs.toFixed(0)} ms (call) -> ` +
      `${rate(r.n, r.callMs)} events/s, ${r.batches} batches (~${Math.round(r.n / r.batches)} events each), ` +
      `${r.inBatchMs.toFixed(0)} ms in the page's handlers`);
  }
  await app.stop();

  const root = tempDir('vornix-bench-');
  for (let i = 0; i < folders; i += 1) fs.mkdirSync(path.join(root, `p${i}`, 'node_modules'), { recursive: true });
  const cliStart = process.hrtime.bigint();
  const lines = execFileSync(path.join(repoRoot, 'build', 'vornix-cli'),
    ['invoke', 'scan', JSON.stringify({ root, targets: [] }), '--events'], { maxBuffer: 1 << 30 })
    .toString().split('\n').length - 2;
  const cliMs = Number(process.hrtime.bigint() - cliStart) / 1e6;
  const scanApp = await App.launch({ display, home: privateHome() });
  const s = await measure(scanApp, 'scan', { root, targets: [] });
  await scanApp.stop();
  console.log(`scan of ${folders} target folders: window ${s.n} events in ${s.callMs.toFixed(0)} ms ` +
    `(${rate(s.n, s.callMs)} events/s, ${s.batches} batches); vornix-cli ${lines} events in ${cliMs.toFixed(0)} ms ` +
    `(${rate(lines, cliMs)} events/s)`);
} finally {
  await stopAll();
}
