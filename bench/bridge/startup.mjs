// Start-up time of the window: process start -> page loaded, over several
// starts of build/vornix --automation under Xvfb with a fresh private home.
//   node bench/bridge/startup.mjs [RUNS] [NAME=VALUE...]   (extra environment for the app)
import fs from 'node:fs';
import { App, privateHome, startDisplay, stopAll } from '../../tests/e2e/harness.mjs';

const runs = Number(process.argv[2] || 7);
const env = Object.fromEntries(process.argv.slice(3).map((kv) => kv.split(/=(.*)/s).slice(0, 2)));
const ticks = 100;  // USER_HZ on Linux
const btime = Number(/^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'utf8'))[1]);

function startedAt(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return (btime + Number(fields[19]) / ticks) * 1000;  // starttime, field 22
}

const { display } = await startDisplay();
const results = [];
try {
  for (let i = 0; i < runs; i += 1) {
    const app = await App.launch({ display, home: privateHome(), env });
    const page = await app.driver.executeScript(`const n = performance.getEntriesByType('navigation')[0];
      return { origin: performance.timeOrigin, dcl: n.domContentLoadedEventEnd, load: n.loadEventEnd };`);
    const start = startedAt(app.pid);
    results.push({ dcl: page.origin + page.dcl - start, load: page.origin + page.load - start });
    await app.stop();
  }
} finally {
  await stopAll();
}
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`runs: ${runs}`);
console.log(`process start -> DOMContentLoaded: median ${median(results.map((r) => r.dcl)).toFixed(0)} ms`);
console.log(`process start -> page loaded:      median ${median(results.map((r) => r.load)).toFixed(0)} ms` +
  ` (min ${Math.min(...results.map((r) => r.load)).toFixed(0)}, max ${Math.max(...results.map((r) => r.load)).toFixed(0)})`);
