// Undo in the real window: a clean to the (private) Trash, then the toast's Undo;
// the folders are back on the disk and in the list. It needs the backend's
// history commands, and says so by skipping when vornix-cli does not know them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, pageHelpers, privateHome, repoRoot, startDisplay, stopAll, tempDir, waitFor } from './harness.mjs';
import { writeFile } from './trees.mjs';

// Asked in a home of its own: the user's history is never read.
function historyMissing() {
  const cli = path.join(repoRoot, 'build', 'vornix-cli');
  const home = privateHome();
  try {
    execFileSync(cli, ['invoke', 'history', '{}'], { env: { ...process.env, ...home.env }, stdio: ['ignore', 'pipe', 'pipe'] });
    return false;
  } catch (e) {
    const said = String(e.stderr || e.message).trim().split('\n').pop();
    return `the backend has no history command yet (vornix-cli invoke history: ${said})`;
  }
}
const skip = historyMissing();

let display;
let home;
let app;

before(async () => {
  if (skip) return;
  ({ display } = await startDisplay());
  home = privateHome();
  app = await App.launch({ display, home, env: { LANG: 'en_US.UTF-8' } });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

const { js, click, scanRoot, waitToast } = pageHelpers(() => app);
const listed = () => js(`return [...document.querySelectorAll('#list > .group .group-name')].map((e) => e.textContent)`);

test('clean to the Trash, then Undo: the folders are back and listed', { skip }, async () => {
  const root = tempDir('vornix-undo-');
  for (const name of ['shop', 'api', 'docs']) {
    writeFile(path.join(root, name, 'package.json'), 20);
    writeFile(path.join(root, name, 'node_modules', 'dep', 'index.js'), 4000 + name.length);
  }
  const gone = ['shop', 'api'].map((n) => path.join(root, n, 'node_modules'));
  await scanRoot(root);
  await click('.tab[data-view="all"]');
  const all = await listed();
  assert.equal(all.length, 3);
  for (const p of gone) {
    const i = all.indexOf(p);
    assert.ok(i >= 0, `${p} is listed`);
    await click(`#list > .group:nth-child(${i + 1}) > .group-head > input`);
  }
  await click('#delete');
  await click('#confirm-ok');
  await waitToast(/Moved 2 folders/);
  for (const p of gone) assert.ok(!fs.existsSync(p), `${p} went to the Trash`);
  assert.deepEqual(await listed(), all.filter((p) => !gone.includes(p)));

  await waitFor(() => js('return !document.getElementById("toast-action").classList.contains("hidden")'), { what: 'the Undo button' });
  assert.equal(await js('return document.getElementById("toast-action").textContent'), 'Undo');
  await click('#toast-action');
  const [kind, message] = await waitToast(/Restored/);
  assert.deepEqual([kind, message], ['toast ok', 'Restored 2 folders']);
  for (const p of gone) assert.ok(fs.existsSync(path.join(p, 'dep', 'index.js')), `${p} is back with its contents`);
  await waitFor(async () => (await listed()).length === 3, { what: 'the folders listed again' });
  assert.deepEqual(new Set(await listed()), new Set(all));
  await app.screenshot('window-undo.png');
});
