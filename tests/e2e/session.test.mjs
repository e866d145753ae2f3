// A user's whole session in the real window: language, bad roots, a scan of
// a generated tree, selection, a clean to the (private) Trash, a permanent
// clean that partly fails, and names that look like markup.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { App, pageHelpers, privateHome, startDisplay, stopAll, tempDir, waitFor } from './harness.mjs';
import { cliInvoke, writeFile } from './trees.mjs';

const XSS = '<img src=x onerror=alert(1)>';
const QUOTED = 'Tom\'s "A&B" app';

// Projects of the generated tree: marker, target folders, and how many
// packages / plain folders to put inside, for a few thousand folders in all.
const PROJECTS = [
  { name: 'web-shop', marker: 'package.json', targets: { node_modules: 500, dist: 0 }, apks: ['app-release.apk'] },
  { name: 'api', marker: 'Cargo.toml', targets: { target: 300 } },
  { name: 'ml', marker: 'pyproject.toml', targets: { '.venv': 800, __pycache__: 0 } },
  { name: 'mobile', marker: 'package.json', targets: { node_modules: 300 } },
  { name: 'tools', marker: 'Cargo.toml', targets: { target: 50 } },
  { name: XSS, marker: 'package.json', targets: { node_modules: 5 } },
  { name: QUOTED, marker: 'pyproject.toml', targets: { '.venv': 5 } },
];

function sessionTree(root) {
  let n = 0;
  for (const p of PROJECTS) {
    const dir = path.join(root, p.name);
    writeFile(path.join(dir, p.marker), 20);
    for (let i = 0; i < 150; i += 1) fs.mkdirSync(path.join(dir, 'src', `mod${i}`), { recursive: true });
    for (const [target, inner] of Object.entries(p.targets)) {
      const t = path.join(dir, target);
      writeFile(path.join(t, 'top.bin'), 1000 + (n += 1) * 7919);
      for (let i = 0; i < inner; i += 1) writeFile(path.join(t, 'pkg', `p${i}`, 'index.js'), 300 + i);
    }
    for (const apk of p.apks ?? []) writeFile(path.join(dir, 'dist', apk), 50000);
  }
}

// The page's size format, for figures computed from the report.
function fmtSize(n) {
  if (n >= 1073741824) return `${(n / 1073741824).toFixed(2)} GB`;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  if (n >= 1024) return `${(n / 1024).toFixed(0)} KB`;
  return `${n} B`;
}
// The page shows space on disk; a report without it falls back to lengths.
const disk = (d) => d.disk_bytes ?? d.bytes;
const sum = (dirs) => dirs.reduce((s, d) => s + disk(d), 0);
// The flat list, largest on disk first, equal sizes in report order.
const bySize = (dirs) => [...dirs].sort((a, b) => disk(b) - disk(a));

let display;
let home;
let app;
let root;
let report;
const rootPath = (...parts) => path.join(root, ...parts);
const byPath = (p) => report.dirs.find((d) => d.path === p);

before(async () => {
  ({ display } = await startDisplay());
  home = privateHome();
  root = tempDir('vornix-tree-');
  sessionTree(root);
  report = cliInvoke('scan', { root, targets: [] });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

// ---- page access ----

const { js, click, openAll, waitToast } = pageHelpers(() => app);
const text = (css) => js('return document.querySelector(arguments[0]).textContent', css);
const shown = (css) => js('const e = document.querySelector(arguments[0]); return !!e && !e.classList.contains("hidden")', css);

async function typeRoot(value) {
  const input = await app.driver.findElement({ css: '#root' });
  await input.clear();
  if (value) await input.sendKeys(value);
}


async function showView(view) {
  await click(`.tab[data-view="${view}"]`);
}

// The rows of the current view: group heads with their rows.
// Every group is opened first: only an open group's rows are drawn.
async function readList() {
  await openAll();
  return js(`return [...document.querySelectorAll('#list > .group')].map((g) => ({
    name: g.querySelector('.group-name').textContent,
    title: g.querySelector('.group-name').title,
    meta: g.querySelector('.group-meta')?.textContent ?? null,
    size: g.querySelector('.group-size').textContent,
    checked: g.querySelector('.group-head input').checked,
    warn: g.querySelector('.group-head .kind-tag.warn')?.title ?? null,
    rows: [...g.querySelectorAll('.child')].map((c) => ({
      path: c.querySelector('.child-path').textContent,
      checked: c.querySelector('input').checked,
      warn: c.querySelector('.kind-tag.warn')?.title ?? null,
    })),
  }))`);
}

function groupsOf(dirs, field) {
  const groups = new Map();
  for (const d of dirs) {
    if (!groups.has(d[field])) groups.set(d[field], []);
    groups.get(d[field]).push(d);
  }
  return groups;
}

async function summary() {
  return {
    total: await text('#stat-total'),
    count: await text('#stat-count'),
    selected: await text('#stat-selected'),
    cleanEnabled: await js('return !document.getElementById("delete").disabled'),
  };
}

// ---- the session ----

test('1. first start in English, switch to 中, a restart keeps it', async () => {
  app = await App.launch({ display, home, env: { LANG: 'en_US.UTF-8' } });
  const en = await js(`return { nav: navigator.language, lang: document.documentElement.lang,
    scan: document.getElementById('scan').textContent, tagline: document.querySelector('.tagline').textContent }`);
  const { nav, ...page } = en;
  assert.match(nav, /^en/);
  assert.deepEqual(page, { lang: 'en', scan: 'Scan', tagline: 'Clean up regenerable build / dependency / cache folders' });
  assert.ok(await shown('#empty'));
  assert.equal(await text('#empty p'), 'Pick a root folder (e.g. where you keep all your code), then click Scan.');

  await click('.lang[data-lang="zh"]');
  assert.equal(await text('#scan'), '扫描');
  assert.equal(await text('.tagline'), '清理可重新生成的构建 / 依赖 / 缓存目录');
  assert.equal(await text('#empty p'), '选择一个根目录（例如你的代码总目录），点击 扫描。');

  await app.stop();
  app = await App.launch({ display, home, env: { LANG: 'en_US.UTF-8' } });
  assert.equal(await js('return document.documentElement.lang'), 'zh-CN');
  assert.equal(await text('#scan'), '扫描');
  assert.equal(await text('.lang.active'), '中');
});

test('2. an empty root asks for one; a missing root fails with the start texts', async () => {
  await typeRoot('');
  await click('#scan');
  assert.equal((await waitToast(/请先选择根目录/))[0], 'toast err');

  const missing = rootPath('gone', 'nowhere');
  await typeRoot(missing);
  await click('#scan');
  const [kind, message] = await waitToast(/扫描失败/);
  assert.equal(kind, 'toast err');
  assert.equal(message, `扫描失败：目录不存在: ${missing}`);
  assert.ok(await shown('#empty'));
  assert.ok(!(await shown('#summary')));
  assert.equal(await text('#empty p'), '选择一个根目录（例如你的代码总目录），点击 扫描。');
  assert.equal(await text('#scan'), '扫描');
});

test('3. a scan shows its progress, then the report in all three views', async () => {
  const expected = PROJECTS.reduce((n, p) => n + Object.keys(p.targets).length, 0);
  assert.equal(report.total_count, expected);
  await typeRoot(root);
  // Sees the page as drawn after each event: the page listens first and draws on
  // the next frame, which shows the last event handled before it.
  await js(`window.__events = [];
    window.__states = [];
    window.vornix.event.listen('scan-progress', (ev) => {
      window.__events.push(ev.payload.phase);
      requestAnimationFrame(() => {
        const bar = document.getElementById('bar-fill');
        window.__states.push({ phase: window.__events.at(-1), running: document.getElementById('scan').disabled,
          shown: !document.getElementById('progress').classList.contains('hidden'),
          pulse: bar.classList.contains('pulse'), width: bar.style.width,
          text: document.getElementById('progress-text').textContent });
      });
    });`);
  await click('#scan');
  await waitFor(() => js('return !document.getElementById("scan").disabled && !document.getElementById("summary").classList.contains("hidden")'),
    { what: 'the scan to end' });

  const events = await js('return window.__events');
  assert.ok(events.includes('discover') && events.filter((p) => p === 'size').length === report.total_count);
  assert.ok(events.indexOf('size') > events.lastIndexOf('discover'));
  // Frames drawn after the scan's end show that end.
  const states = (await js('return window.__states')).filter((s) => s.running);
  const sweep = states.filter((s) => s.phase === 'discover');
  const bar = states.filter((s) => s.phase === 'size');
  assert.ok(states.length > 0, 'frames were drawn while the scan ran');
  assert.ok(sweep.every((s) => s.shown && s.pulse && s.text.startsWith('🔍 查找中')), 'sweep while discovering');
  assert.ok(bar.every((s) => s.shown && !s.pulse && /^\d+%$/.test(s.width) && s.text.startsWith('📏 统计大小')), 'bar while sizing');
  assert.ok(sweep.length === 0 || bar.length === 0 || states.indexOf(bar[0]) > states.indexOf(sweep.at(-1)));
  assert.ok(!(await shown('#progress')), 'progress gone at the end');
  await waitToast(new RegExp(`扫描完成：${report.total_count} 个目录`));

  assert.deepEqual(await summary(), {
    total: fmtSize(sum(report.dirs)), count: String(report.total_count), selected: '0 B', cleanEnabled: false,
  });

  // By project (the default view): one group per project, largest first.
  const projects = groupsOf(report.dirs, 'project');
  assert.deepEqual(new Set(projects.keys()), new Set(PROJECTS.map((p) => p.name)));
  const list = await readList();
  assert.deepEqual(list.map((g) => g.name), [...projects.keys()].sort((a, b) => sum(projects.get(b)) - sum(projects.get(a))));
  for (const g of list) {
    const dirs = projects.get(g.name);
    assert.equal(g.size, fmtSize(sum(dirs)), g.name);
    assert.equal(g.meta, `${dirs.length} 个`);
    assert.deepEqual(new Set(g.rows.map((r) => r.path)), new Set(dirs.map((d) => d.path)));
  }
  await app.screenshot('session-3-results.png');

  await showView('type');
  const kinds = groupsOf(report.dirs, 'kind');
  const byType = await readList();
  assert.deepEqual(new Set(byType.map((g) => g.name)), new Set(kinds.keys()));
  for (const g of byType) assert.equal(g.size, fmtSize(sum(kinds.get(g.name))), g.name);

  await showView('all');
  const flat = await readList();
  assert.deepEqual(flat.map((r) => r.name), bySize(report.dirs).map((d) => d.path), 'largest first');
  assert.deepEqual(flat.map((r) => r.size), bySize(report.dirs).map((d) => fmtSize(disk(d))));
  // Apparent sizes on the user's choice: every figure follows, then back.
  const choose = (value) => js(`const s = document.getElementById('sizes');
    s.value = arguments[0]; s.dispatchEvent(new Event('change'));`, value);
  await choose('apparent');
  const apparent = await readList();
  const byLength = [...report.dirs].sort((a, b) => b.bytes - a.bytes);
  assert.deepEqual(apparent.map((r) => [r.name, r.size]), byLength.map((d) => [d.path, fmtSize(d.bytes)]));
  assert.equal((await summary()).total, fmtSize(report.total_bytes));
  await choose('disk');
  assert.equal((await summary()).total, fmtSize(sum(report.dirs)));

  // The dist with release files carries the tag, its names in the tooltip.
  const dist = flat.find((r) => r.name === rootPath('web-shop', 'dist'));
  assert.equal(dist.warn, 'app-release.apk');
  assert.deepEqual(flat.filter((r) => r.warn !== null).map((r) => r.name), [dist.name]);
});

// Clicks the checkbox of the group (or, in the flat view, the row) named
// `name`, as the user does.
async function tick(name) {
  const i = await js(`return [...document.querySelectorAll('#list > .group')]
    .findIndex((e) => e.querySelector('.group-name').textContent === arguments[0]);`, name);
  if (i < 0) throw new Error(`no group or row named ${name}`);
  await click(`#list > .group:nth-child(${i + 1}) > .group-head > input`);
}

const picked = () => [rootPath('web-shop', 'node_modules'), rootPath('web-shop', 'dist'), rootPath('ml', '.venv')];

test('4. ticking a group, then a row in another view, moves the selected figure', async () => {
  await showView('project');
  await tick('web-shop');
  const shop = report.dirs.filter((d) => d.project === 'web-shop');
  assert.deepEqual(await summary(), {
    total: fmtSize(sum(report.dirs)), count: String(report.total_count), selected: fmtSize(sum(shop)), cleanEnabled: true,
  });

  await showView('all');
  await tick(rootPath('ml', '.venv'));
  const chosen = picked().map(byPath);
  assert.equal((await summary()).selected, fmtSize(sum(chosen)));
  // Unticking and ticking again follows too.
  await tick(rootPath('ml', '.venv'));
  assert.equal((await summary()).selected, fmtSize(sum(shop)));
  await tick(rootPath('ml', '.venv'));
  const ticked = (await readList()).filter((r) => r.checked).map((r) => r.name);
  assert.deepEqual(new Set(ticked), new Set(picked()));
});

function trashed(dataHome) {
  const info = path.join(dataHome, 'Trash', 'info');
  if (!fs.existsSync(info)) return [];
  return fs.readdirSync(info).map((f) => {
    const line = fs.readFileSync(path.join(info, f), 'utf8').split('\n').find((l) => l.startsWith('Path='));
    return { original: decodeURIComponent(line.slice(5)), stored: path.join(dataHome, 'Trash', 'files', f.replace(/\.trashinfo$/, '')) };
  });
}

test('5. a clean to the Trash confirms, moves the folders and says so', async () => {
  const chosen = picked().map(byPath);
  await click('#delete');
  await waitFor(() => shown('#confirm'), { what: 'the confirmation' });
  assert.equal(await text('#confirm-text'), `将把 3 个目录（占用 ${fmtSize(sum(chosen))}）移到回收站；清空回收站后才会腾出这些空间。`);
  assert.ok(await shown('#confirm-warn'));
  assert.match(await text('#confirm-warn'), /其中 1 个目录里有安装包\/发布物（app-release\.apk）/);
  assert.equal(await js('return document.getElementById("confirm-permanent").checked'), false);
  await app.screenshot('session-5-confirm.png');

  await click('#confirm-ok');
  const [kind, message] = await waitToast(/移到回收站/);
  assert.equal(kind, 'toast ok');
  assert.match(message, /^✅ 已把 3 个目录（.+）移到回收站，清空回收站后才会腾出这些空间$/);
  await app.screenshot('session-5-done.png');

  for (const p of picked()) assert.ok(!fs.existsSync(p), `${p} left the disk`);
  const rows = (await readList()).map((r) => r.name);
  assert.deepEqual(rows, bySize(report.dirs).map((d) => d.path).filter((p) => !picked().includes(p)));
  const trash = trashed(home.env.XDG_DATA_HOME);
  assert.deepEqual(new Set(trash.map((t) => t.original)), new Set(picked()));
  for (const t of trash) assert.ok(fs.statSync(t.stored).isDirectory(), t.stored);
  assert.deepEqual(await summary(), {
    total: fmtSize(sum(report.dirs) - sum(chosen)), count: String(report.total_count - 3), selected: '0 B', cleanEnabled: false,
  });
});

// A folder that cannot be removed: an immutable file inside it where the
// file system allows, else its project moved away after the scan.
function makeUndeletable(dir) {
  try {
    execFileSync('chattr', ['+i', path.join(dir, 'top.bin')], { stdio: 'ignore' });
    return () => execFileSync('chattr', ['-i', path.join(dir, 'top.bin')], { stdio: 'ignore' });
  } catch {
    const project = path.dirname(dir);
    fs.renameSync(project, `${project}.moved`);
    return () => fs.renameSync(`${project}.moved`, project);
  }
}

test('6. a permanent clean that partly fails keeps the failed folder ticked', async () => {
  const stuck = rootPath('tools', 'target');
  const freed = rootPath('mobile', 'node_modules');
  const undo = makeUndeletable(stuck);
  try {
    await tick(stuck);
    await tick(freed);
    await click('#delete');
    await waitFor(() => shown('#confirm'), { what: 'the confirmation' });
    assert.ok(!(await shown('#confirm-warn')), 'no artifacts among these');
    await click('#confirm-permanent');
    await click('#confirm-ok');
    const [kind, message] = await waitToast(/失败/);
    assert.equal(kind, 'toast err');
    // Worded from the failure's kind, in the page's language.
    assert.match(message, /^释放 .+，成功 1 个，1 个失败（可能被占用）。首个原因：没有权限（.+）$/);

    assert.ok(!fs.existsSync(freed), 'the other folder is gone');
    const list = await readList();
    assert.ok(!list.some((r) => r.name === freed));
    assert.deepEqual(list.filter((r) => r.checked).map((r) => r.name), [stuck]);
    const { selected, cleanEnabled, count } = await summary();
    assert.deepEqual({ selected, cleanEnabled, count }, { selected: fmtSize(disk(byPath(stuck))), cleanEnabled: true, count: String(report.total_count - 4) });
    // Nothing of a permanent clean goes to the Trash.
    assert.equal(trashed(home.env.XDG_DATA_HOME).length, 3);
  } finally {
    undo();
  }
});

test('7. names that look like markup show as they are, and run nothing', async () => {
  await js('window.__alerts = 0; window.alert = () => { window.__alerts += 1; };');
  for (const view of ['project', 'type', 'all']) {
    await showView(view);
    const list = await readList();
    const names = view === 'all' ? list.map((r) => r.name) : list.flatMap((g) => [g.name, ...g.rows.map((r) => r.path)]);
    for (const name of [XSS, QUOTED]) {
      assert.ok(names.some((n) => n.includes(name)), `${view}: ${name} shown literally`);
    }
  }
  await showView('project');
  const groupNames = (await readList()).map((g) => g.name);
  assert.ok(groupNames.includes(XSS) && groupNames.includes(QUOTED));
  assert.equal(await js('return document.querySelectorAll("#list img").length'), 0);
  assert.equal(await js('return window.__alerts'), 0);
});
