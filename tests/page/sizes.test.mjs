// Space on disk or apparent size: the choice, every figure that follows it (rows,
// groups, bars, summary, tooltips, the dialog and the toasts), what the dialog says
// deleting frees, what the Trash holds, and records from a backend without these sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, report, fd, spaced, drawn,
} from './harness.mjs';

const withPage = suite();

const MB = 1024 ** 2;

// Apparent length, space on disk and space a removal gives back all differ: a sparse
// node_modules, a target of small files, a dist mostly hard-linked from elsewhere, and
// a build from an older backend (only `bytes`). Report order: largest apparent first.
//   apparent 10 + 7 + 6 + 5 = 28 MB; on disk 3 + 7 + 9 + 8 = 27 MB.
const SPACE = () => report([
  spaced(fd('/s/a/node_modules', 'node_modules', 'a', 10 * MB), 3 * MB, 2 * MB),
  fd('/s/c/build', 'build', 'c', 7 * MB),
  spaced(fd('/s/b/target', 'target', 'b', 6 * MB), 9 * MB, 9 * MB),
  spaced(fd('/s/a/dist', 'dist', 'a', 5 * MB), 8 * MB, 1 * MB),
]);
// Ticked below: on disk 3 + 8 + 7 = 18 MB, apparent 10 + 5 + 7 = 22 MB, freeable 2 + 1 + 7 = 10 MB.
const TICKED = ['/s/a/node_modules', '/s/a/dist', '/s/c/build'];

const choose = async (page, sizes) => {
  await page.selectOption('#sizes', sizes);
  await drawn(page);
};
const folder = (page, path) => page.locator('#list .group-head, #list .child', { has: page.locator('.path', { hasText: path }) });
const tickAll = async (page) => {
  await page.click('.tab[data-view="all"]');
  for (const p of TICKED) await folder(page, p).locator('input').click();
};

// The choice and every figure in sight, with its tooltip.
async function seen(page) {
  await drawn(page);
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const sizes = q('#sizes');
    return {
      choice: { label: q('#sizes-label').textContent, options: [...sizes.options].map((o) => o.textContent), value: sizes.value },
      stats: ['#stat-total', '#stat-count', '#stat-selected'].map((s) => q(s).textContent),
      tips: [q('#stat-total').title, q('#stat-selected').title],
      heads: [...document.querySelectorAll('#list .group-head')].map((h) => [
        (h.querySelector('.group-name')).textContent, h.querySelector('.group-size').textContent,
        Math.round(parseFloat(h.querySelector('.sizebar > div').style.width)), h.querySelector('.group-size').title]),
      rows: [...document.querySelectorAll('#list .child')].map((r) => [
        r.querySelector('.path').textContent, r.querySelector('.child-size').textContent, r.querySelector('.child-size').title]),
    };
  });
}

test('the sizes choice switches rows, groups, bars, summary and tooltips at once, and survives a reload', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, SPACE());
    assert.equal((await snapshot(page)).toast.text, 'Scan complete: 4 folders, 27.0 MB');
    const head = (name) => page.locator('#list .group-head', { has: page.locator('.group-name', { hasText: new RegExp(`^${name}$`) }) });
    await head('a').locator('.group-name').click();
    await folder(page, '/s/a/node_modules').locator('input').click();
    await head('c').locator('input').click();

    // On disk by default; the tooltips give the apparent size.
    assert.deepEqual(await seen(page), {
      choice: { label: 'Sizes', options: ['On disk', 'Apparent'], value: 'disk' },
      stats: ['27.0 MB', '4', '10.0 MB'],
      tips: ['Apparent size: 28.0 MB', 'Apparent size: 17.0 MB'],
      heads: [['a', '11.0 MB', 100, 'Apparent size: 15.0 MB'], ['b', '9.0 MB', 82, 'Apparent size: 6.0 MB'],
        ['c', '7.0 MB', 64, 'Apparent size: 7.0 MB']],
      rows: [['/s/a/dist', '8.0 MB', 'Apparent size: 5.0 MB'], ['/s/a/node_modules', '3.0 MB', 'Apparent size: 10.0 MB']],
    });

    // Apparent: every figure, the order by size and the bars change; ticks and open groups stay.
    await choose(page, 'apparent');
    assert.deepEqual(await seen(page), {
      choice: { label: 'Sizes', options: ['On disk', 'Apparent'], value: 'apparent' },
      stats: ['28.0 MB', '4', '17.0 MB'],
      tips: ['Apparent size: 28.0 MB; on disk: 27.0 MB', 'Apparent size: 17.0 MB; on disk: 10.0 MB'],
      heads: [['a', '15.0 MB', 100, 'Apparent size: 15.0 MB; on disk: 11.0 MB'], ['c', '7.0 MB', 47, 'Apparent size: 7.0 MB; on disk: 7.0 MB'],
        ['b', '6.0 MB', 40, 'Apparent size: 6.0 MB; on disk: 9.0 MB']],
      rows: [['/s/a/node_modules', '10.0 MB', 'Apparent size: 10.0 MB; on disk: 3.0 MB'],
        ['/s/a/dist', '5.0 MB', 'Apparent size: 5.0 MB; on disk: 8.0 MB']],
    });
    assert.deepEqual((await snapshot(page)).groups.map((g) => [g.name, g.box, g.open]), [['a', 'mixed', true], ['c', 'on', false], ['b', 'off', false]]);

    // The flat list too, in both directions.
    await page.click('.tab[data-view="all"]');
    const flat = async () => (await seen(page)).heads.map(([name, size, bar]) => [name, size, bar]);
    assert.deepEqual(await flat(), [['/s/a/node_modules', '10.0 MB', 100], ['/s/c/build', '7.0 MB', 70],
      ['/s/b/target', '6.0 MB', 60], ['/s/a/dist', '5.0 MB', 50]]);
    await choose(page, 'disk');
    assert.deepEqual(await flat(), [['/s/b/target', '9.0 MB', 100], ['/s/a/dist', '8.0 MB', 89],
      ['/s/c/build', '7.0 MB', 78], ['/s/a/node_modules', '3.0 MB', 33]]);

    // In Chinese.
    await page.click('.lang[data-lang="zh"]');
    let s = await seen(page);
    assert.deepEqual([s.choice, s.tips], [{ label: '大小', options: ['占用空间', '表观大小'], value: 'disk' },
      ['表观大小：28.0 MB', '表观大小：17.0 MB']]);
    await choose(page, 'apparent');
    s = await seen(page);
    assert.deepEqual([s.stats, s.tips[0], s.heads[0][3]], [['28.0 MB', '4', '17.0 MB'], '表观大小：28.0 MB；占用空间：27.0 MB',
      '表观大小：10.0 MB；占用空间：3.0 MB']);

    // Remembered like the language: the next start shows apparent sizes, and so does its scan's outcome.
    await page.reload();
    await scanWith(page, SPACE());
    s = await seen(page);
    assert.deepEqual([s.choice.value, s.stats, s.heads.map((h) => h[1])], ['apparent', ['28.0 MB', '4', '0 B'], ['15.0 MB', '7.0 MB', '6.0 MB']]);
    assert.equal((await snapshot(page)).toast.text, '扫描完成：4 个目录，28.0 MB');
    await choose(page, 'disk');
    await page.reload();
    assert.deepEqual([(await seen(page)).choice.value, await page.evaluate(() => localStorage.getItem('vornix-sizes'))], ['disk', 'disk']);
    assert.deepEqual(page.errors, []);
  }));

// The dialog's first line for each size shown, in the Trash and deleting.
const DIALOG = {
  en: {
    disk: {
      trash: 'Will move 3 folders (18.0 MB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.',
      permanent: 'Will delete 3 folders, freeing about 10.0 MB.',
    },
    apparent: {
      trash: 'Will move 3 folders (22.0 MB apparent size) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.',
      permanent: 'Will delete 3 folders (22.0 MB apparent size), freeing about 10.0 MB on disk.',
    },
  },
  zh: {
    disk: {
      trash: '将把 3 个目录（占用 18.0 MB）移到回收站；清空回收站后才会腾出这些空间。',
      permanent: '将删除 3 个目录，释放约 10.0 MB 空间。',
    },
    apparent: {
      trash: '将把 3 个目录（表观大小 22.0 MB）移到回收站；清空回收站后才会腾出这些空间。',
      permanent: '将删除 3 个目录（表观大小 22.0 MB），释放约 10.0 MB 磁盘空间。',
    },
  },
};

for (const lang of ['en', 'zh']) {
  test(`the dialog: deleting frees what the folders alone hold, the Trash frees nothing until emptied (${lang})`, () =>
    withPage({ navLang: lang === 'zh' ? 'zh-CN' : 'en' }, async (page) => {
      await scanWith(page, SPACE());
      await tickAll(page);
      const line = async () => (await drawn(page), page.textContent('#confirm-text'));
      for (const sizes of ['disk', 'apparent']) {
        await choose(page, sizes);
        await page.click('#delete');
        const got = { trash: await line() };
        // The line follows the box both ways while the dialog is open.
        await page.check('#confirm-permanent');
        got.permanent = await line();
        await page.uncheck('#confirm-permanent');
        assert.equal(await line(), got.trash);
        await page.click('#confirm-cancel');
        assert.deepEqual(got, DIALOG[lang][sizes], sizes);
        assert.doesNotMatch(got.trash, /free|释放/i, 'a move to the Trash frees nothing');
      }
      assert.deepEqual(page.errors, []);
    }));
}

const DELETED = { freed_bytes: 22 * MB, ok: 3, failed: [], freed_disk_bytes: 10 * MB, trashed_disk_bytes: 0 };
const TRASHED = { freed_bytes: 22 * MB, ok: 3, failed: [], freed_disk_bytes: 0, trashed_disk_bytes: 18 * MB };
const OLDER = { freed_bytes: 22 * MB, ok: 3, failed: [] };

// `stop`: the clean is stopped and the fake answers with the report for the first folder.
const toasts = [
  { lang: 'en', sizes: 'disk', permanent: false, answer: TRASHED, cls: 'toast ok',
    text: '✅ Moved 3 folders (18.0 MB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied' },
  { lang: 'zh', sizes: 'disk', permanent: false, answer: TRASHED, cls: 'toast ok',
    text: '✅ 已把 3 个目录（占用 18.0 MB）移到回收站，清空回收站后才会腾出这些空间' },
  { lang: 'en', sizes: 'apparent', permanent: false, answer: TRASHED, cls: 'toast ok',
    text: '✅ Moved 3 folders (22.0 MB apparent size) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied' },
  { lang: 'zh', sizes: 'disk', permanent: false, answer: OLDER, cls: 'toast ok',
    text: '✅ 已把 3 个目录（占用 22.0 MB）移到回收站，清空回收站后才会腾出这些空间' },
  { lang: 'zh', sizes: 'disk', permanent: false, cls: 'toast err',
    answer: { freed_bytes: 15 * MB, ok: 2, failed: [{ path: '/s/c/build', error: 'in use' }], freed_disk_bytes: 0, trashed_disk_bytes: 11 * MB },
    text: '已把 2 个目录（占用 11.0 MB）移到回收站，清空回收站后才会腾出这些空间；1 个失败（可能被占用）。首个原因：in use（/s/c/build）' },
  { lang: 'zh', sizes: 'disk', permanent: false, stop: true, cls: 'toast info',
    answer: { freed_bytes: 10 * MB, ok: 1, failed: [], freed_disk_bytes: 0, trashed_disk_bytes: 3 * MB },
    text: '已停止：已把 1 个目录（占用 3.0 MB）移到回收站（清空回收站后才会腾出这些空间），其余 2 个未处理' },
  { lang: 'en', sizes: 'disk', permanent: true, answer: DELETED, cls: 'toast ok', text: '✅ Done — freed 10.0 MB across 3 folders' },
  { lang: 'zh', sizes: 'disk', permanent: true, answer: DELETED, cls: 'toast ok', text: '✅ 完成，释放 10.0 MB，共 3 个目录' },
  { lang: 'en', sizes: 'apparent', permanent: true, answer: DELETED, cls: 'toast ok', text: '✅ Done — freed 22.0 MB (apparent size) across 3 folders' },
  { lang: 'zh', sizes: 'apparent', permanent: true, answer: DELETED, cls: 'toast ok', text: '✅ 完成，释放 22.0 MB（表观大小），共 3 个目录' },
  { lang: 'en', sizes: 'disk', permanent: true, answer: OLDER, cls: 'toast ok', text: '✅ Done — freed 22.0 MB across 3 folders' },
  { lang: 'en', sizes: 'disk', permanent: true, stop: true, cls: 'toast info',
    answer: { freed_bytes: 10 * MB, ok: 1, failed: [], freed_disk_bytes: 2 * MB, trashed_disk_bytes: 0 },
    text: 'Stopped: freed 2.0 MB (1 folder); 2 were left' },
];

for (const c of toasts) {
  const mode = c.permanent ? 'permanent' : 'trash';
  const outcome = c.answer === OLDER ? 'an older report' : c.stop ? 'stopped' : `${c.answer.failed.length} failed`;
  test(`the toast after a clean: ${mode}, ${c.sizes}, ${outcome} (${c.lang})`, () =>
    withPage({ navLang: c.lang === 'zh' ? 'zh-CN' : 'en', cancel: { cleanReport: c.answer } }, async (page) => {
      await scanWith(page, SPACE());
      await tickAll(page);
      await choose(page, c.sizes);
      await page.click('#delete');
      if (c.permanent) await page.check('#confirm-permanent');
      await page.click('#confirm-ok');
      if (c.stop) {
        await page.click('#stop-clean');
        await page.waitForFunction(() => !document.getElementById('scan').disabled);
      } else {
        await settle(page, 'delete_dirs', c.answer);
      }
      const { toast } = await snapshot(page);
      assert.deepEqual(toast, { text: c.text, cls: c.cls });
      if (!c.permanent) assert.doesNotMatch(toast.text, /free|释放/i, 'a move to the Trash frees nothing');
      assert.deepEqual(page.errors, []);
    }));
}
