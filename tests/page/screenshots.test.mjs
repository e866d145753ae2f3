// Screenshots of the main states in both languages at the window's start and minimum
// sizes, written to tests/out/ for a person to look at; the test itself checks that
// nothing spills out of the window.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { suite, settle, emit, progress, report, fd, repoRoot, drawn } from './harness.mjs';

const outDir = path.join(repoRoot, 'tests', 'out');
const withPage = suite();
before(() => fs.mkdir(outDir, { recursive: true }));

const GB = 1024 ** 3;
const MB = 1024 ** 2;
const home = '/home/dev/code';
const DIRS = [
  // Sizes in whole bytes, as the backend reports them.
  fd(`${home}/storefront-web/node_modules`, 'node_modules', 'storefront-web', 2.7 * GB),
  fd(`${home}/engine/target`, 'target', 'engine', 2.1 * GB, ['engine-setup-1.4.2-x86_64.msi', 'engine-portable.zip']),
  fd(`${home}/clients/acme/very/deeply/nested/workspace/packages/dashboard-ui/node_modules`, 'node_modules', 'dashboard-ui', 1.3 * GB),
  fd(`${home}/storefront-web/dist`, 'dist', 'storefront-web', 420 * MB, ['storefront-1.0.0.dmg']),
  fd(`${home}/ml-notebooks/.venv`, '.venv', 'ml-notebooks', 380 * MB),
  fd(`${home}/engine/tools/codegen/target`, 'target', 'engine', 260 * MB),
  fd(`${home}/mobile-app/build`, 'build', 'mobile-app', 190 * MB, ['app-release.apk']),
  fd(`${home}/ml-notebooks/__pycache__`, '__pycache__', 'ml-notebooks', 3 * MB),
  fd(`${home}/storefront-web/.next`, '.next', 'storefront-web', 88 * MB),
  fd(`${home}/scripts/__pycache__`, '__pycache__', 'scripts', 120 * 1024),
].map((d) => ({ ...d, bytes: Math.round(d.bytes) }));

// Nothing wider or taller than the window, and every fixed control inside it.
async function assertFits(page, label) {
  const m = await page.evaluate(() => {
    const de = document.documentElement;
    const out = [];
    for (const e of document.querySelectorAll('header *, #summary *, #confirm .modal-card, #toast, #list > .group')) {
      if (e.closest('.hidden') || !e.getClientRects().length) continue;
      const r = e.getBoundingClientRect();
      if (r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5 || r.left < -0.5) out.push(e.id || e.className || e.tagName);
    }
    return { sw: de.scrollWidth, sh: de.scrollHeight, w: innerWidth, h: innerHeight, out };
  });
  assert.ok(m.sw <= m.w && m.sh <= m.h, `${label}: page scrolls ${JSON.stringify(m)}`);
  // The list scrolls on its own; its later boxes may lie below the fold.
  assert.deepEqual(m.out.filter((x) => x !== 'group' && x !== 'group open'), [], `${label}: outside the window`);
}

for (const lang of ['zh', 'en']) {
  for (const [w, h] of [[1080, 760], [820, 560]]) {
    test(`screenshots ${lang} ${w}x${h}`, () => withPage({ viewport: { width: w, height: h }, stored: lang }, async (page) => {
      const shot = async (n, name) => {
        await drawn(page);
        await assertFits(page, name);
        await page.screenshot({ path: path.join(outDir, `${lang}-${w}x${h}-${n}-${name}.png`), animations: 'disabled' });
      };
      await shot(1, 'start');

      await page.fill('#root', home);
      await page.click('#scan');
      await emit(page, 'scan-progress', progress('size', {
        done: 5, total: 12, found: 12, bytes_so_far: Math.round(5.6 * GB), current: DIRS[2].path,
      }));
      await page.mouse.move(0, h - 1);
      await shot(2, 'scanning');

      await settle(page, 'scan', report(DIRS));
      await page.click('#list > .group:first-child .group-name');
      await page.click('#list > .group:nth-child(2) .group-head input');
      await page.mouse.move(0, h - 1);
      await shot(3, 'results-project');

      await page.click('#list > .group:first-child .group-head input');
      await page.click('#delete');
      await drawn(page);
      assert.equal(await page.isVisible('#confirm-warn'), true);
      await page.mouse.move(0, h - 1);
      await shot(4, 'confirm');
    }));
  }
}
