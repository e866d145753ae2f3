// Shared test harness: serves src/ as it is, drives Debian's Chromium headless and
// injects a scripted fake of the window's bridge (window.vornix) into every page.
import http from 'node:http';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { before, after } from 'node:test';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
const srcDir = path.join(repoRoot, 'src');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
};

export async function startServer() {
  const server = http.createServer(async (req, res) => {
    const name = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
    const file = path.join(srcDir, path.basename(name));
    try {
      const body = await fs.readFile(file);
      res.writeHead(200, { 'content-type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export function launch() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-quic'],
  });
}

// Runs in the page before any page script. `opts`:
//   auto: { command: {result} | {error} } answered at once; other calls wait for settle().
//   dialog: what the folder picker yields; dialogError: make it reject.
//   cancel: { stops: false } leaves running jobs alone; otherwise `cancel` answers null and
//     then, as the backend would, fails every scan waiting with 已取消 and answers every clean
//     waiting with `cleanReport` (default: the first path done, nothing freed).
//   navLang: override navigator.language (null = none reported).
//   stored: value put under "vornix-lang" on the page's first load (storage starts empty).
//   storage: more keys and values put into local storage on that load.
function fakeBridge(opts) {
  const fake = {
    calls: [], pending: [], listeners: {}, dialogCalls: [], csp: [], alerts: 0,
    auto: opts.auto || {},
  };
  window.__fake = fake;
  document.addEventListener('securitypolicyviolation', (e) => fake.csp.push(`${e.violatedDirective} ${e.blockedURI}`));
  window.alert = () => { fake.alerts += 1; };
  if ('navLang' in opts) {
    Object.defineProperty(Navigator.prototype, 'language', { configurable: true, get: () => opts.navLang });
  }
  // Pages of one test file share a context; each page starts from empty storage
  // (session storage is per page and survives reloads, local storage is shared).
  if (!sessionStorage.getItem('seeded')) {
    sessionStorage.setItem('seeded', '1');
    localStorage.clear();
    if ('stored' in opts) localStorage.setItem('vornix-lang', opts.stored);
    for (const [k, v] of Object.entries(opts.storage || {})) localStorage.setItem(k, v);
  }
  const copy = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
  window.vornix = {
    core: {
      invoke(command, args) {
        fake.calls.push({ command, args: copy(args) });
        const a = fake.auto[command];
        if (a) return 'error' in a ? Promise.reject(a.error) : Promise.resolve(copy(a.result));
        if (command === 'cancel') {
          // Jobs asked for before the cancel end on a later task, through their own answers.
          const stopped = opts.cancel?.stops === false ? [] : fake.pending.splice(0);
          setTimeout(() => {
            for (const p of stopped) {
              if (p.command === 'scan') p.reject('已取消');
              else if (p.command === 'delete_dirs') p.resolve(copy(opts.cancel?.cleanReport ?? { freed_bytes: 0, ok: 1, failed: [] }));
              else fake.pending.push(p);
            }
          }, 0);
          return Promise.resolve(null);
        }
        return new Promise((resolve, reject) => fake.pending.push({ command, resolve, reject }));
      },
    },
    event: {
      listen(name, handler) {
        (fake.listeners[name] ||= []).push(handler);
        return Promise.resolve(() => {});
      },
    },
    dialog: {
      open(o) {
        fake.dialogCalls.push(copy(o));
        return opts.dialogError ? Promise.reject(opts.dialogError) : Promise.resolve(opts.dialog ?? null);
      },
    },
  };
  fake.emit = (name, payload) => (fake.listeners[name] || []).forEach((h) => h({ event: name, payload }));
  fake.settle = (command, ok, value) => {
    const i = fake.pending.findIndex((p) => p.command === command);
    const [p] = fake.pending.splice(i, 1);
    if (ok) p.resolve(value);
    else p.reject(value);
  };
}

// A fresh page in `context`; `opts.locale` (the web view's locale), `opts.timezoneId` and
// `opts.now` (a fixed clock: Date.now() answers it, timers still run) need a context of their own.
export async function openPage(context, server, opts = {}) {
  const page = await context.newPage();
  const { viewport, locale, timezoneId, now, ...bridgeOpts } = opts;
  if (now !== undefined) await page.clock.setFixedTime(now);
  if (viewport) await page.setViewportSize(viewport);
  await page.addInitScript(fakeBridge, bridgeOpts);
  page.errors = [];
  page.warnings = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('console', async (msg) => {
    if (msg.type() === 'warning') page.warnings.push(await Promise.all(msg.args().map((a) => a.jsonValue())));
  });
  await page.goto(server.url);
  return page;
}

// One browser, one server and one shared context per test file; a fresh page per test.
// Returns withPage(opts, fn), which runs fn(page) and closes the page afterwards.
export function suite() {
  let server;
  let browser;
  let context;
  const newContext = (locale, timezoneId) => browser.newContext({ viewport: { width: 1080, height: 760 }, locale, timezoneId });
  before(async () => {
    server = await startServer();
    browser = await launch();
    context = await newContext('zh-CN');
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  const withPage = async (opts, fn) => {
    const own = opts.locale || opts.timezoneId || opts.now !== undefined ? await newContext(opts.locale, opts.timezoneId) : null;
    const page = await openPage(own || context, server, opts);
    try {
      await fn(page);
    } finally {
      await (own ? own.close() : page.close());
    }
  };
  withPage.server = () => server;
  withPage.browser = () => browser;
  return withPage;
}

// The page draws on the next animation frame after a change; a callback queued now
// runs after that drawing, in the same frame.
export const drawn = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));

// Lets pending promise callbacks of the page run, and the page draw what they changed.
export const tick = async (page) => {
  await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  await drawn(page);
};

export async function settle(page, command, value, ok = true) {
  await page.waitForFunction((c) => window.__fake.pending.some((p) => p.command === c), command);
  await page.evaluate(([c, o, v]) => window.__fake.settle(c, o, v), [command, ok, value]);
  await tick(page);
}
export const reject = (page, command, error) => settle(page, command, error, false);

export async function emit(page, event, payload) {
  await page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
}

export const calls = (page, command) =>
  page.evaluate((c) => window.__fake.calls.filter((x) => x.command === c).map((x) => x.args), command);

export function progress(phase, fields = {}) {
  return { phase, done: 0, total: 0, current: '', found: 0, bytes_so_far: 0, visited: 0, ...fields };
}

export function fd(path, kind, project, bytes, artifacts = []) {
  return { path, kind, project, bytes, artifacts };
}

// A found folder as a newer backend reports it: its verdict, and when the folder and
// its project last changed (whole seconds since 1970; 0 is unknown).
export function judged(d, verdict, projectModified = 0, modified = projectModified) {
  return { ...d, verdict, modified, project_modified: projectModified };
}

// A found folder as a backend that measures space reports it: beside its apparent
// `bytes`, the space it takes on disk and what removing it gives back.
export function spaced(d, diskBytes, freeableBytes) {
  return { ...d, disk_bytes: diskBytes, freeable_bytes: freeableBytes };
}

export function report(dirs) {
  return { dirs, total_bytes: dirs.reduce((s, d) => s + d.bytes, 0), total_count: dirs.length };
}

// Starts a scan from the root field and answers it with `rep`.
export async function scanWith(page, rep, root = '/code') {
  await page.fill('#root', root);
  await page.click('#scan');
  await settle(page, 'scan', rep);
}

// Opens every group drawn, by a click on its name: only an open group's rows are drawn.
export async function openAll(page) {
  await drawn(page); // a click just before may not be drawn yet
  for (;;) {
    const closed = page.locator('#list > .group:not(.open) .group-head:has(.chevron) .group-name').first();
    if (await closed.count() === 0) break;
    await closed.click();
    await drawn(page);
  }
}

// What the user can see: regions, texts and the list, read from the live DOM once drawn.
export async function snapshot(page) {
  await drawn(page);
  return page.evaluate(() => {
    const q = (s) => document.querySelector(s);
    const shown = (e) => !e.classList.contains('hidden') && getComputedStyle(e).display !== 'none';
    const rowOf = (r) => ({
      checked: r.querySelector('input').checked,
      tags: [...r.querySelectorAll('.kind-tag')].map((x) => x.textContent),
      name: (r.querySelector('.group-name, .child-path') || {}).textContent,
      size: (r.querySelector('.group-size, .child-size') || {}).textContent,
    });
    return {
      progress: shown(q('#progress')),
      summary: shown(q('#summary')),
      list: shown(q('#list-scroll')),
      listNodes: q('#list').childNodes.length,
      empty: shown(q('#empty')),
      emptyFirst: q('#empty p').innerHTML,
      dialog: shown(q('#confirm')),
      toast: shown(q('#toast')) ? { text: q('#toast-text').textContent, cls: q('#toast').className } : null,
      // The toast's button, when it shows one: its text and whether it can be pressed.
      toastAction: shown(q('#toast-action')) ? { text: q('#toast-action').textContent, disabled: q('#toast-action').disabled } : null,
      scanBtn: { disabled: q('#scan').disabled, text: q('#scan').textContent },
      // The Stop buttons that show, with their state.
      stops: ['#stop-scan', '#stop-clean'].filter((id) => shown(q(id)))
        .map((id) => ({ id: id.slice(1), disabled: q(id).disabled, text: q(id).textContent })),
      deleteDisabled: q('#delete').disabled,
      stats: ['#stat-total', '#stat-count', '#stat-selected'].map((s) => q(s).textContent),
      line: q('#progress-text').textContent,
      fill: { width: q('#bar-fill').style.width, pulse: q('#bar-fill').classList.contains('pulse') },
      groups: [...document.querySelectorAll('#list > .group')].map((g) => {
        const box = g.querySelector('.group-head input');
        return {
          name: g.querySelector('.group-name').textContent,
          meta: (g.querySelector('.group-meta') || {}).textContent,
          size: g.querySelector('.group-size').textContent,
          bar: g.querySelector('.sizebar > div').style.width,
          open: g.classList.contains('open'),
          box: box.indeterminate ? 'mixed' : box.checked ? 'on' : 'off',
          head: rowOf(g.querySelector('.group-head')),
          rows: [...g.querySelectorAll('.child')].map(rowOf),
        };
      }),
    };
  });
}
