// Clean flow: the confirmation dialog, the clean progress, and the outcomes
// (all cleaned, some failed, command failed) for the Trash and for permanent deletion.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, reject, emit, calls, progress, report, fd, drawn,
} from './harness.mjs';

const withPage = suite();

const GB = 1024 ** 3;
const MB = 1024 ** 2;

// Flat view: one box per folder, in report order, so a tick is a click on box i.
const tickFlat = (page, i) => page.click(`#list > .group:nth-child(${i + 1}) .group-head input`);
const shownPaths = (s) => s.groups.map((g) => g.name);

test('dialog: count and size, artifact warning, permanent reset, modal overlay', () =>
  withPage({ navLang: 'zh-CN' }, async (page) => {
    await scanWith(page, report([
      fd('/c/a/dist', 'dist', 'a', 512 * MB, ['a1.exe', 'a2.msi', 'a3.zip', 'a4.dmg']),
      fd('/c/b/node_modules', 'node_modules', 'b', 256 * MB),
      fd('/c/c/build', 'build', 'c', 128 * MB, ['c1.apk', 'c2.ipa']),
      fd('/c/d/target', 'target', 'd', 128 * MB, ['d1.deb']),
      fd('/c/e/.venv', '.venv', 'e', 1),
    ]));
    await page.click('.tab[data-view="all"]');
    // Ticked out of list order: the warning still names artifacts in list order.
    for (const i of [3, 0, 2]) await tickFlat(page, i);
    await page.click('#delete');
    const dialog = async () => {
      await drawn(page);
      return page.evaluate(() => ({
        shown: !document.getElementById('confirm').classList.contains('hidden'),
        text: document.getElementById('confirm-text').textContent,
        warnShown: !document.getElementById('confirm-warn').classList.contains('hidden'),
        warn: document.getElementById('confirm-warn').textContent,
        permanent: document.getElementById('confirm-permanent').checked,
      }));
    };
    assert.deepEqual(await dialog(), {
      shown: true,
      text: '将把 3 个目录（占用 768.0 MB）移到回收站；清空回收站后才会腾出这些空间。',
      warnShown: true,
      warn: '⚠ 其中 3 个目录里有安装包/发布物（a1.exe、a2.msi、a3.zip、a4.dmg、c1.apk），删了就没了，确定不需要再删。',
      permanent: false,
    });

    // The overlay covers everything: clicks and keys reach nothing beneath, and only the buttons close it.
    const scanBox = await page.locator('#scan').boundingBox();
    await page.mouse.click(scanBox.x + scanBox.width / 2, scanBox.y + scanBox.height / 2);
    await page.mouse.click(5, 700);
    await page.keyboard.press('Escape');
    const outside = [];
    for (let i = 0; i < 5; i++) {
      await page.keyboard.press('Tab');
      outside.push(await page.evaluate(() => {
        const a = document.activeElement;
        return a === document.body || document.getElementById('confirm').contains(a) ? null : a.id || a.className;
      }));
    }
    assert.deepEqual(outside.filter(Boolean), [], 'keyboard focus stays in the dialog');
    assert.equal(await page.evaluate(() => { document.getElementById('root').focus(); return document.activeElement.id; }) === 'root', false);
    assert.equal((await dialog()).shown, true);
    assert.deepEqual(await calls(page, 'scan'), [{ root: '/code', targets: [] }], 'no second scan');

    // A toast shows above the overlay.
    await page.evaluate(async () => (await import('./main.js')).toast('hello', 'ok'));
    await drawn(page);
    const onTop = await page.evaluate(() => {
      const r = document.getElementById('toast').getBoundingClientRect();
      return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).closest('#toast')?.id;
    });
    assert.equal(onTop, 'toast');

    // A click on the label toggles the box, and the first line with it; the choice does not outlive the dialog.
    await page.click('.perm-toggle span');
    assert.deepEqual([(await dialog()).permanent, (await dialog()).text], [true, '将删除 3 个目录，释放约 768.0 MB 空间。']);
    await page.click('#confirm-cancel');
    assert.equal((await dialog()).shown, false);
    assert.deepEqual(await calls(page, 'delete_dirs'), []);

    // No selected folder holds artifacts now: the warning shown last time goes away.
    for (const i of [3, 0, 2, 1, 4]) await tickFlat(page, i);
    await page.click('#delete');
    const d = await dialog();
    assert.deepEqual({ ...d, warn: '' }, { shown: true, text: '将把 2 个目录（占用 256.0 MB）移到回收站；清空回收站后才会腾出这些空间。', warnShown: false, warn: '', permanent: false });
  }));

test('dialog count for three folders of 1 GB in all', () => withPage({ navLang: 'en' }, async (page) => {
  await scanWith(page, report([
    fd('/x/a/target', 'target', 'a', 512 * MB), fd('/x/b/target', 'target', 'b', 256 * MB), fd('/x/c/target', 'target', 'c', 256 * MB),
  ]));
  await page.click('.tab[data-view="all"]');
  for (const i of [0, 1, 2]) await tickFlat(page, i);
  await page.click('#delete');
  await drawn(page);
  assert.equal(await page.textContent('#confirm-text'),
    'Will move 3 folders (1.00 GB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.');
  await page.check('#confirm-permanent');
  await drawn(page);
  assert.equal(await page.textContent('#confirm-text'), 'Will delete 3 folders, freeing about 1.00 GB.');
  assert.equal(await page.isHidden('#confirm-warn'), true);
}));

const FOUR = () => report([
  fd('/p/a/node_modules', 'node_modules', 'a', 3 * GB),
  fd('/p/b/target', 'target', 'b', 2 * GB, ['b.exe']),
  fd('/p/a/dist', 'dist', 'a', GB),
  fd('/p/c/.venv', '.venv', 'c', 10 * MB),
]);

const outcomes = [
  {
    name: 'all cleaned',
    answer: { ok: true, value: { freed_bytes: 6 * GB, ok: 3, failed: [] } },
    rest: ['/p/c/.venv'], ticked: [], toastKind: 'toast ok', warning: null,
    toast: {
      trash: '✅ Moved 3 folders (6.00 GB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied',
      permanent: '✅ Done — freed 6.00 GB across 3 folders',
    },
  },
  {
    name: 'some failed',
    answer: {
      ok: true,
      value: {
        freed_bytes: GB, ok: 1,
        failed: [{ path: '/p/b/target', error: 'in use' }, { path: '/p/a/node_modules', error: 'denied' }],
      },
    },
    rest: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'], ticked: ['/p/b/target', '/p/a/node_modules'], toastKind: 'toast err',
    warning: ['删除失败:', [{ path: '/p/b/target', error: 'in use' }, { path: '/p/a/node_modules', error: 'denied' }]],
    toast: {
      trash: 'Moved 1 folder (1.00 GB on disk) to the Recycle Bin; the space comes back only when it is emptied. 2 failed (possibly in use). First reason: in use (/p/b/target)',
      permanent: 'Freed 1.00 GB. 1 succeeded, 2 failed (possibly in use). First reason: in use (/p/b/target)',
    },
    reasons: [['/p/a/node_modules', 'not removed: denied'], ['/p/b/target', 'not removed: in use']],
  },
  {
    name: 'some failed, worded by their kind with the system\'s text as detail',
    answer: {
      ok: true,
      value: {
        freed_bytes: GB, ok: 1,
        failed: [
          { path: '/p/b/target', error: 'Device or resource busy (os error 16)', kind: 'busy' },
          { path: '/p/a/node_modules', error: 'Trash operation failed: odd', kind: 'a_kind_from_later' },
        ],
      },
    },
    rest: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'], ticked: ['/p/b/target', '/p/a/node_modules'], toastKind: 'toast err',
    warning: ['删除失败:', [
      { path: '/p/b/target', error: 'Device or resource busy (os error 16)', kind: 'busy' },
      { path: '/p/a/node_modules', error: 'Trash operation failed: odd', kind: 'a_kind_from_later' },
    ]],
    toast: {
      trash: 'Moved 1 folder (1.00 GB on disk) to the Recycle Bin; the space comes back only when it is emptied. 2 failed (possibly in use). First reason: in use by another program (/p/b/target)',
      permanent: 'Freed 1.00 GB. 1 succeeded, 2 failed (possibly in use). First reason: in use by another program (/p/b/target)',
    },
    // A kind the page does not know falls back to the backend's text.
    reasons: [['/p/a/node_modules', 'not removed: Trash operation failed: odd'],
      ['/p/b/target', 'not removed: in use by another program (Device or resource busy (os error 16))']],
  },
  {
    name: 'command failed',
    answer: { ok: false, value: 'task 3 was cancelled' },
    rest: ['/p/a/node_modules', '/p/b/target', '/p/a/dist', '/p/c/.venv'], ticked: ['/p/a/dist', '/p/a/node_modules', '/p/b/target'],
    toastKind: 'toast err', warning: null,
    toast: { trash: 'Delete error: task 3 was cancelled', permanent: 'Delete error: task 3 was cancelled' },
  },
];

for (const mode of ['trash', 'permanent']) {
  for (const o of outcomes) {
    test(`clean, ${mode}: ${o.name}`, () => withPage({ navLang: 'en' }, async (page) => {
      await scanWith(page, FOUR());
      await page.click('#list .group:first-child .group-name');
      await page.click('.tab[data-view="all"]');
      for (const i of [2, 0, 1]) await tickFlat(page, i);
      await page.click('#delete');
      if (mode === 'permanent') await page.check('#confirm-permanent');
      await page.click('#confirm-ok');

      let s = await snapshot(page);
      assert.equal(s.dialog, false);
      assert.equal(s.progress, true);
      assert.equal(s.fill.width, '0%');
      assert.equal(s.deleteDisabled, true);
      assert.equal(s.scanBtn.disabled, true, 'no scan may replace the list under a running clean');
      assert.deepEqual(await calls(page, 'delete_dirs'),
        [{ paths: ['/p/a/dist', '/p/a/node_modules', '/p/b/target'], permanent: mode === 'permanent', ids: ['', '', ''] }]);

      await emit(page, 'delete-progress', progress('delete', { done: 1, total: 3, found: 3, bytes_so_far: GB, current: '/p/a/dist' }));
      s = await snapshot(page);
      assert.deepEqual(s.fill, { width: '33%', pulse: false });
      assert.equal(s.line, '🗑 Working 1/3 · 1.00 GB done · /p/a/dist');
      // Ticks during the clean redraw as usual but leave the clean button disabled.
      await tickFlat(page, 3);
      s = await snapshot(page);
      assert.equal(s.groups[3].box, 'on');
      assert.equal(s.deleteDisabled, true);

      await settle(page, 'delete_dirs', o.answer.value, o.answer.ok);
      s = await snapshot(page);
      assert.deepEqual(shownPaths(s), o.rest);
      assert.deepEqual(s.toast, { text: o.toast[mode], cls: o.toastKind });
      assert.equal(s.progress, false);
      assert.deepEqual(s.scanBtn, { disabled: false, text: 'Scan' });
      assert.equal(s.empty, false);
      assert.deepEqual(page.warnings, o.warning ? [o.warning] : []);
      // Each folder the clean left shows why, in its line.
      assert.deepEqual(await page.$$eval('#list .failed', (rows) => rows.map((r) => [
        r.querySelector('.path').textContent, r.querySelector('.fail-reason').textContent])), o.reasons || []);

      const expectTicked = o.answer.ok ? o.ticked : [...o.ticked, '/p/c/.venv'];
      assert.deepEqual(s.groups.filter((g) => g.box === 'on').map((g) => g.name).sort(), [...expectTicked].sort());
      assert.equal(s.deleteDisabled, expectTicked.length === 0);

      await page.click('.tab[data-view="project"]');
      assert.equal((await snapshot(page)).groups.find((g) => g.name === 'a')?.open ?? true, true, 'expanded group stays expanded');

      // The next clean offers exactly the ticked folders, in their order.
      if (expectTicked.length) {
        await page.click('#delete');
        await page.click('#confirm-ok');
        assert.deepEqual((await calls(page, 'delete_dirs'))[1].paths, expectTicked);
      }
      assert.deepEqual(page.errors, []);
    }));
  }
}

test('a clean that empties the list; the outcome applies to the folders sent', () =>
  withPage({ navLang: 'zh-CN' }, async (page) => {
    await scanWith(page, report([fd('/q/a/dist', 'dist', 'a', 2048), fd('/q/b/dist', 'dist', 'b', 1024), fd('/q/c/build', 'build', 'c', 10)]));
    await page.click('.tab[data-view="all"]');
    await tickFlat(page, 0);
    await tickFlat(page, 1);
    await page.click('#delete');
    await page.click('#confirm-ok');
    // During the clean: untick a folder that was sent and tick one that was not.
    await tickFlat(page, 1);
    await tickFlat(page, 2);
    await settle(page, 'delete_dirs', { freed_bytes: 3072, ok: 2, failed: [] });
    let s = await snapshot(page);
    assert.deepEqual(shownPaths(s), ['/q/c/build']);
    assert.equal(s.groups[0].box, 'off', 'ticks made during the clean are dropped');
    assert.deepEqual(s.toast, { text: '✅ 已把 2 个目录（占用 3 KB）移到回收站，清空回收站后才会腾出这些空间', cls: 'toast ok' });

    await tickFlat(page, 0);
    await page.click('#delete');
    await page.check('#confirm-permanent');
    await page.click('#confirm-ok');
    await settle(page, 'delete_dirs', { freed_bytes: 10, ok: 1, failed: [] });
    s = await snapshot(page);
    assert.equal(s.listNodes, 0);
    assert.equal(s.list, false);
    assert.equal(s.summary, true);
    assert.deepEqual(s.stats, ['0 B', '0', '0 B']);
    assert.equal(s.deleteDisabled, true);
    assert.equal(s.empty, false, 'the empty state stays hidden');
    assert.deepEqual(s.toast, { text: '✅ 完成，释放 10 B，共 1 个目录', cls: 'toast ok' });
  }));

test('a language switch during a clean re-texts the disabled scan button and the list at once', () =>
  withPage({ navLang: 'zh-CN' }, async (page) => {
    await scanWith(page, report([fd('/r/a/dist', 'dist', 'a', 2048, ['a.msi']), fd('/r/b/build', 'build', 'b', 1024)]));
    await tickFlat(page, 0);
    await page.click('#delete');
    await page.click('#confirm-ok');
    await emit(page, 'delete-progress', progress('delete', { done: 0, total: 1, found: 1, current: '/r/a/dist' }));
    await page.click('.lang[data-lang="en"]');
    let s = await snapshot(page);
    assert.deepEqual(s.scanBtn, { disabled: true, text: 'Scan' });
    assert.equal(s.deleteDisabled, true);
    assert.deepEqual(s.groups.map((g) => [g.name, g.meta, g.box]), [['a', '1 item', 'on'], ['b', '1 item', 'off']]);
    assert.equal(s.line, '🗑 处理中 0/1 · 已处理 0 B · /r/a/dist', 'the line waits for the next event');
    await emit(page, 'delete-progress', progress('delete', { done: 1, total: 1, found: 1, bytes_so_far: 2048, current: '/r/a/dist' }));
    assert.equal((await snapshot(page)).line, '🗑 Working 1/1 · 2 KB done · /r/a/dist');
    await settle(page, 'delete_dirs', { freed_bytes: 2048, ok: 1, failed: [] });
    s = await snapshot(page);
    assert.deepEqual(s.scanBtn, { disabled: false, text: 'Scan' });
    assert.deepEqual(s.toast, { text: '✅ Moved 1 folder (2 KB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied', cls: 'toast ok' });
  }));

test('a long folder reports from inside: the line names it and the bar follows the bytes', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report([fd('/p/a/node_modules', 'node_modules', 'a', 4 * GB), fd('/p/b/dist', 'dist', 'b', GB)]));
    await page.click('.tab[data-view="all"]');
    for (const i of [0, 1]) await tickFlat(page, i);
    await page.click('#delete');
    await page.check('#confirm-permanent');
    await page.click('#confirm-ok');
    const seen = [];
    for (const [done, bytes, current] of [[0, GB, '/p/a/node_modules'], [0, 3 * GB, '/p/a/node_modules'],
      [1, 4 * GB, '/p/a/node_modules'], [1, 4.5 * GB, '/p/b/dist'], [2, 5 * GB, '/p/b/dist']]) {
      await emit(page, 'delete-progress', progress('delete', { done, total: 2, found: 2, bytes_so_far: bytes, current }));
      const s = await snapshot(page);
      seen.push([s.fill.width, s.line]);
    }
    assert.deepEqual(seen, [
      ['20%', '🗑 Working 0/2 · 1.00 GB done · /p/a/node_modules'],
      ['60%', '🗑 Working 0/2 · 3.00 GB done · /p/a/node_modules'],
      ['80%', '🗑 Working 1/2 · 4.00 GB done · /p/a/node_modules'],
      ['90%', '🗑 Working 1/2 · 4.50 GB done · /p/b/dist'],
      ['100%', '🗑 Working 2/2 · 5.00 GB done · /p/b/dist'],
    ]);
  }));

test('the clean sends each folder\'s scan identity beside its path, in the order sent', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report([
      { ...fd('/q/a/dist', 'dist', 'a', 3 * MB), id: '2049:11' },
      fd('/q/b/target', 'target', 'b', 2 * MB), // a report without identities
      { ...fd('/q/c/build', 'build', 'c', 1 * MB), id: '2049:33' },
    ]));
    await page.click('.tab[data-view="all"]');
    for (const i of [2, 0, 1]) await tickFlat(page, i);
    await page.click('#delete');
    await drawn(page);
    await page.click('#confirm-ok');
    const [sent] = await calls(page, 'delete_dirs');
    assert.equal(sent.paths.length, 3);
    const byPath = Object.fromEntries(sent.paths.map((p, i) => [p, sent.ids[i]]));
    assert.deepEqual(byPath, { '/q/a/dist': '2049:11', '/q/b/target': '', '/q/c/build': '2049:33' });
    assert.deepEqual(Object.keys(sent), ['paths', 'permanent', 'ids']);
  }));
