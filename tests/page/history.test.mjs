// The History panel: past cleans newest first with when, how many, how much and how;
// what can no longer be restored; Restore, and Free the space now after a yes; the
// commands' failures; a dialog that Escape closes, giving the focus back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, reject, calls, report, fd, drawn, tick,
} from './harness.mjs';

const withPage = suite();

const MB = 1024 ** 2;
const NOW = Date.UTC(2031, 4, 20, 12, 0, 0);
const ago = (secs) => NOW / 1000 - secs;
const item = (path, disk, ok = true, restorable = ok) => ({ path, bytes: disk * 2, disk_bytes: disk, ok, restorable });

const ENTRIES = () => [
  // A move to the Trash with everything still there.
  { id: 't-new', time: ago(5 * 60), permanent: false, items: [item('/p/a/node_modules', 4 * MB), item('/p/b/target', 2 * MB)] },
  // A permanent clean.
  { id: 'p-mid', time: ago(3 * 3600), permanent: true, items: [item('/p/c/dist', 3 * MB, true, false)] },
  // A move of which two can no longer come back, and one folder the clean failed on.
  {
    id: 't-old', time: ago(2 * 86400), permanent: false,
    items: [item('/q/a/dist', MB), item('/q/b/dist', MB, true, false), item('/q/c/dist', MB, true, false), item('/q/d/dist', MB, false)],
  },
  // A move the Trash holds nothing of any more.
  { id: 't-gone', time: ago(40 * 86400), permanent: false, items: [item('/r/dist', 5 * MB, true, false)] },
];

// The panel as the user reads it.
async function panel(page) {
  await drawn(page);
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const texts = (root, s) => [...root.querySelectorAll(s)].map((e) => e.textContent);
    return {
      open: !q('#history').classList.contains('hidden'),
      status: q('#history-status').textContent,
      statusCls: q('#history-status').className,
      focus: document.activeElement.id || document.activeElement.dataset.key || document.activeElement.tagName,
      entries: [...document.querySelectorAll('#history-list > li')].map((li) => ({
        when: li.querySelector('.h-when').textContent,
        tip: li.querySelector('.h-when').title,
        mode: li.querySelector('.h-mode').textContent,
        figures: li.querySelector('.h-figures').textContent,
        notes: texts(li, '.h-note'),
        buttons: [...li.querySelectorAll('.h-actions button')].map((b) => (b.disabled ? `(${b.textContent})` : b.textContent)),
      })),
    };
  });
}

const entryButton = (page, id, act) => page.click(`#history-list li[data-id="${id}"] button[data-act="${act}"]`);

const LANGS = {
  en: {
    opener: 'History',
    title: 'Clean history',
    entries: [
      { when: '5 minutes ago', mode: 'Moved to the Recycle Bin', figures: '2 folders · 6.0 MB', notes: [], buttons: ['Restore', 'Free the space now'] },
      { when: '3 hours ago', mode: 'Deleted permanently', figures: '1 folder · 3.0 MB', notes: ['Deleted permanently: cannot be restored'], buttons: [] },
      {
        when: '2 days ago', mode: 'Moved to the Recycle Bin', figures: '3 folders · 3.0 MB',
        notes: ['2 of 3 can no longer be restored (emptied from the Recycle Bin or changed)', '1 more could not be cleaned then'],
        buttons: ['Restore', 'Free the space now'],
      },
      {
        when: '1 month ago', mode: 'Moved to the Recycle Bin', figures: '1 folder · 5.0 MB',
        notes: ['It can no longer be restored (emptied from the Recycle Bin or changed)'], buttons: [],
      },
    ],
    tip: 'May 20, 2031, 11:55:00 AM',
    ask: 'Delete 1 folder from the Recycle Bin for good, freeing 1.0 MB? They cannot be restored afterwards.',
    purged: 'Freed 1.0 MB on disk (1 folder)',
    restored: 'Restored 2 folders',
    empty: 'Nothing cleaned yet',
    loadFailed: 'Could not read the history: unknown command: history',
  },
  zh: {
    opener: '历史',
    title: '清理历史',
    entries: [
      { when: '5 分钟前', mode: '移到回收站', figures: '2 个文件夹 · 6.0 MB', notes: [], buttons: ['恢复', '立即腾出空间'] },
      { when: '3 小时前', mode: '永久删除', figures: '1 个文件夹 · 3.0 MB', notes: ['永久删除的文件夹无法恢复'], buttons: [] },
      {
        when: '2 天前', mode: '移到回收站', figures: '3 个文件夹 · 3.0 MB',
        notes: ['其中 2 / 3 个已无法恢复（已从回收站清空或有变动）', '另有 1 个当时未能清理'], buttons: ['恢复', '立即腾出空间'],
      },
      { when: '1 个月前', mode: '移到回收站', figures: '1 个文件夹 · 5.0 MB', notes: ['都已无法恢复（已从回收站清空或有变动）'], buttons: [] },
    ],
    tip: '2031年5月20日 11:55:00',
    ask: '从回收站永久删除其中 1 个文件夹，腾出 1.0 MB？之后不能再恢复。',
    purged: '已腾出 1.0 MB（1 个文件夹）',
    restored: '已恢复 2 个文件夹',
    empty: '还没有清理记录',
    loadFailed: '无法读取清理历史：unknown command: history',
  },
};

for (const [lang, L] of Object.entries(LANGS)) {
  test(`${lang}: the panel lists past cleans newest first, with what can no longer be restored`, () =>
    withPage({ navLang: lang, now: NOW, timezoneId: 'UTC' }, async (page) => {
      await drawn(page);
      assert.equal(await page.textContent('#history-open'), L.opener);
      await page.click('#history-open');
      let p = await panel(page);
      assert.equal(p.open, true);
      assert.equal(p.focus, 'history-close');
      assert.deepEqual(await calls(page, 'history'), [{}]);
      assert.equal(await page.textContent('#history-title'), L.title);

      await settle(page, 'history', ENTRIES());
      p = await panel(page);
      assert.equal(p.status, '');
      assert.deepEqual(p.entries.map(({ tip, ...rest }) => rest), L.entries);
      assert.equal(p.entries[0].tip, L.tip);

      // The folders of an entry, on demand, each saying when it cannot come back.
      await page.click('#history-list li[data-id="t-old"] summary');
      await page.waitForFunction(() => document.querySelectorAll('#history-list li[data-id="t-old"] .h-item').length > 0);
      const items = await page.$$eval('#history-list li[data-id="t-old"] .h-item', (els) => els.map((e) => e.textContent));
      assert.equal(items.length, 4);
      assert.deepEqual(items.filter((x) => x.startsWith('/q/a/')), ['/q/a/dist']);

      // Nothing remembered yet; a backend without the command.
      await page.keyboard.press('Escape');
      await page.click('#history-open');
      await settle(page, 'history', []);
      assert.equal((await panel(page)).status, L.empty);
      await page.keyboard.press('Escape');
      await page.click('#history-open');
      await reject(page, 'history', 'unknown command: history');
      p = await panel(page);
      assert.deepEqual([p.status, p.statusCls], [L.loadFailed, 'h-status err']);
      assert.deepEqual(page.errors, []);
    }));

  test(`${lang}: Restore from the panel, and Free the space now only after a yes`, () =>
    withPage({ navLang: lang, now: NOW, timezoneId: 'UTC' }, async (page) => {
      await scanWith(page, report([fd('/p/c/.venv', 'venv', 'c', MB)]), '/p');
      await page.click('#history-open');
      await settle(page, 'history', ENTRIES());

      await entryButton(page, 't-new', 'restore');
      assert.deepEqual(await calls(page, 'restore'), [{ id: 't-new' }]);
      let p = await panel(page);
      assert.deepEqual(p.entries[0].buttons, L.entries[0].buttons.map((b) => `(${b})`), 'no second command meanwhile');
      await settle(page, 'restore', { restored: ['/p/a/node_modules', '/p/b/target'], failed: [] });
      // The folders lie in the scanned root and the list never held them: it is scanned again.
      assert.deepEqual((await calls(page, 'scan')).length, 2);
      await settle(page, 'scan', report([
        fd('/p/a/node_modules', 'node_modules', 'a', 4 * MB), fd('/p/b/target', 'target', 'b', 2 * MB), fd('/p/c/.venv', 'venv', 'c', MB),
      ]));
      await tick(page);
      p = await panel(page);
      assert.deepEqual([p.status, p.statusCls], [L.restored, 'h-status ok']);
      assert.equal((await calls(page, 'history')).length, 2, 'the entries are read again');
      const after = ENTRIES();
      after[0].items = after[0].items.map((x) => ({ ...x, restorable: false }));
      await settle(page, 'history', after);

      // Free the space now: asks first; Cancel and Escape leave it.
      await entryButton(page, 't-old', 'purge');
      p = await panel(page);
      assert.equal(p.focus, 't-old|purge-no', 'the question takes the focus, on its safe answer');
      assert.equal(await page.textContent('#history-list li[data-id="t-old"] .h-confirm p'), L.ask);
      await page.keyboard.press('Escape');
      p = await panel(page);
      assert.equal(p.open, true, 'Escape takes back the question first');
      await page.waitForSelector('#history-list .h-confirm', { state: 'detached' });
      assert.equal(p.focus, 't-old|purge');
      await entryButton(page, 't-old', 'purge');
      await entryButton(page, 't-old', 'purge-no');
      await page.waitForSelector('#history-list .h-confirm', { state: 'detached' });
      assert.deepEqual(await calls(page, 'purge'), []);

      await entryButton(page, 't-old', 'purge');
      await entryButton(page, 't-old', 'purge-yes');
      assert.deepEqual(await calls(page, 'purge'), [{ id: 't-old' }]);
      await settle(page, 'purge', { purged: 1, freed_disk_bytes: MB, failed: [] });
      p = await panel(page);
      assert.deepEqual([p.status, p.statusCls], [L.purged, 'h-status ok']);
      assert.deepEqual(page.errors, []);
    }));
}

test('the commands\' failures are said in the panel, worded from their kinds', () =>
  withPage({ navLang: 'en', now: NOW, timezoneId: 'UTC' }, async (page) => {
    await page.click('#history-open');
    await settle(page, 'history', ENTRIES());
    const cases = [
      {
        act: 'restore', answer: { ok: true, value: { restored: ['/p/a/node_modules'], failed: [{ path: '/p/b/target', error: 'File exists (os error 17)', kind: 'exists' }] } },
        status: 'Restored 1 folder; 1 could not be restored. First reason: something is at its old place already; it stays in the Recycle Bin (/p/b/target)',
      },
      { act: 'restore', answer: { ok: false, value: 'the history is damaged' }, status: 'Restore error: the history is damaged' },
      {
        act: 'purge', answer: { ok: true, value: { purged: 1, freed_disk_bytes: 4 * MB, failed: [{ path: '/p/b/target', error: 'Permission denied (os error 13)', kind: 'permission' }] } },
        status: 'Freed 4.0 MB on disk (1 folder); 1 could not be removed. First reason: permission denied (/p/b/target)',
      },
      { act: 'purge', answer: { ok: false, value: 'no such entry' }, status: 'Could not free the space: no such entry' },
    ];
    for (const c of cases) {
      await entryButton(page, 't-new', c.act);
      if (c.act === 'purge') await entryButton(page, 't-new', 'purge-yes');
      await settle(page, c.act, c.answer.value, c.answer.ok);
      const p = await panel(page);
      assert.deepEqual([p.status, p.statusCls], [c.status, 'h-status err'], c.status);
      await settle(page, 'history', ENTRIES());
    }
  }));

test('a dialog: modal, Escape closes it and the focus goes back; no restore while a scan runs', () =>
  withPage({ navLang: 'en', now: NOW, timezoneId: 'UTC' }, async (page) => {
    await page.focus('#root');
    await page.click('#history-open');
    await settle(page, 'history', ENTRIES());
    const dialog = await page.evaluate(() => {
      const card = document.querySelector('#history [role="dialog"]');
      return {
        modal: card?.getAttribute('aria-modal'),
        label: document.getElementById(card?.getAttribute('aria-labelledby'))?.textContent,
        inert: ['.topbar', '#summary', '#list-scroll'].map((s) => document.querySelector(s).inert),
      };
    });
    assert.deepEqual(dialog, { modal: 'true', label: 'Clean history', inert: [true, true, true] });
    // Tab stays in the panel (and the toast above it).
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.getElementById('history').contains(document.activeElement) || document.activeElement === document.body), true);
    }
    await page.keyboard.press('Escape');
    let p = await panel(page);
    assert.equal(p.open, false);
    assert.equal(p.focus, 'history-open', 'back on the button that opened it');
    assert.equal(await page.evaluate(() => document.querySelector('.topbar').inert), false);

    // While a scan runs, Restore waits; Free the space now does not touch the list and may go.
    await page.fill('#root', '/p');
    await page.click('#scan');
    await page.click('#history-open');
    await settle(page, 'history', ENTRIES());
    p = await panel(page);
    assert.deepEqual(p.entries[0].buttons, ['(Restore)', 'Free the space now']);
    await settle(page, 'scan', report([]));
    assert.deepEqual((await panel(page)).entries[0].buttons, ['Restore', 'Free the space now']);
    await page.mouse.click(5, 5);
    assert.equal((await panel(page)).open, false, 'a press on the shade closes it');
    assert.deepEqual((await snapshot(page)).toast?.cls, 'toast ok');
    assert.deepEqual(page.errors, []);
  }));
