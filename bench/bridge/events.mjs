// Event throughput through the real bridge: a scan of a tree with many small
// target folders (one "size" event each) in the window, counted by a page
// listener, against the same scan's emission in vornix-cli.
//   node bench/bridge/events.mjs [FOLDERS]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, privateHome, repoRoot, startDisplay, stopAll, tempDir } from '../../tests/e2e/harness.mjs';

const folders = Number(process.argv[2] || 100000);
const root = tempDir('vornix-bench-');
for (let i = 0; i < folders; i += 1) fs.mkdirSync(path.join(root, `p${i}`, 'node_modules'), { recursive: true });

const { display } = await startDisplay();
try {
  // The emitters alone: the command line writes each event as a line.
  const cliStart = process.hrtime.bigint();
  const lines = execFileSync(path.join(repoRoot, 'build', 'vornix-cli'),
    ['invoke', 'scan', JSON.stringify({ root, targets: [] }), '--events'], { maxBuffer: 1 << 30 })
    .toString().split('\n').length - 2;
  const cliMs = Number(process.hrtime.bigint() - cliStart) / 1e6;

  const app = await App.launch({ display, home: privateHome() });
  const r = await app.run(async (dir) => {
    let n = 0; let first = 0; let last = 0; let batches = 0; let prev = -1;
    await window.vornix.event.listen('scan-progress', () => {
      const now = performance.now();
      if (n === 0) first = now;
      // Events of one batch are handled in one task, so they share a clock tick.
      if (now !== prev) batches += 1;
      prev = now;
      last = now;
      n += 1;
    });
    const t0 = performance.now();
    await window.vornix.core.invoke('scan', { root: dir, targets: [] });
    return { n, spanMs: last - first, callMs: performance.now() - t0, batches };
  }, root);
  await app.stop();
  console.log(`events: ${r.n} (command line: ${lines})`);
  console.log(`window: scan call ${r.callMs.toFixed(0)} ms, events delivered over ${r.spanMs.toFixed(0)} ms` +
    ` -> ${(r.n / (r.spanMs / 1000)).toFixed(0)} events/s, ~${r.batches} batches`);
  console.log(`command line: ${cliMs.toFixed(0)} ms -> ${(lines / (cliMs / 1000)).toFixed(0)} events/s emitted`);
} finally {
  await stopAll();
}
