// Stop in the real window: a scan of a tree big enough to be caught running ends
// soon after Stop is pressed, as stopped rather than failed, and leaves the start state.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { App, pageHelpers, privateHome, startDisplay, stopAll, tempDir, waitFor } from './harness.mjs';
import { writeFile } from './trees.mjs';

let display;
let app;
let root;

before(async () => {
  ({ display } = await startDisplay());
  root = tempDir('vornix-cancel-');
  // 100,000 plain folders: discovery takes seconds, so the scan is still running at the click.
  for (let i = 0; i < 500; i += 1) {
    const proj = path.join(root, `proj-${i}`);
    writeFile(path.join(proj, 'package.json'), 10);
    writeFile(path.join(proj, 'node_modules', 'dep', 'index.js'), 100);
    for (let j = 0; j < 200; j += 1) fs.mkdirSync(path.join(proj, 'src', `m${j}`), { recursive: true });
  }
  app = await App.launch({ display, home: privateHome(), env: { LANG: 'en_US.UTF-8' } });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

const { js, frames } = pageHelpers(() => app);
const shown = (id) => js(`return !document.getElementById('${id}').classList.contains('hidden')`);

test('Stop ends a running scan within two seconds, as stopped, back at the start', async () => {
  const input = await app.driver.findElement({ css: '#root' });
  await input.clear();
  await input.sendKeys(root);
  await (await app.driver.findElement({ css: '#scan' })).click();
  await waitFor(() => shown('stop-scan'), { timeout: 5000, what: 'the Stop button' });
  assert.equal(await js('return document.getElementById("scan").disabled'), true, 'the scan is still running');

  await (await app.driver.findElement({ css: '#stop-scan' })).click();
  const toast = await waitFor(async () => {
    const t = await js(`const e = document.getElementById('toast');
      return e.classList.contains('hidden') ? null : { text: document.getElementById('toast-text').textContent, cls: e.className };`);
    return t && t.text ? t : null;
  }, { timeout: 2000, what: 'the stopped toast' });
  assert.deepEqual(toast, { text: 'Scan stopped', cls: 'toast info' });

  await frames();
  const state = await js(`const q = (id) => document.getElementById(id);
    return { scan: q('scan').disabled, stop: q('stop-scan').classList.contains('hidden'),
      progress: q('progress').classList.contains('hidden'), summary: q('summary').classList.contains('hidden'),
      empty: q('empty').classList.contains('hidden'), rows: q('list').childNodes.length };`);
  assert.deepEqual(state, { scan: false, stop: true, progress: true, summary: true, empty: false, rows: 0 });
  await app.screenshot('window-scan-stopped.png');
});
