// Stopping a running scan or clean: the Stop buttons, the one cancel they send, and
// how a stopped job ends (a scan back at the start, a clean with what it reached).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  suite, snapshot, scanWith, settle, calls, report, fd, drawn,
} from './harness.mjs';

const withPage = suite();

const GB = 1024 ** 3;
const MB = 1024 ** 2;

const FOUR = () => report([
  fd('/p/a/node_modules', 'node_modules', 'a', 3 * GB),
  fd('/p/b/target', 'target', 'b', 2 * GB),
  fd('/p/a/dist', 'dist', 'a', GB),
  fd('/p/c/.venv', '.venv', 'c', 10 * MB),
]);

// Flat view: one box per folder, in report order, so a tick is a click on box i.
const tickFlat = (page, i) => page.click(`#list > .group:nth-child(${i + 1}) .group-head input`);
const shownPaths = (s) => s.groups.map((g) => g.name);
const tickedPaths = (s) => s.groups.filter((g) => g.box === 'on').map((g) => g.name);
// A stopped job ends on a later task; the scan button comes back with it.
const ended = (page) => page.waitForFunction(() => !document.getElementById('scan').disabled);

// Ticks folders out of list order and opens the dialog: the clean sends them in ticking order.
async function readyToClean(page) {
  await scanWith(page, FOUR());
  await page.click('.tab[data-view="all"]');
  for (const i of [2, 0, 1, 3]) await tickFlat(page, i);
  await page.click('#delete');
}
const SENT = ['/p/a/dist', '/p/a/node_modules', '/p/b/target', '/p/c/.venv'];

const jobs = [
  {
    name: 'scan',
    id: 'stop-scan',
    start: async (page) => {
      await page.fill('#root', '/p');
      await page.click('#scan');
    },
    finish: (page) => settle(page, 'scan', FOUR()),
  },
  {
    name: 'clean',
    id: 'stop-clean',
    start: async (page) => {
      await readyToClean(page);
      assert.deepEqual((await snapshot(page)).stops, [], 'none while the dialog asks');
      await page.click('#confirm-ok');
    },
    finish: (page) => settle(page, 'delete_dirs', { freed_bytes: 6 * GB, ok: 4, failed: [] }),
  },
];

for (const job of jobs) {
  test(`the ${job.name}'s Stop button: shown while it runs, one cancel however often it is pressed`, () =>
    withPage({ navLang: 'en', cancel: { stops: false } }, async (page) => {
      assert.deepEqual((await snapshot(page)).stops, []);
      await job.start(page);
      let s = await snapshot(page);
      assert.deepEqual(s.stops, [{ id: job.id, disabled: false, text: 'Stop' }]);
      await page.click('.lang[data-lang="zh"]');
      assert.deepEqual((await snapshot(page)).stops, [{ id: job.id, disabled: false, text: '停止' }]);

      // A double click lands before the next drawing disables the button.
      await page.evaluate((id) => { const b = document.getElementById(id); b.click(); b.click(); }, job.id);
      await page.click(`#${job.id}`, { force: true });
      s = await snapshot(page);
      assert.deepEqual(await calls(page, 'cancel'), [{}]);
      assert.deepEqual(s.stops, [{ id: job.id, disabled: true, text: '停止' }]);
      assert.equal(s.progress, true, 'the job runs on until it answers');

      // A job that ends before the cancel reaches it ends as usual.
      await job.finish(page);
      s = await snapshot(page);
      assert.deepEqual(s.stops, []);
      assert.equal(s.toast.cls, 'toast ok');

      // The next job can be stopped again.
      await page.click('#scan');
      assert.deepEqual((await snapshot(page)).stops, [{ id: 'stop-scan', disabled: false, text: '停止' }]);
      assert.deepEqual(page.errors, []);
    }));
}

test('a cancel the backend refuses leaves the button to be pressed again', () =>
  withPage({ navLang: 'en', auto: { cancel: { error: 'unknown command: cancel' } } }, async (page) => {
    await page.fill('#root', '/p');
    await page.click('#scan');
    await page.click('#stop-scan');
    await page.waitForFunction(() => window.__fake.calls.some((c) => c.command === 'cancel'));
    await drawn(page);
    const s = await snapshot(page);
    assert.deepEqual(s.stops, [{ id: 'stop-scan', disabled: false, text: 'Stop' }]);
    assert.deepEqual(s.scanBtn, { disabled: true, text: 'Scanning…' });
    assert.deepEqual(page.warnings, [['cancel:', 'unknown command: cancel']]);
  }));

const stoppedScans = [
  {
    navLang: 'en', before: FOUR(), toast: 'Scan stopped', scan: 'Scan',
    start: 'Pick a root folder (e.g. where you keep all your code), then click <b>Scan</b>.',
  },
  {
    navLang: 'zh-CN', before: report([]), toast: '已停止扫描', scan: '扫描',
    start: '选择一个根目录（例如你的代码总目录），点击 <b>扫描</b>。',
  },
];

for (const c of stoppedScans) {
  test(`a stopped scan is no failure: an info toast and the start state (${c.navLang}, after ${c.before.dirs.length} found)`, () =>
    withPage({ navLang: c.navLang }, async (page) => {
      await scanWith(page, c.before);
      await page.click('#scan');
      await page.click('#stop-scan');
      await ended(page);
      const s = await snapshot(page);
      assert.deepEqual(s.toast, { text: c.toast, cls: 'toast info' });
      assert.deepEqual(s.scanBtn, { disabled: false, text: c.scan });
      assert.deepEqual(
        { progress: s.progress, summary: s.summary, empty: s.empty, emptyFirst: s.emptyFirst, listNodes: s.listNodes, stops: s.stops },
        { progress: false, summary: false, empty: true, emptyFirst: c.start, listNodes: 0, stops: [] },
      );
      assert.deepEqual(await calls(page, 'cancel'), [{}]);

      // Nothing of the stop lingers: the next scan runs and shows its results.
      await scanWith(page, FOUR(), '/p');
      assert.deepEqual((await snapshot(page)).stats.slice(0, 2), ['6.01 GB', '4']);
      assert.deepEqual([page.errors, page.warnings], [[], []]);
    }));
}

// The fake stops the clean with `cleanReport`; the paths past what it answers for were skipped.
const stoppedCleans = [
  {
    name: 'trash, the first folder done',
    navLang: 'en', permanent: false,
    cleanReport: { freed_bytes: GB, ok: 1, failed: [] },
    toast: { text: 'Stopped: moved 1 folder (1.00 GB on disk) to the Recycle Bin (the space comes back only when it is emptied); 3 were left', cls: 'toast info' },
    rest: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'],
    ticked: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'],
  },
  {
    name: 'permanent, two done',
    navLang: 'zh-CN', permanent: true,
    cleanReport: { freed_bytes: 4 * GB, ok: 2, failed: [] },
    toast: { text: '已停止：释放 4.00 GB（2 个目录），其余 2 个未处理', cls: 'toast info' },
    rest: ['/p/b/target', '/p/c/.venv'],
    ticked: ['/p/b/target', '/p/c/.venv'],
  },
  {
    name: 'trash, one done and one failed',
    navLang: 'en', permanent: false,
    cleanReport: { freed_bytes: GB, ok: 1, failed: [{ path: '/p/a/node_modules', error: 'in use' }] },
    toast: { text: 'Stopped: moved 1 folder (1.00 GB on disk) to the Recycle Bin (the space comes back only when it is emptied); 2 were left; 1 failed (possibly in use). First reason: in use (/p/a/node_modules)', cls: 'toast err' },
    rest: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'],
    ticked: ['/p/a/node_modules', '/p/b/target', '/p/c/.venv'],
  },
];

for (const c of stoppedCleans) {
  test(`a stopped clean: what went leaves the list, the rest stays ticked (${c.name})`, () =>
    withPage({ navLang: c.navLang, cancel: { cleanReport: c.cleanReport } }, async (page) => {
      await readyToClean(page);
      if (c.permanent) await page.check('#confirm-permanent');
      await page.click('#confirm-ok');
      await page.click('#stop-clean');
      await ended(page);
      const s = await snapshot(page);
      assert.deepEqual(s.toast, c.toast);
      assert.deepEqual(shownPaths(s), c.rest);
      assert.deepEqual(tickedPaths(s).sort(), [...c.ticked].sort());
      assert.deepEqual([s.progress, s.stops, s.deleteDisabled], [false, [], false]);
      assert.deepEqual(page.warnings, c.cleanReport.failed.length ? [['删除失败:', c.cleanReport.failed]] : []);

      // The next clean offers what was left: the failed first, then the skipped in the order sent.
      await page.click('#delete');
      await page.click('#confirm-ok');
      const sent = await calls(page, 'delete_dirs');
      assert.deepEqual(sent.map((x) => x.paths), [SENT, c.ticked]);
      assert.deepEqual(page.errors, []);
    }));
}
