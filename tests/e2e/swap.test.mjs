// The real window cleans only the folder its scan found: a parent swapped for
// a link to an outside folder between the scan and the clean is refused, in
// both modes, and the outside folder stays.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { App, pageHelpers, privateHome, startDisplay, stopAll, tempDir, waitFor } from './harness.mjs';
import { writeFile } from './trees.mjs';

let display;
let home;
let app;

before(async () => {
  ({ display } = await startDisplay());
  home = privateHome();
  app = await App.launch({ display, home, env: { LANG: 'en_US.UTF-8' } });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

const { js, click, scanRoot, waitToast } = pageHelpers(() => app);
const shown = (css) => js('const e = document.querySelector(arguments[0]); return !!e && !e.classList.contains("hidden")', css);

for (const permanent of [true, false]) {
  test(`a parent swapped for a link after the scan: the ${permanent ? 'permanent' : 'Trash'} clean is refused`, async () => {
    const root = tempDir('vornix-swap-');
    writeFile(path.join(root, 'l', 'proj', 'package.json'), 20);
    writeFile(path.join(root, 'l', 'proj', 'sub', 'dist', 'app.js'), 3000);
    writeFile(path.join(root, 'outside', 'dist', 'keep'), 7000);
    const found = path.join(root, 'l', 'proj', 'sub', 'dist');
    await scanRoot(path.join(root, 'l'));
    await click('.tab[data-view="all"]');
    const i = await js(`return [...document.querySelectorAll('#list > .group')]
      .findIndex((e) => e.querySelector('.group-name').textContent === arguments[0]);`, found);
    assert.ok(i >= 0, 'the scan lists the folder');
    await click(`#list > .group:nth-child(${i + 1}) > .group-head > input`);
    await click('#delete');
    await waitFor(() => shown('#confirm'), { what: 'the confirmation' });

    fs.renameSync(path.join(root, 'l', 'proj', 'sub'), path.join(root, 'l', 'proj', 'sub.real'));
    fs.symlinkSync(path.join(root, 'outside'), path.join(root, 'l', 'proj', 'sub'));

    if (permanent) await click('#confirm-permanent');
    await click('#confirm-ok');
    const [kind, message] = await waitToast(/failed/);
    assert.equal(kind, 'toast err');
    assert.match(message, /another folder is there now than the one found; it was left alone/);
    assert.ok(fs.existsSync(path.join(root, 'outside', 'dist', 'keep')), 'the outside folder stays');
    assert.ok(fs.existsSync(path.join(root, 'l', 'proj', 'sub.real', 'dist', 'app.js')), 'the found folder stays');
    // The refused folder stays listed and ticked, to be looked at again.
    assert.equal(await js(`return [...document.querySelectorAll('#list > .group')]
      .filter((e) => e.querySelector('.group-head input').checked).map((e) => e.querySelector('.group-name').textContent)`)
      .then((names) => names.join()), found);
  });
}
