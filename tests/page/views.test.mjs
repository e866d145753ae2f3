// Result views: grouping and order, rows and tags, size bars, tri-state selection
// and ticking order, expanded groups, and names that look like markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, reject, emit, calls, progress, report, fd, tick, drawn, openAll,
} from './harness.mjs';

const withPage = suite();

// Report order: largest first, ties in walk order. Project "aa" ties with "p3" but
// appears later; "P1" differs from "p1" only by case; project "dist" shares its
// name with the type "dist".
const DIRS = [
  fd('/c/p1/node_modules', 'node_modules', 'p1', 500),
  fd('/c/p2/target', 'target', 'p2', 400),
  fd('/c/p1/dist', 'dist', 'p1', 300, ['app.exe', 'app.msi']),
  fd('/c/p3/node_modules', 'node_modules', 'p3', 200),
  fd('/c/p2/node_modules', 'node_modules', 'p2', 200),
  fd('/c/aa/target', 'target', 'aa', 200),
  fd('/c/P1/build', 'build', 'P1', 100),
  fd('/c/dist/dist', 'dist', 'dist', 0),
];

const tab = (page, v) => page.click(`.tab[data-view="${v}"]`);
const head = (page, name) => page.locator('#list > .group', { has: page.locator('.group-name', { hasText: new RegExp(`^${name}$`) }) }).first();
const names = (s) => s.groups.map((g) => g.name);
const opened = (s) => s.groups.filter((g) => g.open).map((g) => g.name);

test('three views: grouping order, rows, tags and size bars', () => withPage({ navLang: 'en' }, async (page) => {
  await scanWith(page, report(DIRS));
  await openAll(page);
  let s = await snapshot(page);
  assert.deepEqual(s.groups.map((g) => [g.name, g.meta, g.size, g.bar]), [
    ['p1', '2 items', '800 B', '100%'],
    ['p2', '2 items', '600 B', '75%'],
    ['p3', '1 item', '200 B', '25%'],
    ['aa', '1 item', '200 B', '25%'],
    ['P1', '1 item', '100 B', '12.5%'],
    ['dist', '1 item', '0 B', '0%'],
  ]);
  assert.deepEqual(s.groups[0].rows, [
    { checked: false, tags: ['node_modules'], name: '/c/p1/node_modules', size: '500 B' },
    { checked: false, tags: ['dist', '⚠ has installers'], name: '/c/p1/dist', size: '300 B' },
  ]);
  assert.deepEqual(await page.$$eval('#list > .group:first-child .child-path', (e) => e.map((x) => x.title)),
    ['/c/p1/node_modules', '/c/p1/dist']);
  assert.equal(await page.getAttribute('.kind-tag.warn', 'title'), 'app.exe, app.msi');
  assert.equal(await page.getAttribute('#list > .group:first-child .group-name', 'title'), 'p1');
  assert.equal(await page.locator('#list > .group:first-child .chevron').textContent(), '▶');

  // Bar widths are unrounded; the style serialises them to six digits.
  await tab(page, 'type');
  await openAll(page);
  s = await snapshot(page);
  assert.deepEqual(await page.$$eval('.tab.active', (e) => e.map((x) => x.dataset.view)), ['type']);
  assert.deepEqual(s.groups.map((g) => [g.name, g.meta, g.size, g.bar]), [
    ['node_modules', '3 items', '900 B', '100%'],
    ['target', '2 items', '600 B', '66.6667%'],
    ['dist', '2 items', '300 B', '33.3333%'],
    ['build', '1 item', '100 B', '11.1111%'],
  ]);
  assert.deepEqual(s.groups[0].rows.map((r) => [r.tags[0], r.name]),
    [['p1', '/c/p1/node_modules'], ['p3', '/c/p3/node_modules'], ['p2', '/c/p2/node_modules']]);
  assert.deepEqual(s.groups[2].rows.map((r) => r.tags), [['p1', '⚠ has installers'], ['dist']]);

  await tab(page, 'all');
  s = await snapshot(page);
  assert.deepEqual(s.groups.map((g) => [g.head.tags, g.name, g.size, g.bar]), [
    [['node_modules'], '/c/p1/node_modules', '500 B', '100%'],
    [['target'], '/c/p2/target', '400 B', '80%'],
    [['dist', '⚠ has installers'], '/c/p1/dist', '300 B', '60%'],
    [['node_modules'], '/c/p3/node_modules', '200 B', '40%'],
    [['node_modules'], '/c/p2/node_modules', '200 B', '40%'],
    [['target'], '/c/aa/target', '200 B', '40%'],
    [['build'], '/c/P1/build', '100 B', '20%'],
    [['dist'], '/c/dist/dist', '0 B', '0%'],
  ]);
  const flat = await page.evaluate(() => ({
    extras: document.querySelectorAll('#list .chevron, #list .group-meta, #list .children').length,
    title: document.querySelector('#list .group-name').title,
  }));
  assert.deepEqual(flat, { extras: 0, title: '/c/p1/node_modules' });
  await page.click('#list > .group:first-child .group-size');
  assert.equal((await snapshot(page)).groups[0].open, false, 'a flat head does not expand');
  assert.deepEqual(page.errors, []);
}));

test('every folder empty: every size bar is empty', () => withPage({ navLang: 'en' }, async (page) => {
  await scanWith(page, report([fd('/a/dist', 'dist', 'a', 0), fd('/b/dist', 'dist', 'b', 0)]));
  for (const v of ['project', 'type', 'all']) {
    await tab(page, v);
    const s = await snapshot(page);
    assert.ok(s.groups.every((g) => g.bar === '0%'), v);
  }
}));

test('tri-state group box, ticking order and the summary', () => withPage({ navLang: 'en' }, async (page) => {
  await scanWith(page, report(DIRS));
  const boxes = (s) => Object.fromEntries(s.groups.map((g) => [g.name, g.box]));

  // Ticking a group box neither expands nor collapses it.
  await head(page, 'p2').locator('.group-head input').click();
  let s = await snapshot(page);
  assert.deepEqual(opened(s), []);
  assert.equal(boxes(s).p2, 'on');
  assert.deepEqual(s.stats, ['2 KB', '8', '600 B']);
  assert.equal(s.deleteDisabled, false);

  // Untick one of its rows: mixed.
  await head(page, 'p2').locator('.group-name').click();
  await head(page, 'p2').locator('.child input').first().click();
  s = await snapshot(page);
  assert.equal(boxes(s).p2, 'mixed');
  assert.deepEqual(s.groups[1].rows.map((r) => r.checked), [false, true]);
  assert.deepEqual(s.stats[2], '200 B');

  // Tick a row elsewhere, then the whole of p1 (largest first), then click the mixed p2 box.
  await head(page, 'P1').locator('.group-head input').click();
  await head(page, 'p1').locator('.group-head input').click();
  await head(page, 'p2').locator('.group-head input').click();
  s = await snapshot(page);
  assert.deepEqual(boxes(s), { p1: 'on', p2: 'on', p3: 'off', aa: 'off', P1: 'on', dist: 'off' });
  assert.deepEqual(s.stats, ['2 KB', '8', '1 KB']);

  // Other views derive their boxes from the same selection.
  await tab(page, 'type');
  s = await snapshot(page);
  assert.deepEqual(boxes(s), { node_modules: 'mixed', target: 'mixed', dist: 'mixed', build: 'on' });
  await tab(page, 'all');
  s = await snapshot(page);
  assert.deepEqual(s.groups.map((g) => g.box), ['on', 'on', 'on', 'off', 'on', 'off', 'on', 'off']);

  // The clean sends the paths in ticking order; a path already selected keeps its place.
  await page.click('#delete');
  await page.click('#confirm-ok');
  assert.deepEqual((await calls(page, 'delete_dirs'))[0], {
    paths: ['/c/p2/node_modules', '/c/P1/build', '/c/p1/node_modules', '/c/p1/dist', '/c/p2/target'],
    permanent: false,
    ids: ['', '', '', '', ''],
  });
  await reject(page, 'delete_dirs', 'x');

  // Unticking a group box removes its whole group.
  await tab(page, 'project');
  await head(page, 'p1').locator('.group-head input').click();
  s = await snapshot(page);
  assert.equal(boxes(s).p1, 'off');
  assert.deepEqual(s.stats[2], '700 B');
  for (const r of ['p2', 'P1']) await head(page, r).locator('.group-head input').click();
  s = await snapshot(page);
  assert.deepEqual(s.stats[2], '0 B');
  assert.equal(s.deleteDisabled, true);
}));

test('expanded groups: kept per view through ticks, tabs and languages; a new scan collapses them', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report(DIRS));
    await head(page, 'dist').locator('.chevron').click();
    await head(page, 'p1').locator('.group-size').click();
    await head(page, 'p2').locator('.group-meta').click();
    await head(page, 'p2').locator('.sizebar').click();
    let s = await snapshot(page);
    assert.deepEqual(opened(s), ['p1', 'dist']);
    assert.equal(await head(page, 'p1').locator('.children').isVisible(), true);
    assert.equal(await head(page, 'p3').locator('.children').isVisible(), false);

    await head(page, 'p1').locator('.child input').first().click();
    assert.deepEqual(opened(await snapshot(page)), ['p1', 'dist'], 'a tick keeps them open');

    await tab(page, 'type');
    assert.deepEqual(opened(await snapshot(page)), [], 'the type view has its own groups');
    await head(page, 'target').locator('.group-name').click();
    await tab(page, 'project');
    assert.deepEqual(opened(await snapshot(page)), ['p1', 'dist']);
    await page.click('.lang[data-lang="zh"]');
    s = await snapshot(page);
    assert.deepEqual(opened(s), ['p1', 'dist']);
    assert.equal(s.groups[0].rows[0].checked, true, 'the tick survives the language switch');
    assert.equal(s.groups[0].meta, '2 个');
    assert.deepEqual(s.groups[0].rows[1].tags, ['dist', '⚠ 含安装包']);
    await tab(page, 'type');
    assert.deepEqual(opened(await snapshot(page)), ['target']);

    // A new scan keeps the view, collapses every group and selects nothing.
    await scanWith(page, report(DIRS));
    s = await snapshot(page);
    assert.deepEqual(await page.$$eval('.tab.active', (e) => e.map((x) => x.dataset.view)), ['type']);
    assert.deepEqual(names(s), ['node_modules', 'target', 'dist', 'build']);
    assert.deepEqual(opened(s), []);
    assert.ok(s.groups.every((g) => g.box === 'off'));
    assert.equal(s.stats[2], '0 B');
    await tab(page, 'project');
    assert.deepEqual(opened(await snapshot(page)), []);
  }));

test('names that look like markup show literally everywhere and run nothing', () =>
  withPage({ navLang: 'en' }, async (page) => {
    const evil = `<img src=x onerror=alert(1)>&'"`;
    const evilPath = `/c/${evil}/node_modules`;
    const dirs = [
      fd(evilPath, 'node_modules', evil, 2048, [`${evil}.exe`, 'b.msi']),
      fd(`/c/${evil}/dist`, `<i>dist</i>`, evil, 1024),
    ];
    await page.fill('#root', '/c');
    await page.click('#scan');
    await emit(page, 'scan-progress', progress('discover', { visited: 48, found: 1, current: evilPath }));
    assert.equal((await snapshot(page)).line, `🔍 Scanning · 48 folders checked, 1 cleanable found · ${evilPath}`);
    await emit(page, 'scan-progress', progress('size', { done: 1, total: 2, found: 2, current: evilPath }));
    assert.match((await snapshot(page)).line, new RegExp(`· ${evilPath.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`));
    await settle(page, 'scan', report(dirs));

    await head(page, evil.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).locator('.group-name').click();
    let s = await snapshot(page);
    assert.equal(s.groups[0].name, evil);
    assert.deepEqual(s.groups[0].rows.map((r) => [r.tags, r.name]), [
      [['node_modules', '⚠ has installers'], evilPath],
      [['<i>dist</i>'], `/c/${evil}/dist`],
    ]);
    const titles = () => page.$$eval('#list [title]:not(.reveal-btn, .group-size, .child-size)', (e) => e.map((x) => x.title));
    assert.deepEqual(await titles(), [evil, `${evil}.exe, b.msi`, evilPath, `/c/${evil}/dist`]);
    await tab(page, 'type');
    await openAll(page);
    s = await snapshot(page);
    assert.deepEqual(names(s), ['node_modules', '<i>dist</i>']);
    assert.equal(s.groups[0].rows[0].tags[0], evil);
    await tab(page, 'all');
    s = await snapshot(page);
    assert.deepEqual(names(s), [evilPath, `/c/${evil}/dist`]);
    assert.deepEqual(await titles(), [`${evil}.exe, b.msi`, evilPath, `/c/${evil}/dist`]);

    await page.click('#list > .group:first-child .group-head input');
    await page.click('#delete');
    await drawn(page);
    assert.equal(await page.textContent('#confirm-warn'),
      `⚠ 1 of these contain installers / release files (${evil}.exe、b.msi). They will be gone for good — only proceed if you don't need them.`);
    await page.click('#confirm-ok');
    await emit(page, 'delete-progress', progress('delete', { done: 1, total: 1, found: 1, bytes_so_far: 0, current: evilPath }));
    assert.equal((await snapshot(page)).line, `🗑 Working 1/1 · 0 B done · ${evilPath}`);
    await settle(page, 'delete_dirs', { freed_bytes: 0, ok: 0, failed: [{ path: evilPath, error: evil }] });
    assert.equal((await snapshot(page)).toast.text,
      `Moved 0 folders (0 B on disk) to the Recycle Bin; the space comes back only when it is emptied. 1 failed (possibly in use). First reason: ${evil} (${evilPath})`);
    assert.deepEqual(await page.$$eval('#list .fail-reason', (e) => e.map((x) => [x.textContent, x.title])),
      [[`not removed: ${evil}`, `not removed: ${evil}`]]);
    await page.click('#delete');
    await page.click('#confirm-ok');
    await reject(page, 'delete_dirs', evil);
    assert.equal((await snapshot(page)).toast.text, `Delete error: ${evil}`);
    await page.click('#scan');
    await reject(page, 'scan', `目录不存在: ${evil}`);
    assert.equal((await snapshot(page)).toast.text, `Scan failed: 目录不存在: ${evil}`);

    const injected = await page.evaluate(() => ({
      img: document.querySelectorAll('img, #list i, #toast-text *, #progress-text *, #confirm-warn *').length,
      alerts: window.__fake.alerts,
      csp: window.__fake.csp,
    }));
    assert.deepEqual(injected, { img: 0, alerts: 0, csp: [] });
    assert.deepEqual(page.errors, []);
    await tick(page);
  }));
