// The long list: only lines near the screen are in the document, a tick never moves
// what is under the pointer, figures stay exact, and the list works from the
// keyboard and the pointer (ranges, selectable paths, the folder's menu).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { suite, snapshot, scanWith, settle, calls, report, fd, judged, drawn, tick } from './harness.mjs';

const withPage = suite();

// 40 projects of 100 folders (4,000 lines once open), sizes all different so every
// sum tells which folders it holds.
const KINDS = ['node_modules', 'dist', 'build', 'target'];
const BIG = [];
for (let p = 0; p < 40; p += 1) {
  for (let i = 0; i < 100; i += 1) {
    BIG.push(fd(`/big/p${p}/m${i}/${KINDS[i % 4]}`, KINDS[i % 4], `p${p}`, 1_000_000 - (p * 100 + i) * 7));
  }
}
BIG.sort((a, b) => b.bytes - a.bytes);

const lineCount = (page) => page.evaluate(() => document.querySelectorAll('#list .group-head, #list .child').length);
const scrollTo = (page, y) => page.evaluate(async (top) => {
  document.getElementById('list-scroll').scrollTop = top;
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
}, y);
const scrollTop = (page) => page.evaluate(() => document.getElementById('list-scroll').scrollTop);
const head = (page, name) => page.locator('#list .group-head', { has: page.locator('.group-name', { hasText: new RegExp(`^${name}$`) }) });
const ticked = async (page) => (await drawn(page), page.evaluate(() => [...document.querySelectorAll('#list .child, #list .group-head')]
  .filter((r) => r.querySelector('input').checked && r.querySelector('.path')).map((r) => r.querySelector('.path').textContent)));

test('a long list keeps a few hundred lines in the document, in every view and at any scroll', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report(BIG));
    // From the bottom up, so each head is still on the screen when it is clicked.
    for (const name of ['p2', 'p1', 'p0']) await head(page, name).locator('.group-name').click();
    const seen = [];
    for (const view of ['project', 'type', 'all']) {
      await page.click(`.tab[data-view="${view}"]`);
      if (view === 'type') await head(page, 'node_modules').locator('.group-name').click();
      await drawn(page);
      const height = await page.evaluate(() => document.getElementById('list').offsetHeight);
      for (const y of [0, height / 3, height / 2, height]) {
        await scrollTo(page, y);
        seen.push(await lineCount(page));
        // What shows at the top of the screen is a line of the list, not a gap.
        const atTop = await page.evaluate(() => {
          const r = document.getElementById('list-scroll').getBoundingClientRect();
          const e = document.elementFromPoint(r.left + 200, r.top + 30);
          return e ? e.closest('.group-head, .child') !== null || e.closest('.group') !== null : false;
        });
        assert.equal(atTop, true, `${view} at ${y}`);
      }
    }
    assert.ok(Math.max(...seen) <= 300, `lines in the document: ${seen}`);
    assert.ok(Math.min(...seen) >= 10, `lines in the document: ${seen}`);
    // The last folder of the flat list is reachable by scrolling.
    assert.equal(await page.locator('#list .path', { hasText: BIG.at(-1).path }).count(), 1);
    assert.deepEqual(page.errors, []);
  }));

test('a tick deep in a long open group keeps the row under the pointer; figures stay exact in every view', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report(BIG));
    await page.click('.tab[data-view="type"]');
    await head(page, 'node_modules').locator('.group-name').click();
    // The open group is drawn (the list grows) before it can be scrolled into.
    await drawn(page);
    await scrollTo(page, 34 * 500);
    const target = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('#list .child')];
      const r = rows[Math.floor(rows.length / 2)].getBoundingClientRect();
      return { x: r.left + 12, y: r.top + r.height / 2 };
    });
    const under = () => page.evaluate(({ x, y }) => {
      const row = document.elementFromPoint(x, y).closest('.child');
      return { path: row.querySelector('.path').textContent, top: row.getBoundingClientRect().top, on: row.querySelector('input').checked };
    }, target);
    const before = await under();
    const top = await scrollTop(page);
    await page.mouse.click(target.x, target.y);
    await drawn(page);
    const after = await under();
    assert.deepEqual(after, { ...before, on: true }, 'the same row, in the same place, now ticked');
    assert.equal(await scrollTop(page), top);

    // Ticks in each view; the figures are the exact sums of what is ticked.
    const bytesOf = new Map(BIG.map((d) => [d.path, d.bytes]));
    const chosen = new Set([before.path]);
    await page.mouse.click(target.x, target.y + 34);
    await drawn(page);
    chosen.add((await page.evaluate(({ x, y }) => document.elementFromPoint(x, y).closest('.child').querySelector('.path').textContent,
      { x: target.x, y: target.y + 34 })));
    await page.click('.tab[data-view="all"]');
    await page.click('#list .group-head:nth-child(1) input');
    chosen.add(BIG[0].path);
    await page.click('.tab[data-view="project"]');
    await head(page, 'p1').locator('input').click();
    for (const d of BIG) if (d.project === 'p1') chosen.add(d.path);
    const s = await snapshot(page);
    const sum = [...chosen].reduce((a, p) => a + bytesOf.get(p), 0);
    const { fmtSize } = await import('../../src/format.js');
    assert.equal(s.stats[2], fmtSize(sum));
    assert.equal(s.stats[1], '4000');
    await page.click('#delete');
    await drawn(page);
    assert.equal(await page.textContent('#confirm-text'),
      `Will move ${chosen.size} folders (${fmtSize(sum)} on disk) to the Recycle Bin; the space comes back only when the Recycle Bin is emptied.`);
    assert.deepEqual(page.errors, []);
  }));

test('a view switch and a new scan start at the top; opening a group keeps what is above it', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report(BIG));
    await scrollTo(page, 800);
    const y = await scrollTop(page);
    assert.ok(y > 0);
    // The head clicked stays where it was while its rows open below it.
    const name = await page.evaluate(() => {
      const r = document.getElementById('list-scroll').getBoundingClientRect();
      return document.elementFromPoint(r.left + 300, r.top + 100).closest('.group-head').querySelector('.group-name').textContent;
    });
    const at = () => head(page, name).evaluate((h) => h.getBoundingClientRect().top);
    const was = await at();
    await head(page, name).locator('.group-name').click();
    await drawn(page);
    assert.equal(await at(), was);
    assert.equal(await scrollTop(page), y);
    await page.click('.tab[data-view="all"]');
    await drawn(page);
    assert.equal(await scrollTop(page), 0);
    await scrollTo(page, 900);
    await scanWith(page, report(BIG));
    assert.equal(await scrollTop(page), 0);
  }));

test('keys: one Tab stop, arrows move, Space ticks, Enter and Right/Left open and close; focus stays on the list', () =>
  withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report(BIG));
    // The list is the stop after the last choice, and one stop: the next Tab leaves it.
    await page.focus('#min-age');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#list-scroll')), null);
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list');
    const active = async () => (await drawn(page), page.evaluate(() => {
      const a = document.querySelector('#list .active');
      const list = document.getElementById('list');
      return a && { text: (a.querySelector('.path, .group-name')).textContent, named: list.getAttribute('aria-activedescendant') === a.id };
    }));
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await active(), { text: 'p0', named: true });
    await page.keyboard.press('Space');
    let s = await snapshot(page);
    assert.equal(s.groups[0].box, 'on');
    // Keys typed faster than frames act on what the keys before them did.
    await page.evaluate(() => {
      const list = document.getElementById('list');
      for (const key of ['Enter', 'ArrowDown', 'ArrowDown']) list.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    });
    assert.deepEqual(await active(), { text: BIG[1].path, named: true });
    await page.keyboard.press('Space');
    s = await snapshot(page);
    assert.equal(s.groups[0].box, 'mixed');
    assert.equal(s.groups[0].rows[1].checked, false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list', 'focus stays where the tick was');
    await page.keyboard.press('ArrowLeft');
    assert.deepEqual(await active(), { text: 'p0', named: true });
    await page.keyboard.press('ArrowLeft');
    assert.equal((await snapshot(page)).groups[0].open, false);
    await page.keyboard.press('ArrowRight');
    assert.equal((await snapshot(page)).groups[0].open, true);
    // The last line is drawn and shown when reached.
    await page.keyboard.press('End');
    assert.deepEqual(await active(), { text: 'p39', named: true });
    const shown = await page.evaluate(() => {
      const a = document.querySelector('#list .active').getBoundingClientRect();
      const v = document.getElementById('list-scroll').getBoundingClientRect();
      return a.top >= v.top && a.bottom <= v.bottom;
    });
    assert.equal(shown, true);
    await page.keyboard.press('PageUp');
    await page.keyboard.press('Home');
    assert.deepEqual(await active(), { text: 'p0', named: true });
    assert.deepEqual(page.errors, []);
  }));

test('pointer: a click anywhere on a row ticks it, but not on its path, which is selectable text; shift-click ticks a range', () =>
  withPage({ navLang: 'en' }, async (page) => {
    const dirs = [
      judged(fd('/r/a/dist', 'dist', 'a', 900), 'confirmed'),
      judged(fd('/r/b/dist', 'dist', 'b', 800), 'confirmed'),
      judged(fd('/r/c/dist', 'dist', 'c', 700), 'tracked'),
      judged(fd('/r/d/dist', 'dist', 'd', 600), 'confirmed'),
      judged(fd('/r/e/dist', 'dist', 'e', 500), 'confirmed'),
    ];
    await scanWith(page, report(dirs));
    await page.click('.tab[data-view="all"]');
    const line = (i) => page.locator('#list .group-head').nth(i);
    await line(0).locator('.group-size').click();
    assert.deepEqual(await ticked(page), ['/r/a/dist']);
    await line(0).locator('.path').click();
    assert.deepEqual(await ticked(page), ['/r/a/dist'], 'a click on the path does not tick');
    assert.equal(await line(0).locator('.path').evaluate((e) => getComputedStyle(e).userSelect), 'text');
    // Select the path's text with the mouse: it is selected, nothing ticks.
    const box = await line(1).locator('.path').boundingBox();
    await page.mouse.move(box.x + 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2, { steps: 5 });
    await page.mouse.up();
    assert.match(await page.evaluate(() => String(getSelection())), /\/r\/b\/dist/);
    assert.deepEqual(await ticked(page), ['/r/a/dist']);

    // From a (ticked) to e: the range takes e's new state, and leaves the tracked folder out.
    await line(4).click({ modifiers: ['Shift'], position: { x: 8, y: 20 } });
    assert.deepEqual(await ticked(page), ['/r/a/dist', '/r/b/dist', '/r/d/dist', '/r/e/dist']);
    // From e (now the anchor) back to b, shift-clicking a ticked one: all off.
    await line(1).locator('.group-size').click({ modifiers: ['Shift'] });
    assert.deepEqual(await ticked(page), ['/r/a/dist']);
    assert.equal((await snapshot(page)).stats[2], '900 B');
    assert.deepEqual(page.errors, []);
  }));

test("a folder's menu and button: show in the file manager, copy the path; failures are said", () =>
  withPage({ navLang: 'en' }, async (page) => {
    await page.context().grantPermissions(['clipboard-read', 'clipboard-write']);
    await scanWith(page, report([fd('/m/a/node_modules', 'node_modules', 'a', 900), fd('/m/b/dist', 'dist', 'b', 100)]));
    await page.click('.tab[data-view="all"]');
    const menuShown = () => page.evaluate(() => !document.getElementById('row-menu').classList.contains('hidden'));

    await page.locator('#list .group-head').nth(1).click({ button: 'right' });
    assert.equal(await menuShown(), true);
    assert.deepEqual(await page.$$eval('#row-menu button', (b) => b.map((x) => x.textContent)), ['Show in file manager', 'Copy path']);
    await page.click('#row-menu [data-action="reveal"]');
    assert.equal(await menuShown(), false);
    assert.deepEqual(await calls(page, 'reveal'), [{ path: '/m/b/dist' }]);
    assert.deepEqual(await ticked(page), [], 'the menu ticks nothing');

    // Copy, from the keyboard: the menu key on the active line.
    await page.focus('#list');
    await page.keyboard.press('Home');
    await page.keyboard.press('ContextMenu');
    assert.equal(await menuShown(), true);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await tick(page);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '/m/a/node_modules');
    assert.equal((await snapshot(page)).toast.text, 'Path copied');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list', 'focus comes back to the list');

    // Escape closes it; the small button reveals; a refusal is said in a toast.
    await page.keyboard.press('ContextMenu');
    await page.keyboard.press('Escape');
    assert.equal(await menuShown(), false);
    await page.evaluate(() => { window.__fake.auto.reveal = { error: 'Not a directory (os error 20)' }; });
    await page.locator('#list .group-head').nth(0).hover();
    await page.locator('#list .group-head').nth(0).locator('.reveal-btn').click();
    await tick(page);
    assert.deepEqual((await calls(page, 'reveal')).at(-1), { path: '/m/a/node_modules' });
    assert.deepEqual((await snapshot(page)).toast, { text: 'Could not open the file manager: Not a directory (os error 20)', cls: 'toast err' });
    assert.deepEqual(await ticked(page), []);
    assert.deepEqual(page.errors, []);
  }));

test('what a list change leaves behind: no range anchor from the last list, no menu on a folder gone, focus back on the list', () =>
  withPage({ navLang: 'en' }, async (page) => {
    const dirs = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'].map((p, i) => fd(`/s/${p}/dist`, 'dist', p, 900 - i));
    await scanWith(page, report(dirs));
    await page.click('.tab[data-view="all"]');
    const line = (i) => page.locator('#list .group-head').nth(i);
    await line(2).locator('.group-size').click();
    await line(2).locator('.group-size').click();
    await scanWith(page, report(dirs));
    await line(6).locator('.group-size').click({ modifiers: ['Shift'] });
    assert.deepEqual(await ticked(page), ['/s/g/dist'], 'a new scan starts without an anchor');

    // Space, Clean, confirm: while and after the clean, the keys still reach the list.
    await page.focus('#list');
    await page.keyboard.press('Home');
    await page.keyboard.press('Space');
    await page.click('#delete');
    await page.click('#confirm-ok');
    await drawn(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'list');

    // The menu of a folder the clean then removes closes with it.
    await line(0).click({ button: 'right' });
    assert.equal(await page.isVisible('#row-menu'), true);
    await settle(page, 'delete_dirs', { freed_bytes: 1800, ok: 2, failed: [] });
    assert.equal(await page.isVisible('#row-menu'), false);
    assert.deepEqual(page.errors, []);
  }));
