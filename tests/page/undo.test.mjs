// Undo after a clean: the toast of a move to the Trash offers it, the restore is
// asked for that clean's history entry, its outcome is said, and the folders come
// back into the list; no Undo after a permanent clean.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, reject, calls, report, fd, drawn, tick,
} from './harness.mjs';

const withPage = suite();

const MB = 1024 ** 2;

const FOUR = () => report([
  { ...fd('/p/a/node_modules', 'node_modules', 'a', 4 * MB), id: '1:1' },
  { ...fd('/p/b/target', 'target', 'b', 3 * MB), id: '1:2' },
  { ...fd('/p/a/dist', 'dist', 'a', 2 * MB), id: '1:3' },
  { ...fd('/p/c/.venv', '.venv', 'c', 1 * MB), id: '1:4' },
]);
const ALL = FOUR().dirs.map((d) => d.path);

// Flat view: one box per folder, in list order.
const tickFlat = (page, i) => page.click(`#list > .group:nth-child(${i + 1}) .group-head input`);
const shownPaths = (s) => s.groups.map((g) => g.name);

// Scans FOUR, ticks list rows `rows` in the flat view and cleans them.
async function clean(page, rows, { permanent = false } = {}) {
  await scanWith(page, FOUR(), '/p');
  await page.click('.tab[data-view="all"]');
  for (const i of rows) await tickFlat(page, i);
  await page.click('#delete');
  if (permanent) await page.check('#confirm-permanent');
  await page.click('#confirm-ok');
}

const TEXTS = {
  en: {
    trashDone: '✅ Moved 2 folders (6.0 MB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied',
    undo: 'Undo',
    restoring: 'Restoring…',
    restored: 'Restored 2 folders',
    partial: 'Restored 1 folder; 1 could not be restored. First reason: it is no longer in the Recycle Bin (emptied, or restored already) (/p/b/target)',
    unknownKind: 'Restored 0 folders; 2 could not be restored. First reason: Trash said no (/p/a/node_modules)',
    failed: 'Restore error: no such history entry',
  },
  zh: {
    trashDone: '✅ 已把 2 个目录（占用 6.0 MB）移到回收站，清空回收站后才会腾出这些空间',
    undo: '撤销',
    restoring: '正在恢复…',
    restored: '已恢复 2 个文件夹',
    partial: '已恢复 1 个文件夹；1 个未能恢复。首个原因：它已不在回收站里（回收站已清空，或已恢复过）（/p/b/target）',
    unknownKind: '已恢复 0 个文件夹；2 个未能恢复。首个原因：Trash said no（/p/a/node_modules）',
    failed: '恢复出错：no such history entry',
  },
};

for (const [lang, T] of Object.entries(TEXTS)) {
  test(`${lang}: Undo restores the clean by its history id, and the folders come back in their places`, () =>
    withPage({ navLang: lang }, async (page) => {
      await clean(page, [0, 1]);
      await settle(page, 'delete_dirs', {
        freed_bytes: 7 * MB, ok: 2, failed: [], freed_disk_bytes: 0, trashed_disk_bytes: 6 * MB, history_id: 'h-7',
      });
      let s = await snapshot(page);
      assert.deepEqual(s.toast, { text: T.trashDone, cls: 'toast ok' });
      assert.deepEqual(s.toastAction, { text: T.undo, disabled: false });
      assert.deepEqual(shownPaths(s), ALL.slice(2));
      assert.deepEqual(await calls(page, 'history'), [], 'the report named its entry');

      // A folder ticked meanwhile stays ticked; the restored ones come back unticked.
      await tickFlat(page, 1);
      await page.click('#toast-action');
      await drawn(page);
      s = await snapshot(page);
      assert.deepEqual(await calls(page, 'restore'), [{ id: 'h-7' }]);
      assert.deepEqual(s.toast, { text: T.restoring, cls: 'toast info' });
      assert.equal(s.toastAction, null);
      assert.equal(s.scanBtn.disabled, true, 'no scan while folders are put back');

      await settle(page, 'restore', { restored: ['/p/b/target', '/p/a/node_modules'], failed: [] });
      s = await snapshot(page);
      assert.deepEqual(s.toast, { text: T.restored, cls: 'toast ok' });
      assert.deepEqual(shownPaths(s), ALL, 'in the order the scan reported them');
      assert.deepEqual(s.groups.filter((g) => g.box === 'on').map((g) => g.name), ['/p/c/.venv']);
      assert.equal(s.stats[1], '4');
      assert.equal(s.scanBtn.disabled, false);
      assert.deepEqual(await calls(page, 'scan'), [{ root: '/p', targets: [] }], 'the records were enough: no rescan');

      // The restored folders carry their scan identities into the next clean.
      await tickFlat(page, 0);
      await page.click('#delete');
      await page.click('#confirm-ok');
      const [, again] = await calls(page, 'delete_dirs');
      assert.deepEqual(again, { paths: ['/p/c/.venv', '/p/a/node_modules'], permanent: false, ids: ['1:4', '1:1'] });
      assert.deepEqual(page.errors, []);
    }));

  test(`${lang}: a restore that partly fails says why, worded from the kind; a failed command is said too`, () =>
    withPage({ navLang: lang }, async (page) => {
      await clean(page, [0, 1]);
      await settle(page, 'delete_dirs', { freed_bytes: 7 * MB, ok: 2, failed: [], trashed_disk_bytes: 6 * MB, history_id: 'h-1' });
      await page.click('#toast-action');
      await settle(page, 'restore', {
        restored: ['/p/a/node_modules'],
        failed: [{ path: '/p/b/target', error: 'No such file or directory (os error 2)', kind: 'not_found' }],
      });
      let s = await snapshot(page);
      assert.deepEqual(s.toast, { text: T.partial, cls: 'toast err' });
      assert.deepEqual(shownPaths(s), ['/p/a/node_modules', '/p/a/dist', '/p/c/.venv'], 'only what came back is listed');
      assert.equal(page.warnings.length, 1);

      // A kind the page does not know: the backend's own text.
      await page.reload();
      await clean(page, [0, 1]);
      await settle(page, 'delete_dirs', { freed_bytes: 7 * MB, ok: 2, failed: [], trashed_disk_bytes: 6 * MB, history_id: 'h-2' });
      await page.click('#toast-action');
      await settle(page, 'restore', {
        restored: [],
        failed: [{ path: '/p/a/node_modules', error: 'Trash said no', kind: 'a_kind_from_later' }, { path: '/p/b/target', error: 'x' }],
      });
      assert.deepEqual((await snapshot(page)).toast, { text: T.unknownKind, cls: 'toast err' });

      await page.reload();
      await clean(page, [0, 1]);
      await settle(page, 'delete_dirs', { freed_bytes: 7 * MB, ok: 2, failed: [], trashed_disk_bytes: 6 * MB, history_id: 'h-3' });
      await page.click('#toast-action');
      await reject(page, 'restore', 'no such history entry');
      s = await snapshot(page);
      assert.deepEqual(s.toast, { text: T.failed, cls: 'toast err' });
      assert.deepEqual(shownPaths(s), ALL.slice(2), 'the list stays as the disk is');
      assert.equal(s.scanBtn.disabled, false);
    }));
}

test('no Undo after a permanent clean, nor after a move where nothing moved', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await clean(page, [0, 1], { permanent: true });
    await settle(page, 'delete_dirs', { freed_bytes: 7 * MB, ok: 2, failed: [], freed_disk_bytes: 6 * MB, history_id: 'h-9' });
    let s = await snapshot(page);
    assert.equal(s.toast.text, '✅ Done — freed 6.0 MB across 2 folders');
    assert.equal(s.toastAction, null);

    await page.reload();
    await clean(page, [0]);
    await settle(page, 'delete_dirs', {
      freed_bytes: 0, ok: 0, failed: [{ path: '/p/a/node_modules', error: 'busy', kind: 'busy' }], history_id: 'h-10',
    });
    s = await snapshot(page);
    assert.equal(s.toast.cls, 'toast err');
    assert.equal(s.toastAction, null);
    // Ctrl+Z does nothing without an Undo on offer.
    await page.keyboard.press('Control+z');
    await tick(page);
    assert.deepEqual(await calls(page, 'history'), []);
    assert.deepEqual(await calls(page, 'restore'), []);
  }));

// A report without `history_id`: the newest history entry is this clean's only when it
// is a move to the Trash holding one of the folders that went.
const newest = [
  { name: 'the newest entry is this clean', entries: [{ id: 'n1', time: 1, permanent: false, items: [{ path: '/p/b/target', ok: true, restorable: true }] }], undo: 'n1' },
  { name: 'the newest entry is a permanent clean', entries: [{ id: 'n2', time: 1, permanent: true, items: [{ path: '/p/b/target', ok: true, restorable: false }] }], undo: null },
  { name: 'the newest entry holds other folders', entries: [{ id: 'n3', time: 1, permanent: false, items: [{ path: '/q/dist', ok: true, restorable: true }] }], undo: null },
  { name: 'the newest entry holds only the folder that failed', entries: [{ id: 'n4', time: 1, permanent: false, items: [{ path: '/p/a/node_modules', ok: false, restorable: false }] }], undo: null },
  { name: 'no history', entries: [], undo: null },
];
for (const c of newest) {
  test(`a report without its history id: ${c.name}`, () => withPage({ navLang: 'en' }, async (page) => {
    await clean(page, [0, 1]);
    await settle(page, 'delete_dirs', {
      freed_bytes: 3 * MB, ok: 1, failed: [{ path: '/p/a/node_modules', error: 'busy', kind: 'busy' }], trashed_disk_bytes: 3 * MB,
    });
    assert.equal((await snapshot(page)).toastAction, null, 'not before the history answers');
    await settle(page, 'history', c.entries);
    const s = await snapshot(page);
    assert.deepEqual(s.toastAction, c.undo ? { text: 'Undo', disabled: false } : null);
    if (c.undo) {
      await page.click('#toast-action');
      assert.deepEqual(await calls(page, 'restore'), [{ id: c.undo }]);
    }
  }));
}

test('an Undo found late does not join a toast that came after', () => withPage({ navLang: 'en' }, async (page) => {
  await clean(page, [0]);
  await settle(page, 'delete_dirs', { freed_bytes: 4 * MB, ok: 1, failed: [], trashed_disk_bytes: 4 * MB });
  await page.evaluate(async () => (await import('./main.js')).toast('something else', 'info'));
  await settle(page, 'history', [{ id: 'n1', time: 1, permanent: false, items: [{ path: '/p/a/node_modules', ok: true, restorable: true }] }]);
  const s = await snapshot(page);
  assert.equal(s.toast.text, 'something else');
  assert.equal(s.toastAction, null);
}));

test('restored folders the list never held are found by scanning the root again; others outside it are not', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await clean(page, [3]);
    await settle(page, 'delete_dirs', { freed_bytes: MB, ok: 1, failed: [], trashed_disk_bytes: MB, history_id: 'h-1' });
    await page.click('#toast-action');
    // Folders of an older clean came back too: one in the scan's root, one elsewhere.
    await settle(page, 'restore', { restored: ['/p/c/.venv', '/p/d/build', '/elsewhere/dist'], failed: [] });
    const rescans = await calls(page, 'scan');
    assert.deepEqual(rescans, [{ root: '/p', targets: [] }, { root: '/p', targets: [] }]);
    assert.equal((await snapshot(page)).toast.text, 'Restoring…', 'the outcome waits for the new list');
    await settle(page, 'scan', report([...FOUR().dirs, fd('/p/d/build', 'build', 'd', 5 * MB)]));
    const s = await snapshot(page);
    assert.deepEqual(s.toast, { text: 'Restored 3 folders', cls: 'toast ok' });
    assert.equal(s.stats[1], '5');
  }));

test('the Undo is reached from the keyboard and by Ctrl+Z; focus goes back; the toast stays while it has the focus', async () => {
  await withPage({ navLang: 'zh-CN' }, async (page) => {
    await clean(page, [0, 1]);
    await settle(page, 'delete_dirs', { freed_bytes: 7 * MB, ok: 2, failed: [], trashed_disk_bytes: 6 * MB, history_id: 'h-k' });
    await page.focus('#list');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'toast-action');
    await page.keyboard.press('Enter');
    await tick(page);
    assert.deepEqual(await calls(page, 'restore'), [{ id: 'h-k' }]);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list', 'focus goes back where it came from');
    await settle(page, 'restore', { restored: ['/p/a/node_modules', '/p/b/target'], failed: [] });

    // Ctrl+Z undoes the next clean, but not while typing in the root field.
    await tickFlat(page, 0);
    await page.click('#delete');
    await page.click('#confirm-ok');
    await settle(page, 'delete_dirs', { freed_bytes: 4 * MB, ok: 1, failed: [], trashed_disk_bytes: 4 * MB, history_id: 'h-z' });
    await page.focus('#root');
    await page.keyboard.press('Control+z');
    await tick(page);
    assert.equal((await calls(page, 'restore')).length, 1);
    await page.focus('#list');
    await page.keyboard.press('Control+z');
    await tick(page);
    assert.deepEqual((await calls(page, 'restore')).at(-1), { id: 'h-z' });
    assert.deepEqual(page.errors, []);
  });

  // Timing on a paused clock: 8000 ms with an action, held while focused or pointed at.
  const page = await withPage.browser().newPage({ locale: 'zh-CN' });
  try {
    const FRAME = 16;
    await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
    await page.goto(withPage.server().url);
    await page.clock.pauseAt(new Date('2030-01-01T00:01:00Z'));
    const hidden = () => page.evaluate(() => document.getElementById('toast').classList.contains('hidden'));
    await page.evaluate(async () => (await import('./main.js')).toast('moved', 'ok', { type: 'undo', id: 'x' }));
    await page.clock.runFor(FRAME);
    assert.equal(await page.evaluate(() => document.getElementById('toast-action').textContent), '撤销');
    await page.clock.runFor(7999 - FRAME);
    assert.equal(await hidden(), false, 'an action keeps the toast 8000 ms');
    await page.focus('#toast-action');
    await page.clock.runFor(20000);
    assert.equal(await hidden(), false, 'held while its button has the focus');
    await page.evaluate(() => document.getElementById('toast-action').blur());
    await page.clock.runFor(7999);
    assert.equal(await hidden(), false);
    await page.clock.runFor(1 + FRAME);
    assert.equal(await hidden(), true);
  } finally {
    await page.close();
  }
});
