// Scan flow: root handling, the two progress phases, success, nothing found,
// failure, the folder picker, and language switches during a scan.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, reject, emit, calls, progress, report, fd,
} from './harness.mjs';

const withPage = suite();

const sample = () => report([
  fd('/code/web/node_modules', 'node_modules', 'web', 3 * 1024 ** 3),
  fd('/code/api/target', 'target', 'api', 1024 ** 3),
  fd('/code/web/dist', 'dist', 'web', 512 * 1024 ** 2),
]);

test('a scan from start to results', () => withPage({ navLang: 'zh-CN' }, async (page) => {
  await page.fill('#root', '  /code  ');
  // Enter that ends an input-method composition only confirms the typed text.
  await page.evaluate(() => document.getElementById('root').dispatchEvent(
    new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true })));
  assert.deepEqual(await calls(page, 'scan'), []);
  await page.press('#root', 'Enter');
  let s = await snapshot(page);
  assert.deepEqual(s.scanBtn, { disabled: true, text: '扫描中…' });
  assert.equal(s.progress, true);
  assert.equal(s.empty, false);
  assert.equal(s.summary, false);
  assert.equal(s.line, '正在查找目录…');
  assert.deepEqual(s.fill, { width: '0%', pulse: true });
  assert.equal(await page.inputValue('#root'), '  /code  ', 'the field keeps what was typed');

  // Enter and the disabled button start nothing more.
  await page.press('#root', 'Enter');
  await page.click('#scan', { force: true });
  assert.deepEqual(await calls(page, 'scan'), [{ root: '/code', targets: [] }]);

  await settle(page, 'scan', sample());
  s = await snapshot(page);
  assert.deepEqual(s.scanBtn, { disabled: false, text: '扫描' });
  assert.equal(s.progress, false);
  assert.equal(s.summary, true);
  assert.equal(s.empty, false);
  assert.equal(s.list, true);
  assert.deepEqual(s.stats, ['4.50 GB', '3', '0 B']);
  assert.equal(s.deleteDisabled, true);
  assert.deepEqual(s.toast, { text: '扫描完成：3 个目录，4.50 GB', cls: 'toast ok' });
  assert.deepEqual(s.groups.map((g) => [g.name, g.size, g.open, g.box]), [
    ['web', '3.50 GB', false, 'off'], ['api', '1.00 GB', false, 'off'],
  ]);
  assert.deepEqual(page.errors, []);
}));

test('progress: discovery sweep, measuring bar with rounded percentages, back to the sweep', () =>
  withPage({ navLang: 'en', locale: 'en-US' }, async (page) => {
    await page.fill('#root', '/code');
    await page.click('#scan');
    await emit(page, 'scan-progress', progress('discover', { visited: 1234567, found: 1234, current: '/code/a/b' }));
    let s = await snapshot(page);
    assert.equal(s.line, '🔍 Scanning · 1,234,567 folders checked, 1234 cleanable found · /code/a/b');
    assert.equal(s.fill.pulse, true);

    const cases = [[1, 8, '13%'], [1, 3, '33%'], [2, 3, '67%'], [29, 200, '14%'], [1, 2, '50%'], [5, 0, '0%'], [8, 8, '100%']];
    for (const [done, total, width] of cases) {
      await emit(page, 'scan-progress', progress('size', { done, total, found: total, bytes_so_far: 1536, current: '/code/x/target' }));
      s = await snapshot(page);
      assert.deepEqual(s.fill, { width, pulse: false }, `${done}/${total}`);
      assert.equal(s.line, `📏 Measuring ${done}/${total} · 2 KB so far · /code/x/target`);
    }
    // Events are taken as they come, without checking that done grows.
    await emit(page, 'scan-progress', progress('size', { done: 1, total: 4, found: 4 }));
    assert.equal((await snapshot(page)).fill.width, '25%');
    await emit(page, 'scan-progress', progress('discover', { visited: 48, found: 0, current: '/code/z' }));
    s = await snapshot(page);
    assert.equal(s.fill.pulse, true);
    assert.equal(s.line, '🔍 Scanning · 48 folders checked, 0 cleanable found · /code/z');
    const width = await page.$eval('#bar-fill', (e) => e.getBoundingClientRect().width / e.parentElement.getBoundingClientRect().width);
    assert.ok(Math.abs(width - 0.4) < 0.01, 'the sweep is 40% wide whatever width was set');
  }));

test('visited is grouped by the web view locale, not by the page language', async () => {
  for (const [locale, text] of [['en-US', '1,234,567'], ['de-DE', '1.234.567']]) {
    await withPage({ navLang: 'zh-CN', locale }, async (page) => {
      await page.fill('#root', '/r');
      await page.click('#scan');
      await emit(page, 'scan-progress', progress('discover', { visited: 1234567, found: 12345, current: '/r' }));
      assert.equal((await snapshot(page)).line, `🔍 查找中 · 已检查 ${text} 个文件夹，发现 12345 个可清理 · /r`);
    });
  }
});

test('nothing found, then a language switch, then a failing scan', () => withPage({ navLang: 'zh-CN' }, async (page) => {
  await scanWith(page, report([]));
  let s = await snapshot(page);
  assert.equal(s.summary, true);
  assert.deepEqual(s.stats, ['0 B', '0', '0 B']);
  assert.equal(s.deleteDisabled, true);
  assert.equal(s.empty, true);
  assert.equal(s.emptyFirst, '没找到可清理的生成目录 🎉');
  assert.equal(s.listNodes, 0);
  assert.equal(s.list, false);
  assert.deepEqual(s.toast, { text: '扫描完成：0 个目录，0 B', cls: 'toast ok' });

  await page.click('.lang[data-lang="en"]');
  s = await snapshot(page);
  assert.equal(s.emptyFirst, 'No cleanable folders found 🎉');
  assert.equal(await page.textContent('#empty .muted'), 'Vornix only looks for regenerable folders like node_modules, target, __pycache__, dist, build, venv — your source code is never touched.');

  await page.click('#scan');
  await reject(page, 'scan', '目录不存在: /code');
  s = await snapshot(page);
  assert.equal(s.emptyFirst, 'Pick a root folder (e.g. where you keep all your code), then click <b>Scan</b>.');
  assert.equal(s.summary, false);
  assert.equal(s.empty, true);
  assert.equal(s.progress, false);
  assert.deepEqual(s.toast, { text: 'Scan failed: 目录不存在: /code', cls: 'toast err' });
  assert.deepEqual(s.scanBtn, { disabled: false, text: 'Scan' });
  // Back in the start texts: a language switch must not bring the nothing-found text back.
  await page.click('.lang[data-lang="zh"]');
  assert.equal((await snapshot(page)).emptyFirst, '选择一个根目录（例如你的代码总目录），点击 <b>扫描</b>。');
}));

test('a failing scan discards the previous results', () => withPage({ navLang: 'en' }, async (page) => {
  await scanWith(page, sample());
  await page.click('.group-head input');
  await page.click('#scan');
  let s = await snapshot(page);
  assert.equal(s.listNodes, 0, 'results are gone as soon as the scan starts');
  assert.equal(s.summary, false);
  await page.click('.lang[data-lang="zh"]');
  assert.equal((await snapshot(page)).listNodes, 0, 'a language switch during the scan shows no earlier results');
  await reject(page, 'scan', 'task 7 panicked');
  s = await snapshot(page);
  assert.equal(s.listNodes, 0);
  assert.equal(s.summary, false);
  assert.equal(s.empty, true);
  assert.deepEqual(s.toast, { text: '扫描失败：task 7 panicked', cls: 'toast err' });
  await page.click('.lang[data-lang="en"]');
  assert.equal((await snapshot(page)).listNodes, 0);
}));

test('a blank root asks for one and starts nothing', () => withPage({ navLang: 'en' }, async (page) => {
  for (const root of ['', '   ', '\t ']) {
    await page.fill('#root', root);
    await page.click('#scan');
    const s = await snapshot(page);
    assert.deepEqual(s.toast, { text: 'Please pick a root folder first', cls: 'toast err' });
    assert.equal(s.empty, true);
    assert.equal(s.progress, false);
    assert.deepEqual(s.scanBtn, { disabled: false, text: 'Scan' });
  }
  assert.deepEqual(await calls(page, 'scan'), []);
}));

test('language switch during a scan keeps the busy label; the next event and the end follow the new language', () =>
  withPage({ navLang: 'zh-CN' }, async (page) => {
    await page.fill('#root', '/code');
    await page.click('#scan');
    await emit(page, 'scan-progress', progress('discover', { visited: 96, found: 1, current: '/code/a' }));
    await page.click('.lang[data-lang="en"]');
    let s = await snapshot(page);
    assert.deepEqual(s.scanBtn, { disabled: true, text: '扫描中…' });
    assert.equal(s.line, '🔍 查找中 · 已检查 96 个文件夹，发现 1 个可清理 · /code/a', 'the line waits for the next event');
    assert.equal(await page.textContent('.tagline'), 'Clean up regenerable build / dependency / cache folders');
    await emit(page, 'scan-progress', progress('size', { done: 1, total: 2, found: 2, bytes_so_far: 10, current: '/code/a/dist' }));
    assert.equal((await snapshot(page)).line, '📏 Measuring 1/2 · 10 B so far · /code/a/dist');
    await settle(page, 'scan', sample());
    s = await snapshot(page);
    assert.deepEqual(s.scanBtn, { disabled: false, text: 'Scan' });
    assert.deepEqual(s.toast, { text: 'Scan complete: 3 folders, 4.50 GB', cls: 'toast ok' });
  }));

test('folder picker: chosen, cancelled, failing', async () => {
  await withPage({ navLang: 'en', dialog: '/home/me/code' }, async (page) => {
    await page.fill('#root', 'typed');
    await page.click('#browse');
    await page.waitForFunction(() => document.getElementById('root').value !== 'typed');
    assert.equal(await page.inputValue('#root'), '/home/me/code');
    assert.deepEqual(await page.evaluate(() => window.__fake.dialogCalls),
      [{ directory: true, multiple: false, title: 'Pick a root folder to scan' }]);
    assert.deepEqual(await calls(page, 'scan'), [], 'picking does not scan');
  });
  for (const opts of [{ dialog: null }, { dialogError: 'no portal' }]) {
    await withPage({ navLang: 'zh-CN', ...opts }, async (page) => {
      await page.fill('#root', 'typed');
      await page.click('#browse');
      await page.waitForFunction(() => window.__fake.dialogCalls.length === 1);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      assert.equal(await page.inputValue('#root'), 'typed');
      assert.equal((await page.evaluate(() => window.__fake.dialogCalls))[0].title, '选择要扫描的根目录');
      assert.equal((await snapshot(page)).toast, null);
      assert.deepEqual(page.errors, []);
    });
  }
});

test('folders the report leaves out are named in the outcome, in both languages', async () => {
  const withNotes = (unlisted, unread) => ({
    ...report([fd('/code/web/node_modules', 'node_modules', 'web', 1024)]),
    ...(unlisted ? { unlisted: Array.from({ length: unlisted }, (_, i) => fd(`/code/p\uFFFD${i}/dist`, 'dist', 'p', 5)) } : {}),
    ...(unread ? { unread: Array.from({ length: unread }, (_, i) => ({ path: `/code/deep${i}`, error: 'Too many open files (os error 24)' })) } : {}),
  });
  const cases = [
    { lang: 'en', unlisted: 2, unread: 0, text: 'Scan complete: 1 folders, 1 KB; 2 more not listed: their names are not valid text', cls: 'toast err' },
    { lang: 'en', unlisted: 0, unread: 1, text: 'Scan complete: 1 folders, 1 KB; 1 could not be read in full (too many open files, or moved away)', cls: 'toast err' },
    { lang: 'zh-CN', unlisted: 1, unread: 3, text: '扫描完成：1 个目录，1 KB；另有 1 个目录因名称不是有效文本而未列出；3 个目录未能完整读取（打开的文件过多或被移走）', cls: 'toast err' },
    { lang: 'en', unlisted: 0, unread: 0, text: 'Scan complete: 1 folders, 1 KB', cls: 'toast ok' },
  ];
  for (const c of cases) {
    await withPage({ navLang: c.lang }, async (page) => {
      await scanWith(page, withNotes(c.unlisted, c.unread));
      const s = await snapshot(page);
      assert.deepEqual(s.toast, { text: c.text, cls: c.cls });
      // Only the listed folders are rows and figures.
      assert.deepEqual(s.stats.slice(0, 2), ['1 KB', '1']);
    });
  }
});

test('the folder of the last scan that answered is in the box at the next start', () =>
  withPage({ storage: { 'vornix-root': '/remembered' } }, async (page) => {
    const box = () => page.inputValue('#root');
    assert.equal(await box(), '/remembered');
    await scanWith(page, sample(), '  /code  ');
    await page.reload();
    assert.equal(await box(), '/code');
    // A scan that fails, or is stopped, leaves the last good folder remembered.
    for (const error of ['目录不存在: /nowhere', '已取消']) {
      await page.fill('#root', '/nowhere');
      await page.click('#scan');
      await reject(page, 'scan', error);
      await page.reload();
      assert.equal(await box(), '/code', error);
    }
    assert.deepEqual(page.errors, []);
  }));
