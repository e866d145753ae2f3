// When each project was last worked on, the filter by that and the list's sort:
// words in both languages against a fixed clock, every view, choices remembered
// over a reload, and a filter that hides ticked folders without dropping them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { suite, snapshot, scanWith, calls, report, fd, judged, drawn, openAll } from './harness.mjs';

const withPage = suite();

const NOW = Date.UTC(2030, 5, 15, 12, 0, 0);
const DAY = 86400;
const ago = (days) => NOW / 1000 - days * DAY;

// web: 3 months idle; api: worked on yesterday; old: a year and more; legacy: an older
// backend (no verdict, no times). The type "dist" mixes web and api.
const DIRS = [
  judged(fd('/c/web/node_modules', 'node_modules', 'web', 5000), 'confirmed', ago(100)),
  judged(fd('/c/api/target', 'target', 'api', 4000), 'confirmed', ago(1)),
  judged(fd('/c/old/node_modules', 'node_modules', 'old', 3000), 'confirmed', ago(400)),
  judged(fd('/c/web/dist', 'dist', 'web', 2000), 'confirmed', ago(100)),
  fd('/c/legacy/build', 'build', 'legacy', 1500),
  judged(fd('/c/api/dist', 'dist', 'api', 1000), 'confirmed', ago(1)),
];
const opts = (more = {}) => ({ navLang: 'en', now: NOW, timezoneId: 'UTC', ...more });

const tab = (page, v) => page.click(`.tab[data-view="${v}"]`);
const choose = async (page, sort, minAge) => {
  await page.selectOption('#sort', sort);
  await page.selectOption('#min-age', String(minAge));
  await drawn(page);
};
// Every head or flat item: its name and age, with its rows' paths and ages.
const ages = async (page) => (await drawn(page), page.$$eval('#list > .group', (gs) => gs.map((g) => {
  // An unknown time draws no element at all.
  const age = (e) => (e ? { text: e.textContent, tip: e.title.replace(/\s/g, ' ') } : { text: '', tip: '' });
  return {
    name: g.querySelector('.group-name').textContent,
    ...age(g.querySelector('.group-head .age')),
    rows: [...g.querySelectorAll('.child')].map((r) => [r.querySelector('.child-path').textContent, age(r.querySelector('.age')).text]),
  };
})));
const order = async (page) => (await ages(page)).map((g) => (g.rows.length ? [g.name, g.rows.map((r) => r[0])] : g.name));

test('each row and head tells when its project was last worked on, in the page language', () =>
  withPage(opts(), async (page) => {
    await scanWith(page, report(DIRS));
    const cases = [
      ['en', {
        web: ['3 months ago', 'Project last worked on: Mar 7, 2030, 12:00:00 PM'],
        api: ['1 day ago', 'Project last worked on: Jun 14, 2030, 12:00:00 PM'],
        old: ['1 year ago', 'Project last worked on: May 11, 2029, 12:00:00 PM'],
      }, 'node_modules'],
      ['zh', {
        web: ['3 个月前', '项目最后修改：2030年3月7日 12:00:00'],
        api: ['1 天前', '项目最后修改：2030年6月14日 12:00:00'],
        old: ['1 年前', '项目最后修改：2029年5月11日 12:00:00'],
      }, 'node_modules'],
    ];
    for (const [lang, want] of cases) {
      await page.click(`.lang[data-lang="${lang}"]`);
      await tab(page, 'project');
      await openAll(page);
      const groups = await ages(page);
      assert.deepEqual(groups.map((g) => [g.name, g.text, g.tip]), [
        ['web', ...want.web], ['api', ...want.api], ['old', ...want.old], ['legacy', '', ''],
      ], lang);
      assert.deepEqual(groups[0].rows.map((r) => r[1]), [want.web[0], want.web[0]], 'rows of a project share its time');
      assert.deepEqual(groups[3].rows, [['/c/legacy/build', '']], 'unknown shows nothing');

      // By type a head shows the newest project time of its folders.
      await tab(page, 'type');
      await openAll(page);
      const types = Object.fromEntries((await ages(page)).map((g) => [g.name, [g.text, g.rows.map((r) => r[1])]]));
      assert.deepEqual(types.dist, [want.api[0], [want.web[0], want.api[0]]], lang);
      assert.deepEqual(types.node_modules, [want.web[0], [want.web[0], want.old[0]]], lang);
      assert.deepEqual(types.build, ['', ['']], lang);

      await tab(page, 'all');
      assert.deepEqual((await ages(page)).map((g) => g.text),
        [want.web[0], want.api[0], want.old[0], want.web[0], '', want.api[0]], lang);
    }
    // An unknown time takes no room: the item is drawn as before there were ages.
    const items = await page.$$eval('#list > .group > .group-head', (hs) => hs.map((h) => [...h.children].map((c) => c.className || c.tagName)));
    assert.deepEqual(items[4], ['INPUT', 'kind-tag', 'group-name path', 'sizebar', 'reveal-btn', 'group-size']);
    assert.deepEqual(items[0], ['INPUT', 'kind-tag', 'group-name path', 'age', 'sizebar', 'reveal-btn', 'group-size']);
    assert.deepEqual(page.errors, []);
  }));

test('filter and sort in every view, with labels in both languages, remembered over a reload', () =>
  withPage(opts(), async (page) => {
    await scanWith(page, report(DIRS));
    const labels = () => page.evaluate(() => ({
      sort: [document.getElementById('sort-label').textContent, ...[...document.getElementById('sort').options].map((o) => o.textContent)],
      minAge: [document.getElementById('min-age-label').textContent, ...[...document.getElementById('min-age').options].map((o) => o.textContent)],
    }));
    assert.deepEqual(await labels(), {
      sort: ['Sort', 'Largest first', 'Stalest first', 'By name'],
      minAge: ['Project idle', 'Any time', '30+ days', '90+ days', '180+ days', '365+ days'],
    });

    const cases = [
      ['project', 'size', 0, [['web', ['/c/web/node_modules', '/c/web/dist']], ['api', ['/c/api/target', '/c/api/dist']],
        ['old', ['/c/old/node_modules']], ['legacy', ['/c/legacy/build']]]],
      ['project', 'age', 0, [['old', ['/c/old/node_modules']], ['web', ['/c/web/node_modules', '/c/web/dist']],
        ['api', ['/c/api/target', '/c/api/dist']], ['legacy', ['/c/legacy/build']]]],
      ['project', 'name', 30, [['old', ['/c/old/node_modules']], ['web', ['/c/web/dist', '/c/web/node_modules']]]],
      // A type goes by its newest project: target and dist tie (api, yesterday), then size decides.
      ['type', 'age', 0, [['node_modules', ['/c/old/node_modules', '/c/web/node_modules']], ['target', ['/c/api/target']],
        ['dist', ['/c/web/dist', '/c/api/dist']], ['build', ['/c/legacy/build']]]],
      ['type', 'size', 90, [['node_modules', ['/c/web/node_modules', '/c/old/node_modules']], ['dist', ['/c/web/dist']]]],
      ['all', 'name', 0, ['/c/api/dist', '/c/api/target', '/c/legacy/build', '/c/old/node_modules', '/c/web/dist', '/c/web/node_modules']],
      ['all', 'age', 180, ['/c/old/node_modules']],
      ['all', 'size', 365, ['/c/old/node_modules']],
    ];
    for (const [view, sort, minAge, want] of cases) {
      await tab(page, view);
      await choose(page, sort, minAge);
      await openAll(page);
      assert.deepEqual(await order(page), want, `${view} ${sort} ${minAge}`);
      const s = await snapshot(page);
      assert.deepEqual(s.stats, ['16 KB', '6', '0 B'], 'the figures cover every folder');
      const note = await page.evaluate(() => ({ shown: !document.getElementById('filter-note').classList.contains('hidden'), text: document.getElementById('filter-note').textContent }));
      assert.deepEqual(note.shown, minAge > 0);
      if (minAge) assert.equal(note.text, `Showing ${want.flatMap((g) => (Array.isArray(g) ? g[1] : [g])).length} of 6 folders`);
    }

    // Chosen last: by age, 365 days, flat view. A reload keeps the choices (not the list).
    await page.click('.lang[data-lang="zh"]');
    assert.deepEqual(await labels(), {
      sort: ['排序', '按大小', '最久未动优先', '按名称'],
      minAge: ['项目闲置', '不限', '至少 30 天', '至少 90 天', '至少 180 天', '至少 365 天'],
    });
    await choose(page, 'age', 90);
    await page.reload();
    const kept = await page.evaluate(() => ({
      sort: document.getElementById('sort').value,
      minAge: document.getElementById('min-age').value,
      stored: [localStorage.getItem('vornix-sort'), localStorage.getItem('vornix-min-age')],
      sortLabel: document.getElementById('sort-label').textContent,
    }));
    assert.deepEqual(kept, { sort: 'age', minAge: '90', stored: ['age', '90'], sortLabel: '排序' });
    await scanWith(page, report(DIRS));
    await openAll(page);
    assert.deepEqual(await order(page), [['old', ['/c/old/node_modules']], ['web', ['/c/web/node_modules', '/c/web/dist']]]);
    assert.equal(await page.textContent('#filter-note'), '显示 3 / 6 个目录');
    assert.deepEqual(page.errors, []);
  }));

test('stored choices the page does not offer are ignored, and storage that fails is no failure', () =>
  withPage(opts({ storage: { 'vornix-sort': 'largest', 'vornix-min-age': '45' } }), async (page) => {
    const choices = () => page.evaluate(() => [document.getElementById('sort').value, document.getElementById('min-age').value]);
    assert.deepEqual(await choices(), ['size', '0']);

    // Storage that refuses to be reached, as a locked-down web view may.
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { configurable: true, get() { throw new DOMException('denied', 'SecurityError'); } });
    });
    await page.reload();
    assert.equal(await page.evaluate(() => { try { return typeof localStorage; } catch (e) { return e.name; } }), 'SecurityError');
    assert.deepEqual(await choices(), ['size', '0']);
    await scanWith(page, report(DIRS));
    await tab(page, 'all');
    await choose(page, 'name', 30);
    assert.deepEqual(await order(page), ['/c/old/node_modules', '/c/web/dist', '/c/web/node_modules']);
    assert.deepEqual(page.errors, []);
  }));

test('the filter hides ticked folders without unticking them: counted, named, and cleaned', () =>
  withPage(opts(), async (page) => {
    await scanWith(page, report(DIRS));
    await tab(page, 'all');
    // Tick api/target (yesterday) and old (a year ago); hide api with the filter.
    for (const i of [2, 3]) await page.click(`#list > .group:nth-child(${i}) .group-head input`);
    await choose(page, 'size', 30);
    let s = await snapshot(page);
    assert.deepEqual(s.groups.map((g) => [g.name, g.box]), [
      ['/c/web/node_modules', 'off'], ['/c/old/node_modules', 'on'], ['/c/web/dist', 'off'],
    ]);
    assert.deepEqual(s.stats, ['16 KB', '6', '7 KB'], 'the hidden folder stays in the selected figure');
    assert.equal(await page.textContent('#filter-note'),
      'Showing 3 of 6 folders; 1 ticked folder is hidden by the filter and will still be cleaned');
    assert.equal(await page.getAttribute('#filter-note', 'class'), 'filter-note warn');

    // A group tick under the filter touches only what shows.
    await tab(page, 'type');
    await page.locator('#list > .group', { has: page.locator('.group-name', { hasText: /^dist$/ }) }).locator('.group-head input').click();
    s = await snapshot(page);
    assert.equal(s.stats[2], '9 KB');

    await page.click('#delete');
    await drawn(page);
    const dialog = await page.evaluate(() => ({
      text: document.getElementById('confirm-text').textContent,
      filtered: document.getElementById('confirm-filtered').classList.contains('hidden') ? null : document.getElementById('confirm-filtered').textContent,
    }));
    assert.deepEqual(dialog, {
      text: 'Will move 3 folders (9 KB on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.',
      filtered: '1 of them is hidden by the filter and will be removed too.',
    });
    await page.click('#confirm-ok');
    assert.deepEqual((await calls(page, 'delete_dirs'))[0].paths, ['/c/api/target', '/c/old/node_modules', '/c/web/dist']);

    // Filter off again (the clean still runs): every folder shows, the note goes.
    await choose(page, 'size', 0);
    assert.deepEqual((await snapshot(page)).groups.map((g) => g.name), ['node_modules', 'target', 'dist', 'build']);
    assert.equal(await page.isHidden('#filter-note'), true);
    assert.deepEqual(page.errors, []);
  }));
