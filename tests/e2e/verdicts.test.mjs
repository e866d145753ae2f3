// Verdicts and ages in the real window, from a scan of a real repository: the
// tracked folder's warning, the quiet tag of a folder matched by name alone,
// the project's age in words, and a group tick that leaves the tracked row out.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, pageHelpers, privateHome, startDisplay, stopAll, tempDir } from './harness.mjs';
import { writeFile } from './trees.mjs';

let display;
let app;
let root;

function git(cwd, ...args) {
  execFileSync('git', ['-c', 'user.name=t', '-c', 'user.email=t@localhost', '-c', 'init.defaultBranch=main',
    '-c', 'gc.auto=0', ...args], { cwd, env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1', HOME: cwd } });
}

before(async () => {
  ({ display } = await startDisplay());
  root = tempDir('vornix-verdicts-');
  const repo = path.join(root, 'shop');
  writeFile(path.join(repo, 'package.json'), 20);
  writeFile(path.join(repo, 'scripts', 'build', 'deploy.sh'), 300);
  git(repo, 'init', '-q');
  git(repo, 'add', '-A');
  git(repo, 'commit', '-qm', 'first');
  writeFile(path.join(repo, 'node_modules', 'left-pad', 'index.js'), 5000);
  writeFile(path.join(root, 'notes', '.cache', 'blob'), 700);
  // The project was last worked on 400 days ago; what was installed since is not work.
  const old = new Date(Date.now() - 400 * 86400 * 1000);
  const touch = (p) => fs.lutimesSync(p, old, old);
  const walk = (p) => {
    for (const e of fs.readdirSync(p, { withFileTypes: true })) {
      const full = path.join(p, e.name);
      if (e.name === 'node_modules') continue;
      if (e.isDirectory()) walk(full);
      touch(full);
    }
  };
  walk(repo);
  touch(repo);
  app = await App.launch({ display, home: privateHome(), env: { LANG: 'en_US.UTF-8' } });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

const { js, click, openAll, scanRoot } = pageHelpers(() => app);

function readProjects() {
  return js(`return [...document.querySelectorAll('#list > .group')].map((g) => ({
    name: g.querySelector('.group-name').textContent,
    age: g.querySelector('.group-head .age')?.textContent ?? null,
    checked: g.querySelector('.group-head input').checked,
    rows: [...g.querySelectorAll('.child')].map((c) => ({
      path: c.querySelector('.child-path').textContent,
      checked: c.querySelector('input').checked,
      tracked: c.querySelector('.kind-tag.tracked')?.title ?? null,
      unconfirmed: c.querySelector('.kind-tag.unconfirmed')?.textContent ?? null,
      age: c.querySelector('.age')?.textContent ?? null,
    })),
  }))`);
}

test('tags, ages, and a group tick that leaves the tracked folder unticked', async () => {
  await scanRoot(root);

  const shopRow = (name) => path.join(root, 'shop', name);
  await openAll();
  let projects = await readProjects();
  const shop = projects.find((g) => g.name === 'shop');
  assert.equal(shop.age, '1 year ago');
  const rows = Object.fromEntries(shop.rows.map((r) => [r.path, r]));
  assert.match(rows[shopRow('scripts/build')].tracked, /git/);
  assert.equal(rows[shopRow('scripts/build')].unconfirmed, null);
  assert.equal(rows[shopRow('node_modules')].tracked, null);  // confirmed: no tag
  assert.equal(rows[shopRow('node_modules')].unconfirmed, null);
  assert.equal(rows[shopRow('node_modules')].age, '1 year ago');
  const notes = projects.find((g) => g.name === 'notes');
  assert.equal(notes.rows[0].unconfirmed, 'unconfirmed');
  assert.equal(notes.rows[0].age, 'just now');

  // The group's box takes the folder that can go, not the one git tracks.
  const i = projects.findIndex((g) => g.name === 'shop');
  await click(`#list > .group:nth-child(${i + 1}) > .group-head > input`);
  projects = await readProjects();
  const ticked = Object.fromEntries(projects[i].rows.map((r) => [r.path, r.checked]));
  assert.deepEqual(ticked, { [shopRow('node_modules')]: true, [shopRow('scripts/build')]: false });
  await app.screenshot('window-verdicts.png');

  // Only its own box ticks it.
  const j = projects[i].rows.findIndex((r) => r.path === shopRow('scripts/build'));
  await click(`#list > .group:nth-child(${i + 1}) .child:nth-child(${j + 1}) input`);
  projects = await readProjects();
  assert.ok(projects[i].rows.every((r) => r.checked));
});
