// How sure the scan is about each folder: a warning on folders git tracks files in,
// a quiet tag on folders matched by name alone, none otherwise; group ticks that
// leave tracked folders out, and a confirmation that names every one it removes.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { suite, snapshot, scanWith, calls, report, fd, judged, drawn, repoRoot, openAll } from './harness.mjs';

const withPage = suite();
const outDir = path.join(repoRoot, 'tests', 'out');
before(() => fs.mkdir(outDir, { recursive: true }));

const NOW = Date.UTC(2030, 5, 15, 12, 0, 0);
const ago = (days) => NOW / 1000 - days * 86400;
const evil = '<b>x</b>';

// p1: a tracked dist beside a confirmed node_modules; p2: a name-only build and a
// folder from an older backend; p3: tracked only.
const DIRS = [
  judged(fd('/c/p1/node_modules', 'node_modules', 'p1', 5000), 'confirmed', ago(40)),
  judged(fd(`/c/p1/${evil}/dist`, 'dist', 'p1', 4000, ['app.msi']), 'tracked', ago(40)),
  judged(fd('/c/p2/build', 'build', 'p2', 3000), 'name-only', ago(200)),
  fd('/c/p2/target', 'target', 'p2', 2000),
  judged(fd('/c/p3/dist', 'dist', 'p3', 1000), 'tracked', ago(400)),
];

const TAGS = {
  en: {
    tracked: ['⚠ tracked by git', 'git tracks files inside this folder; deleting it loses them. A group tick leaves it out: only its own box ticks it.'],
    unconfirmed: ['unconfirmed', 'Matched by name only: no sign of the tool that makes this folder was found'],
  },
  zh: {
    tracked: ['⚠ 含 git 跟踪的文件', 'git 跟踪着这个目录里的文件，删除它会丢失这些文件。勾选整组时不会选中它，只能单独勾选。'],
    unconfirmed: ['未确认', '仅按名称匹配：没有找到生成这个目录的工具的迹象'],
  },
};

const tab = (page, v) => page.click(`.tab[data-view="${v}"]`);
const group = (page, name) => page.locator('#list > .group', { has: page.locator('.group-name', { hasText: new RegExp(`^${name}$`) }) });
// Per folder shown: the tags after its kind (or project) tag, as [class, text, tooltip].
const tagsOf = (page) => page.$$eval('#list .child, #list > .group:not(:has(.children))', (rows) => Object.fromEntries(rows.map((r) => [
  r.querySelector('.child-path, .group-name').textContent,
  [...r.querySelectorAll('.kind-tag')].slice(1).map((x) => [x.className, x.textContent, x.title]),
])));

test('tags: tracked warns, name-only is quiet, confirmed and older records carry none; every view, both languages', () =>
  withPage({ navLang: 'en', now: NOW }, async (page) => {
    await scanWith(page, report(DIRS));
    for (const lang of ['en', 'zh']) {
      await page.click(`.lang[data-lang="${lang}"]`);
      const tracked = ['kind-tag warn tracked', ...TAGS[lang].tracked];
      const unconfirmed = ['kind-tag quiet unconfirmed', ...TAGS[lang].unconfirmed];
      const want = {
        '/c/p1/node_modules': [],
        [`/c/p1/${evil}/dist`]: [['kind-tag warn', lang === 'en' ? '⚠ has installers' : '⚠ 含安装包', 'app.msi'], tracked],
        '/c/p2/build': [unconfirmed],
        '/c/p2/target': [],
        '/c/p3/dist': [tracked],
      };
      for (const view of ['project', 'type', 'all']) {
        await tab(page, view);
        await openAll(page);
        assert.deepEqual(await tagsOf(page), want, `${lang} ${view}`);
      }
    }
    assert.equal(await page.evaluate(() => document.querySelectorAll('#list b').length), 0, 'paths stay text');
    assert.deepEqual(page.errors, []);
  }));

test('a group tick leaves tracked folders unticked; their own box ticks them; the dialog names them', () =>
  withPage({ navLang: 'en', now: NOW }, async (page) => {
    await scanWith(page, report(DIRS));
    const boxes = (s) => Object.fromEntries(s.groups.map((g) => [g.name, [g.box, g.rows.map((r) => r.checked)]]));
    await openAll(page);

    // The group box adds the confirmed folder only and shows the group as whole.
    await group(page, 'p1').locator('.group-head input').click();
    await group(page, 'p3').locator('.group-head input').click();
    let s = await snapshot(page);
    assert.deepEqual(boxes(s), { p1: ['on', [true, false]], p2: ['off', [false, false]], p3: ['off', [false]] });
    assert.equal(s.stats[2], '5 KB');

    // Its own box ticks it; a group of tracked folders alone is on once they all are.
    await group(page, 'p1').locator('.child input').nth(1).click();
    await group(page, 'p3').locator('.child input').click();
    s = await snapshot(page);
    assert.deepEqual(boxes(s), { p1: ['on', [true, true]], p2: ['off', [false, false]], p3: ['on', [true]] });
    assert.equal(s.stats[2], '10 KB');

    // By type: dist holds both tracked folders, ticked by hand, so it shows on; build is off.
    await tab(page, 'type');
    s = await snapshot(page);
    assert.deepEqual(s.groups.map((g) => [g.name, g.box]), [['node_modules', 'on'], ['dist', 'on'], ['build', 'off'], ['target', 'off']]);

    // The confirmation names every tracked folder it removes, one a line, as text.
    await page.click('#delete');
    await drawn(page);
    const dialog = await page.evaluate(() => {
      const e = document.getElementById('confirm-tracked');
      return { shown: !e.classList.contains('hidden'), text: e.textContent, kids: e.children.length, cls: e.className };
    });
    assert.deepEqual(dialog, {
      shown: true,
      text: `⚠ 2 of these hold files tracked by git. Deleting them loses those files:\n/c/p1/${evil}/dist\n/c/p3/dist`,
      kids: 0,
      cls: 'warn-text tracked-list',
    });
    assert.equal(await page.textContent('#confirm-text'),
      'Will move 3 folders (10 KB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.');
    await page.click('#confirm-cancel');

    // Unticking a group takes its tracked folders with it.
    await tab(page, 'project');
    await group(page, 'p1').locator('.group-head input').click();
    s = await snapshot(page);
    assert.deepEqual(boxes(s).p1, ['off', [false, false]]);
    await page.click('#delete');
    await drawn(page);
    assert.deepEqual(await page.evaluate(() => [document.getElementById('confirm-tracked').textContent,
      document.getElementById('confirm-tracked').classList.contains('hidden')]),
    ['⚠ 1 of these holds files tracked by git. Deleting it loses those files:\n/c/p3/dist', false]);
    await page.click('#confirm-ok');
    assert.deepEqual((await calls(page, 'delete_dirs'))[0].paths, ['/c/p3/dist']);
    assert.deepEqual(page.errors, []);
  }));

test('a confirmation without tracked folders has no such line; a long one scrolls inside the dialog', () =>
  withPage({ navLang: 'zh-CN', now: NOW, viewport: { width: 820, height: 560 } }, async (page) => {
    const many = Array.from({ length: 40 }, (_, i) => judged(fd(`/m/p${i}/dist`, 'dist', `p${i}`, 100 + i), 'tracked', ago(i)));
    await scanWith(page, report([judged(fd('/m/x/node_modules', 'node_modules', 'x', 9000), 'confirmed', ago(3)), ...many]));
    await tab(page, 'all');
    await page.click('#list > .group:nth-child(1) .group-head input');
    await page.click('#delete');
    await drawn(page);
    assert.equal(await page.isHidden('#confirm-tracked'), true);
    await page.click('#confirm-cancel');

    // The rest from the keyboard: the list holds only the lines near the screen.
    await page.click('#list > .group:nth-child(2) .group-head input');
    for (let i = 3; i <= 41; i++) {
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Space');
    }
    await page.click('#delete');
    await drawn(page);
    const m = await page.evaluate(() => {
      const e = document.getElementById('confirm-tracked');
      const ok = document.getElementById('confirm-ok').getBoundingClientRect();
      return { lines: e.textContent.split('\n').length, scrolls: e.scrollHeight > e.clientHeight, okInView: ok.bottom <= innerHeight && ok.top >= 0 };
    });
    assert.deepEqual(m, { lines: 41, scrolls: true, okInView: true });
    assert.match(await page.textContent('#confirm-tracked'), /^⚠ 其中 40 个目录里有 git 跟踪的文件，删除后这些文件会丢失：\n/);
  }));

// For a person to look at: tags, ages, the filter's note and the dialog's tracked line.
for (const lang of ['zh', 'en']) {
  test(`screenshots of tags, ages and the filter, ${lang}`, () =>
    withPage({ stored: lang, now: NOW, viewport: { width: 820, height: 560 } }, async (page) => {
      await scanWith(page, report(DIRS));
      for (const name of ['p1', 'p2']) await group(page, name).locator('.group-name').click();
      await group(page, 'p1').locator('.group-head input').click();
      await page.mouse.move(0, 559);
      await drawn(page);
      await page.screenshot({ path: path.join(outDir, `${lang}-820x560-5-verdicts-ages.png`), animations: 'disabled' });

      await page.selectOption('#min-age', '180');
      await page.selectOption('#sort', 'age');
      await group(page, 'p3').locator('.group-head input').click();
      await group(page, 'p3').locator('.group-name').click();
      await group(page, 'p3').locator('.child input').click();
      await page.click('#delete');
      await drawn(page);
      await page.screenshot({ path: path.join(outDir, `${lang}-820x560-6-filter-confirm.png`), animations: 'disabled' });
      const fits = await page.evaluate(() => document.documentElement.scrollWidth <= innerWidth && document.documentElement.scrollHeight <= innerHeight);
      assert.equal(fits, true);
    }));
}
