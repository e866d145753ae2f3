// Start state, document structure, content-security policy, the toast, fmtSize,
// and the language rules.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { suite, snapshot, scanWith, report, fd, tick, drawn } from './harness.mjs';

const withPage = suite();

describe('start state', () => {
  test('regions, figures and controls at load', () => withPage({ navLang: 'zh-CN' }, async (page) => {
    const s = await snapshot(page);
    assert.equal(s.listNodes, 0, 'list holds no nodes at all, not even white space');
    assert.equal(s.list, false);
    assert.equal(s.empty, true);
    assert.equal(s.progress, false);
    assert.equal(s.summary, false);
    assert.equal(s.dialog, false);
    assert.equal(s.toast, null);
    assert.equal(s.deleteDisabled, true);
    assert.deepEqual(s.stats, ['0 GB', '0', '0 GB']);
    assert.deepEqual(s.scanBtn, { disabled: false, text: '扫描' });
    const dom = await page.evaluate(() => ({
      title: document.title,
      lang: document.documentElement.lang,
      activeTab: [...document.querySelectorAll('.tab.active')].map((x) => x.dataset.view),
      activeLang: [...document.querySelectorAll('.lang.active')].map((x) => x.dataset.lang),
      warnHidden: document.getElementById('confirm-warn').classList.contains('hidden'),
      permanent: document.getElementById('confirm-permanent').checked,
      scripts: [...document.scripts].map((x) => x.getAttribute('src')),
      lastTwo: [...document.body.children].slice(-2).map((x) => x.tagName),
      inlineStyles: document.querySelectorAll('[style]').length,
    }));
    assert.deepEqual(dom, {
      title: 'Vornix', lang: 'zh-CN', activeTab: ['project'], activeLang: ['zh'], warnHidden: true,
      permanent: false, scripts: ['i18n.js', 'main.js'], lastTwo: ['SCRIPT', 'SCRIPT'], inlineStyles: 0,
    });
    assert.deepEqual(page.errors, []);
  }));

  test('empty state sits centred in the free space below the header, and nothing overflows', async () => {
    for (const viewport of [{ width: 1080, height: 760 }, { width: 820, height: 560 }]) {
      await withPage({ viewport, navLang: 'en' }, async (page) => {
        const m = await page.evaluate(() => {
          const top = document.querySelector('.topbar').getBoundingClientRect().bottom;
          const r = document.getElementById('empty').getBoundingClientRect();
          return {
            top, mid: (r.top + r.bottom) / 2, h: innerHeight,
            sw: document.documentElement.scrollWidth, sh: document.documentElement.scrollHeight, w: innerWidth,
          };
        });
        assert.ok(Math.abs(m.mid - (m.top + m.h) / 2) <= 2, `centred at ${viewport.width}: ${JSON.stringify(m)}`);
        assert.ok(m.sw <= m.w && m.sh <= m.h, `no page scroll at ${viewport.width}`);
      });
    }
  });

  test('the policy admits only own files; widths set by the scripts still apply', () =>
    withPage({ navLang: 'en', auto: { scan: { result: report([fd('/c/a/node_modules', 'node_modules', 'a', 300), fd('/c/b/target', 'target', 'b', 100)]) } } }, async (page) => {
      const csp = await page.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
      assert.match(csp, /script-src 'self'/);
      assert.match(csp, /style-src 'self'/);
      assert.doesNotMatch(csp, /unsafe/);
      // An inline script and a markup style attribute are refused...
      const refused = await page.evaluate(() => {
        const s = document.createElement('script');
        s.textContent = 'window.__ran = true';
        document.body.appendChild(s);
        const d = document.createElement('div');
        d.innerHTML = '<span style="width: 7px; display: block"></span>';
        document.body.appendChild(d);
        return { ran: window.__ran === true, width: d.firstChild.getBoundingClientRect().width };
      });
      assert.equal(refused.ran, false);
      assert.notEqual(refused.width, 7);
      // ...while the size bars drawn by the scripts get their widths.
      await page.fill('#root', '/c');
      await page.click('#scan');
      await tick(page);
      const bars = await page.$$eval('.sizebar', (els) => els.map((e) => Math.round(e.firstChild.getBoundingClientRect().width / e.getBoundingClientRect().width * 100)));
      assert.deepEqual(bars, [100, 33]);
    }));
});

describe('fmtSize', () => {
  test('unit thresholds and rounding', () => withPage({}, async (page) => {
    const cases = [
      [0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1535, '1 KB'], [1536, '2 KB'],
      [1048575, '1024 KB'], [1048576, '1.0 MB'], [1073741823, '1024.0 MB'],
      [1073741824, '1.00 GB'], [1207959552, '1.13 GB'], [5 * 1024 ** 4, '5120.00 GB'],
    ];
    const got = await page.evaluate(async (cs) => {
      const { fmtSize } = await import('./format.js');
      return cs.map(([b]) => fmtSize(b));
    }, cases);
    assert.deepEqual(got, cases.map((c) => c[1]));
  }));
});

describe('toast', () => {
  test('one toast at a time; it hides 4000 ms after the latest call; text is never markup', async () => {
    const page = await withPage.browser().newPage();
    try {
      // Paused fake clock: time moves only by runFor, so the checks are exact. The page
      // draws on the clock's next animation frame, at most FRAME ms after a change.
      const FRAME = 16;
      await page.clock.install({ time: new Date('2030-01-01T00:00:00Z') });
      await page.goto(withPage.server().url);
      await page.clock.pauseAt(new Date('2030-01-01T00:01:00Z'));
      const state = () => page.evaluate(() => {
        const e = document.getElementById('toast');
        const text = document.getElementById('toast-text');
        return { hidden: e.classList.contains('hidden'), cls: e.className, text: text.textContent, kids: text.children.length };
      });
      const toast = (...args) => page.evaluate(async (a) => (await import('./main.js')).toast(...a), args);
      await toast('<b>first</b>', 'ok');
      await page.clock.runFor(FRAME);
      assert.deepEqual(await state(), { hidden: false, cls: 'toast ok', text: '<b>first</b>', kids: 0 });
      await page.clock.runFor(2000 - FRAME);
      await toast('second', 'err');
      await page.clock.runFor(FRAME);
      assert.equal((await state()).cls, 'toast err');
      await page.clock.runFor(3999 - FRAME);
      assert.equal((await state()).hidden, false, 'the first hide was cancelled');
      await page.clock.runFor(1 + FRAME);
      assert.equal((await state()).hidden, true);
      await toast('plain');
      await page.clock.runFor(FRAME);
      assert.equal((await state()).cls, 'toast');
    } finally {
      await page.close();
    }
  });
});

describe('language', () => {
  const tagline = { zh: '清理可重新生成的构建 / 依赖 / 缓存目录', en: 'Clean up regenerable build / dependency / cache folders' };
  const cases = [
    { name: 'browser zh', opts: { navLang: 'zh' }, lang: 'zh' },
    { name: 'browser zh-TW', opts: { navLang: 'zh-TW' }, lang: 'zh' },
    { name: 'browser ZH-cn', opts: { navLang: 'ZH-cn' }, lang: 'zh' },
    { name: 'browser en-US', opts: { navLang: 'en-US' }, lang: 'en' },
    { name: 'browser ja', opts: { navLang: 'ja' }, lang: 'en' },
    { name: 'no browser language', opts: { navLang: null }, lang: 'en' },
    { name: 'stored en beats browser zh', opts: { navLang: 'zh-CN', stored: 'en' }, lang: 'en' },
    { name: 'stored zh beats browser en', opts: { navLang: 'en-US', stored: 'zh' }, lang: 'zh' },
    { name: 'unknown stored value gives zh', opts: { navLang: 'en-US', stored: 'fr' }, lang: 'zh' },
    { name: 'stored prototype key gives zh', opts: { navLang: 'en-US', stored: 'constructor' }, lang: 'zh' },
  ];
  for (const c of cases) {
    test(`initial language: ${c.name}`, () => withPage(c.opts, async (page) => {
      const got = await page.evaluate(() => ({
        stored: localStorage.getItem('vornix-lang'),
        lang: document.documentElement.lang,
        active: [...document.querySelectorAll('.lang.active')].map((b) => b.dataset.lang),
        tagline: document.querySelector('.tagline').textContent,
      }));
      assert.deepEqual(got, {
        stored: c.lang, lang: c.lang === 'zh' ? 'zh-CN' : 'en', active: [c.lang], tagline: tagline[c.lang],
      });
      assert.deepEqual(page.errors, []);
    }));
  }

  test('switching re-texts every marked element, keeps the markup texts, and survives a reload', () =>
    withPage({ navLang: 'zh-CN' }, async (page) => {
      await page.evaluate(() => {
        window.__langchanges = 0;
        document.addEventListener('langchange', () => { window.__langchanges += 1; });
      });
      const texts = () => page.evaluate(() => ({
        marked: [...document.querySelectorAll('[data-i18n]')].map((e) => e.textContent),
        placeholder: document.getElementById('root').placeholder,
        bold: [...document.querySelectorAll('#empty b')].map((e) => e.textContent),
        code: [...document.querySelectorAll('.modal-card code')].map((e) => e.textContent),
        lang: document.documentElement.lang,
        changes: window.__langchanges,
      }));
      const zh = await texts();
      await page.click('.lang[data-lang="en"]');
      const en = await texts();
      assert.equal(en.lang, 'en');
      assert.equal(en.placeholder, 'Pick a root folder to scan…');
      assert.deepEqual(en.bold, ['Scan']);
      assert.deepEqual(en.code, ['npm install', 'cargo build']);
      assert.equal(en.changes, 1);
      assert.deepEqual(en.marked, [
        'Clean up regenerable build / dependency / cache folders', 'History', 'Browse…', 'Scan',
        'Reclaimable', 'Folders', 'Selected', 'By project', 'By type', 'All folders', 'Clean selected',
        'Pick a root folder (e.g. where you keep all your code), then click Scan.',
        'Vornix only looks for regenerable folders like node_modules, target, __pycache__, dist, build, venv — your source code is never touched.',
        'Confirm cleanup',
        'Folders go to the Recycle Bin by default, so you can restore them. They can also all be rebuilt with npm install / cargo build etc.',
        'Delete permanently (skip the Recycle Bin — frees space now, cannot be undone)', 'Cancel', 'Delete',
        'Clean history',
      ]);
      // Pressing the current language again re-texts and notifies once more, with no visible change.
      await page.click('.lang[data-lang="en"]');
      const again = await texts();
      assert.equal(again.changes, 2);
      assert.deepEqual({ ...again, changes: 0 }, { ...en, changes: 0 });
      await page.click('.lang[data-lang="zh"]');
      assert.deepEqual({ ...(await texts()), changes: 0 }, { ...zh, changes: 0 });
      await page.click('.lang[data-lang="en"]');
      await page.reload();
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en', 'the choice outlives the browser language');
    }));

  test('every key exists in both languages; fixed texts other than two carry no markup', () =>
    withPage({}, async (page) => {
      const r = await page.evaluate(async () => {
        const { I18N } = await import('./i18n.js');
        const zh = Object.keys(I18N.zh).sort();
        const en = Object.keys(I18N.en).sort();
        const markup = [];
        for (const lang of ['zh', 'en']) {
          for (const [k, v] of Object.entries(I18N[lang])) {
            const text = typeof v === 'function' ? v({}) : v;
            if (/[<>]/.test(text)) markup.push(`${lang}.${k}`);
          }
        }
        return { same: JSON.stringify(zh) === JSON.stringify(en), count: zh.length, markup };
      });
      assert.deepEqual(r, {
        same: true, count: 106, markup: ['zh.emptyTitle', 'zh.confirmHint', 'en.emptyTitle', 'en.confirmHint'],
      });
    }));

  test('group meta: one item versus many', () => withPage({ navLang: 'en' }, async (page) => {
    await scanWith(page, report([
      fd('/c/a/node_modules', 'node_modules', 'a', 30), fd('/c/a/dist', 'dist', 'a', 20), fd('/c/b/target', 'target', 'b', 10),
    ]));
    const metas = () => page.$$eval('.group-meta', (els) => els.map((e) => e.textContent));
    assert.deepEqual(await metas(), ['2 items', '1 item']);
    await page.click('.lang[data-lang="zh"]');
    await drawn(page);
    assert.deepEqual(await metas(), ['2 个', '1 个']);
  }));

  test('a page without a bridge still comes up in its language', async () => {
    const page = await withPage.browser().newPage({ locale: 'en-US' });
    try {
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.goto(withPage.server().url);
      assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
});

