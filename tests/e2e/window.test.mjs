// The window: compiled-in page, bridge, size limits, instances, closing,
// persistence and start-up failures, in the real app under Xvfb.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  App, alive, appEnv, binary, closeWindowLikeUser, privateHome, repoRoot, sleep, startDisplay,
  stopAll, tempDir, waitFor,
} from './harness.mjs';
import { cliInvoke, smallTree } from './trees.mjs';

let display;
before(async () => { ({ display } = await startDisplay()); });
after(stopAll);

async function withApp(fn, options = {}) {
  const app = await App.launch({ display, home: options.home ?? privateHome(), ...options });
  try {
    return await fn(app);
  } finally {
    await app.stop();
  }
}

test('the page comes from the compiled-in files, and stays there', () => withApp(async (app) => {
  const d = app.driver;
  assert.equal(await d.getCurrentUrl(), 'vornix://app/index.html');
  assert.equal(await d.getTitle(), 'Vornix');
  // Each file served as it is in src/, with its content type; every module is there.
  const modules = fs.readdirSync(path.join(repoRoot, 'src')).filter((n) => n.endsWith('.js'));
  for (const [name, type] of [['styles.css', 'text/css'], ...modules.map((n) => [n, 'text/javascript'])]) {
    await d.get(`vornix://app/${name}`);
    const [contentType, text] = await d.executeScript('return [document.contentType, document.body.innerText]');
    assert.equal(contentType, type, name);
    assert.equal(text.trim(), fs.readFileSync(path.join(repoRoot, 'src', name), 'utf8').trim(), name);
  }
  await d.get('vornix://app/index.html');
  await app.waitReady();
  const page = await d.executeScript(`return {
    type: document.contentType,
    background: getComputedStyle(document.body).backgroundColor,
    lang: document.documentElement.lang,
    scanLabel: document.getElementById('scan').textContent,
  }`);
  // The modules took effect: the page switched itself to the window's language.
  assert.deepEqual(page, { type: 'text/html', background: 'rgb(15, 17, 21)', lang: 'en', scanLabel: 'Scan' });
  await app.screenshot('window-start.png');

  // No way out of the app's own pages, and no second window.
  const escapes = await app.run(async () => {
    const opened = window.open('vornix://app/index.html');
    for (const url of ['https://example.com/', 'file:///etc/hostname', 'about:blank']) {
      location.href = url;
      await new Promise((r) => setTimeout(r, 300));
    }
    return { opened: opened === null, href: location.href };
  });
  assert.deepEqual(escapes, { opened: true, href: 'vornix://app/index.html' });
  assert.equal((await d.getAllWindowHandles()).length, 1);
}));

test('the bridge answers commands, errors and a scan with its events first', () => withApp(async (app) => {
  const targets = await app.invoke('default_targets', {});
  assert.equal(targets.length, 21);
  assert.deepEqual(targets, cliInvoke('default_targets', {}));
  assert.deepEqual(targets.slice(0, 3), ['node_modules', 'target', '__pycache__']);

  const root = tempDir();
  smallTree(root, { projects: 40, filler: 3 });
  const missing = path.join(root, 'no "such" dir');
  for (const [command, args, error] of [
    ['nope', {}, 'Command nope not found'],
    ['scan', { root }, 'invalid args `targets` for command `scan`: command scan missing required key targets'],
    ['delete_dirs', { paths: 'x', permanent: false }, null],
    ['scan', { root: missing, targets: [] }, `目录不存在: ${missing}`],
  ]) {
    const got = await app.invoke(command, args);
    assert.equal(typeof got.rejected, 'string', `${command} rejects with a plain string`);
    if (error) assert.equal(got.rejected, error);
    else assert.match(got.rejected, /^invalid args `paths` for command `delete_dirs`: /);
  }
  // An error text crosses whole, NUL and all.
  const nul = `${missing}\u0000x`;
  assert.deepEqual(await app.invoke('scan', { root: nul, targets: [] }), { rejected: `目录不存在: ${nul}` });

  // Messages that bridge.js never sends, posted raw: each is answered with an
  // error and the app stays up.
  const raw = await app.run(async (texts) => {
    const post = (m) => window.webkit.messageHandlers.vornix.postMessage(m)
      .then((answer) => JSON.parse(answer), (e) => ({ rejected: String(e && e.message || e) }));
    const answers = [];
    for (const text of texts) answers.push(await post(text));
    answers.push(await post({ op: 'invoke', command: 'default_targets' }));
    return answers;
  }, ['{"op":5}', '{"op":"invoke","command":5}', '{"op":"invoke","command":"scan","args":"x"}',
    '[]', '{"op":"dialog","options":{"directory":"yes"}}', '{', '{"op":"dialog"}\u0000{']);
  assert.deepEqual(raw.slice(0, -1).map((a) => a.error), [
    'malformed bridge message: `op` must be a string',
    'malformed bridge message: `command` must be a string',
    'malformed bridge message: `args` must be an object',
    'malformed bridge message: not a JSON object',
    'malformed bridge message: `options.directory` must be a boolean',
    'malformed bridge message: not JSON text',
    'malformed bridge message: not JSON text',
  ]);
  assert.deepEqual(raw.at(-1), { rejected: 'malformed bridge message: not a string' });
  // Still running and answering.
  assert.equal((await app.invoke('default_targets', {})).length, 21);

  const log = await app.run(async (r) => {
    const seen = [];
    // Key order is checked here: it does not survive the trip back to the test.
    const record = (ev) => seen.push({ ...ev, keys: Object.keys(ev.payload).join() });
    const unlisten = await window.vornix.event.listen('scan-progress', record);
    const stray = await window.vornix.event.listen('delete-progress', record);
    const report = await window.vornix.core.invoke('scan', { root: r, targets: [] });
    seen.push({ answer: report });
    unlisten();
    stray();
    // Unlistened: a second scan reaches nobody.
    await window.vornix.core.invoke('scan', { root: r, targets: [] });
    return seen;
  }, root);
  const answer = log.pop();
  assert.ok('answer' in answer, 'the answer comes after every event');
  assert.deepEqual(answer.answer, cliInvoke('scan', { root, targets: [] }));
  assert.equal(answer.answer.total_count, 40);
  for (const ev of log) {
    assert.equal(ev.event, 'scan-progress');
    assert.equal(ev.keys, 'phase,done,total,current,found,bytes_so_far,visited');
  }
  const discover = log.filter((ev) => ev.payload.phase === 'discover');
  const size = log.filter((ev) => ev.payload.phase === 'size');
  assert.ok(discover.length >= 3, 'discovery reports every 48 folders');
  assert.equal(discover.length + size.length, log.length);
  assert.ok(log.indexOf(size[0]) > log.indexOf(discover.at(-1)), 'discovery events come before sizing');
  // Discovery comes from one thread, so its events keep their order.
  assert.deepEqual(discover.map((e) => e.payload.visited), discover.map((_, i) => 48 * (i + 1)));
  assert.equal(size.length, 40);
  assert.deepEqual(new Set(size.map((e) => e.payload.current)), new Set(answer.answer.dirs.map((x) => x.path)));
}));

test('the folder picker opens as a titled dialog and a cancel answers null', () => withApp(async (app) => {
  const title = 'Pick a root folder to scan';
  await app.run((t) => {
    window.__picked = 'pending';
    window.vornix.dialog.open({ directory: true, multiple: false, title: t }).then((v) => { window.__picked = v; });
  }, title);
  // The page stays live while the dialog is up.
  assert.equal((await app.invoke('default_targets', {})).length, 21);
  await waitFor(() => {
    try {
      closeWindowLikeUser(display, app.pid, title);
      return true;
    } catch {
      return false;
    }
  }, { what: 'the picker window', interval: 200 });
  await waitFor(async () => (await app.driver.executeScript('return window.__picked')) !== 'pending', { what: 'the answer' });
  assert.equal(await app.driver.executeScript('return window.__picked'), null);
}));

test('the window opens at 1080x760, resizes, and stops at 820x560', () => withApp(async (app) => {
  const inner = () => app.driver.executeScript('return [window.innerWidth, window.innerHeight]');
  assert.deepEqual(await inner(), [1080, 760]);
  const win = app.driver.manage().window();
  for (const [asked, got] of [[[500, 300], [820, 560]], [[1000, 500], [1000, 560]], [[1200, 900], [1200, 900]]]) {
    await win.setRect({ width: asked[0], height: asked[1] });
    await waitFor(async () => JSON.stringify(await inner()) === JSON.stringify(got), { timeout: 5000, what: `${got}` });
  }
}));

test('two instances run side by side; closing one mid-scan ends it at once and keeps the language', async () => {
  const home = privateHome();
  const first = await App.launch({ display, home });
  // A home of its own: two web views on one home each keep their own copy of
  // local storage and write it back when they close, the last one winning.
  const second = await App.launch({ display, home: privateHome() });
  try {
    assert.notEqual(first.pid, second.pid);
    for (const app of [first, second]) assert.equal((await app.invoke('default_targets', {})).length, 21);

    // The user picks 中 in the first window, starts a long scan and closes the window.
    await first.driver.findElement({ css: '.lang[data-lang="zh"]' }).click();
    await first.run(() => {
      window.__events = 0;
      window.vornix.event.listen('scan-progress', () => { window.__events += 1; });
      window.vornix.core.invoke('scan', { root: '/', targets: [] });
    });
    await waitFor(() => first.driver.executeScript('return window.__events > 0'), { what: 'scan events' });
    const pid = first.pid;
    closeWindowLikeUser(display, pid);
    await waitFor(() => !alive(pid), { timeout: 5000, what: 'the first app to exit' });

    // The other window does not mind.
    assert.equal((await second.invoke('default_targets', {})).length, 21);
  } finally {
    await first.stop();
    await second.stop();
  }
  await withApp(async (app) => {
    const lang = await app.driver.executeScript('return [localStorage.getItem("vornix-lang"), document.documentElement.lang]');
    assert.deepEqual(lang, ['zh', 'zh-CN']);
  }, { home });
  // Nothing of it went to the real home.
  assert.ok(fs.existsSync(path.join(home.env.XDG_DATA_HOME, 'vornix')));
});

// Runs the binary directly (no driver) and collects how it ends.
function runDirect(args, env) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
}

test('start-up failures are reported and end the process', async () => {
  const home = privateHome();
  const noDisplay = { PATH: process.env.PATH, ...home.env };
  for (const [args, env, message] of [
    [[], noDisplay, /^could not run the application: cannot open the display/],
    [['--verbose'], appEnv(display, home), /^could not run the application: unknown argument --verbose/],
  ]) {
    const { code, stderr } = await runDirect(args, env);
    assert.notEqual(code, 0);
    assert.match(stderr, message);
  }

});

// WebKit's helper executables hidden by an empty folder mounted over theirs,
// in a mount namespace of this test's own.
const webkitDir = `${execFileSync('pkg-config', ['--variable=libdir', 'webkit2gtk-4.1'], { encoding: 'utf8' }).trim()}/webkit2gtk-4.1`;
function canHideRuntime() {
  try {
    execFileSync('unshare', ['-rm', 'true'], { stdio: 'ignore' });
    return fs.existsSync(webkitDir);
  } catch {
    return false;
  }
}

test('a missing web runtime is reported in a message, then the app stops', { skip: !canHideRuntime() && 'no mount namespaces here' }, async () => {
  const home = privateHome();
  const empty = tempDir('no-runtime-');
  const env = appEnv(display, home);
  let asked = false;
  const ended = await new Promise((resolve) => {
    const child = spawn('unshare', ['-rm', 'sh', '-c', 'mount --bind "$0" "$1" && exec "$2"', empty, webkitDir, binary], {
      env, stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => {
      stderr += d;
      if (asked || !/web runtime could not be found/.test(stderr)) return;
      asked = true;
      // The message is up; close it as the user would. It is the only window.
      waitFor(() => {
        try {
          closeWindowLikeUser(display, child.pid);
          return true;
        } catch {
          return false;
        }
      }, { timeout: 10000, what: 'the message window' }).catch(() => child.kill('SIGKILL'));
    });
    const timer = setTimeout(() => child.kill('SIGKILL'), 30000);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
  assert.ok(asked, `no runtime message: ${ended.stderr}`);
  assert.equal(ended.signal, null, 'ended by itself once the message was closed');
  assert.equal(ended.code, 1);
});

test('cmake --install puts the app, its desktop entry and icons in place', async () => {
  const prefix = tempDir('vornix-prefix-');
  execFileSync('cmake', ['--install', path.join(repoRoot, 'build'), '--prefix', prefix], { stdio: 'ignore' });
  const entry = fs.readFileSync(path.join(prefix, 'share/applications/dev.vornix.vornix.desktop'), 'utf8');
  for (const line of ['Type=Application', 'Name=Vornix', 'Exec=vornix', 'Icon=dev.vornix.vornix', 'X-Vornix-Version=1.0.0']) {
    assert.ok(entry.split('\n').includes(line), line);
  }
  for (const size of [16, 24, 32, 48, 64, 256]) {
    const png = fs.readFileSync(path.join(prefix, `share/icons/hicolor/${size}x${size}/apps/dev.vornix.vornix.png`));
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [size, size], `${size}px icon`);
  }
  assert.ok(fs.existsSync(path.join(prefix, 'share/icons/hicolor/scalable/apps/dev.vornix.vornix.svg')));
  // The installed program carries its page with it.
  await withApp(async (app) => {
    assert.equal(await app.driver.executeScript('return document.getElementById("scan").textContent'), 'Scan');
  }, { program: path.join(prefix, 'bin/vornix') });
});

test('without --automation the window cannot be driven', async () => {
  await assert.rejects(App.launch({ display, home: privateHome(), args: [] }));
  await sleep(100);
});
