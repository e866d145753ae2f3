// End-to-end harness: the real window (build/vornix --automation) on a private
// Xvfb display, driven by WebKitWebDriver through selenium-webdriver, with
// private XDG directories. Everything started here is stopped by stopAll(),
// also when a test fails.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
// VORNIX_BIN: another build of the window (a benchmark comparing builds).
export const binary = process.env.VORNIX_BIN || path.join(repoRoot, 'build', 'vornix');
export const outDir = path.join(repoRoot, 'tests', 'out');

const started = [];  // child processes to kill at the end, newest last
const tempDirs = [];

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeout = 20000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

export function tempDir(prefix = 'vornix-e2e-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

// A private home: XDG data/config/cache/state/runtime dirs and HOME under one temp dir.
export function privateHome() {
  const root = tempDir('vornix-home-');
  const env = {
    HOME: path.join(root, 'home'),
    XDG_DATA_HOME: path.join(root, 'data'),
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_CACHE_HOME: path.join(root, 'cache'),
    XDG_STATE_HOME: path.join(root, 'state'),
    XDG_RUNTIME_DIR: path.join(root, 'runtime'),
  };
  for (const dir of Object.values(env)) fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  return { root, env };
}

function track(child) {
  started.push(child);
  child.on('exit', () => {
    const i = started.indexOf(child);
    if (i >= 0) started.splice(i, 1);
  });
  return child;
}

// An Xvfb on a display number it picks itself.
export async function startDisplay() {
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  }));
  let err = '';
  xvfb.stderr.on('data', (d) => { err += d; });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb exited (${code}): ${err}`)));
  });
  return { display, stop: () => kill(xvfb) };
}

// A program the tests need running (a stand-in service, say), stopped by stopAll().
export function startProcess(program, args, options = {}) {
  return track(spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options }));
}

// A session bus of its own, where no service can be started: answers its address.
export async function startSessionBus() {
  const dir = tempDir('vornix-bus-');
  fs.writeFileSync(path.join(dir, 'session.conf'), `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const bus = startProcess('dbus-daemon', [`--config-file=${path.join(dir, 'session.conf')}`, '--nofork', '--print-address']);
  return new Promise((resolve, reject) => {
    let out = '';
    bus.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    bus.on('exit', (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.on('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

// The environment the app and its driver run in: only what they need.
export function appEnv(display, home, extra = {}) {
  return {
    PATH: process.env.PATH,
    DISPLAY: display,
    LANG: 'en_US.UTF-8',
    NO_AT_BRIDGE: '1',
    ...home.env,
    ...extra,
  };
}

function childrenOf(pid) {
  const kids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) kids.push(Number(entry));
    } catch { /* gone */ }
  }
  return kids;
}

export function descendantsOf(pid) {
  const all = [];
  const queue = [pid];
  while (queue.length) {
    for (const kid of childrenOf(queue.shift())) {
      all.push(kid);
      queue.push(kid);
    }
  }
  return all;
}

export function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

function kill(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const pids = [...descendantsOf(child.pid), child.pid];
  return new Promise((resolve) => {
    child.once('exit', resolve);
    for (const pid of pids) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
  });
}

// One running app, driven by its own WebKitWebDriver.
export class App {
  static async launch({ display, home, env = {}, args = ['--automation'], program = binary }) {
    const port = await freePort();
    const driverEnv = appEnv(display, home, env);
    const driverProc = track(spawn('WebKitWebDriver', [`--port=${port}`], {
      env: driverEnv, stdio: ['ignore', 'ignore', 'pipe'],
    }));
    let driverErr = '';
    driverProc.stderr.on('data', (d) => {
      driverErr += d;
      // VORNIX_E2E_VERBOSE=1 shows what the driver and the app write.
      if (process.env.VORNIX_E2E_VERBOSE) process.stderr.write(d);
    });
    const url = `http://127.0.0.1:${port}`;
    await waitFor(async () => {
      try {
        return (await fetch(`${url}/status`)).ok;
      } catch {
        return false;
      }
    }, { timeout: 10000, what: 'WebKitWebDriver' });
    const app = new App(driverProc, home, display);
    app.spawnedAt = Date.now();
    try {
      app.driver = await new Builder().usingServer(url).withCapabilities({
        browserName: 'Vornix',
        'webkitgtk:browserOptions': { binary: program, args },
      }).build();
    } catch (e) {
      await app.stop();
      throw new Error(`cannot start the app: ${e.message}\n${driverErr}`);
    }
    app.pid = childrenOf(driverProc.pid).find((pid) => {
      try { return fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'vornix'; } catch { return false; }
    });
    await app.driver.manage().setTimeouts({ script: 60000, pageLoad: 20000 });
    await app.waitReady();
    return app;
  }

  constructor(driverProc, home, display) {
    this.driverProc = driverProc;
    this.home = home;
    this.display = display;
  }

  async waitReady() {
    await waitFor(() => this.driver.executeScript(
      'return document.readyState === "complete" && !!window.vornix'), { what: 'the page' });
  }

  // Runs `body` (a function source taking `args` and returning a value or a
  // promise) in the page; a rejection comes back as {rejected}.
  async run(body, ...args) {
    const [ok, value] = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       Promise.resolve().then(() => (${body})(...arguments[0]))
         .then((v) => done([true, v]), (e) => done([false, typeof e === 'string' ? e : String(e && e.message || e)]));`,
      args);
    return ok ? value : { rejected: value };
  }

  invoke(command, args) {
    return this.run((c, a) => window.vornix.core.invoke(c, a), command, args);
  }

  // The window as the display shows it (WebDriver's snapshot needs GPU
  // compositing, which the app leaves off without a GPU), after the page's
  // next two frames.
  async screenshot(name) {
    fs.mkdirSync(outDir, { recursive: true });
    const file = path.join(outDir, name);
    await this.run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    execFileSync('python3', [path.join(here, 'screenshot.py'), String(this.pid), file], {
      env: { ...process.env, DISPLAY: this.display }, stdio: ['ignore', 'pipe', 'pipe'],
    });
    return file;
  }

  // Ends the session (the window closes) and everything the driver started.
  async stop() {
    // The app's web and network processes outlive it briefly when it goes
    // first; they are waited for, then killed.
    const family = this.pid ? [this.pid, ...descendantsOf(this.pid)] : [];
    if (this.driver) {
      const quit = this.driver.quit().catch(() => {});
      await Promise.race([quit, sleep(5000)]);
      this.driver = null;
    }
    await kill(this.driverProc);
    await waitFor(() => family.every((pid) => !alive(pid)), { timeout: 3000, what: 'the app' }).catch(() => {});
    for (const pid of family) {
      if (alive(pid)) {
        try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
      }
    }
  }
}

// Sends WM_DELETE_WINDOW to the app's window, as a window manager does when
// the user clicks the close button.
// With `title`, only the window of that title.
export function closeWindowLikeUser(display, pid, title) {
  const args = [path.join(here, 'close_window.py'), String(pid), ...(title === undefined ? [] : [title])];
  execFileSync('python3', args, {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'pipe'],
  });
}

// Script, frame and click helpers for the app `current()` returns (a test's app
// may be replaced by a restart). Freshly drawn list boxes (content-visibility:
// auto) take hits only after the next rendering update; a user's pointer movement
// brings one, WebDriver's instant click does not, so each click waits two frames
// first. The page draws what a click changed on the next frame, so the click
// waits for that too.
export function pageHelpers(current) {
  const js = (body, ...args) => current().driver.executeScript(body, ...args);
  const frames = () => current().run(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const click = async (css) => {
    await frames();
    await (await current().driver.findElement({ css })).click();
    await frames();
  };
  // Opens every group drawn: only an open group's rows are drawn.
  const openAll = async () => {
    await frames();
    while (await js(`const n = document.querySelector('#list > .group:not(.open) > .group-head .chevron');
      if (n) n.closest('.group-head').querySelector('.group-name').click();
      return n !== null;`)) await frames();
  };
  // Types `root` into the root field and scans it, as the user does.
  const scanRoot = async (root) => {
    const input = await current().driver.findElement({ css: '#root' });
    await input.clear();
    await input.sendKeys(root);
    await click('#scan');
    await waitFor(() => js('return !document.getElementById("scan").disabled && !document.getElementById("summary").classList.contains("hidden")'),
      { what: 'the scan to end' });
  };
  // The toast's class and text (without its button's), once its text matches `match`.
  const waitToast = (match) => waitFor(async () => {
    const t = await js(`const t = document.getElementById("toast");
      return t.classList.contains("hidden") ? null : [t.className, document.getElementById("toast-text").textContent]`);
    return t && match.test(t[1]) ? t : null;
  }, { what: `a toast matching ${match}` });
  return { js, frames, click, openAll, scanRoot, waitToast };
}

export async function stopAll() {
  for (const child of [...started].reverse()) await kill(child);
  for (const dir of tempDirs.splice(0)) {
    // Trees made unwritable by a test must still go.
    try { execFileSync('chmod', ['-R', 'u+rwx', dir], { stdio: 'ignore' }); } catch { /* ignore */ }
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
  }
}

process.on('exit', () => {
  for (const child of started) {
    for (const pid of [...descendantsOf(child.pid), child.pid]) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
  }
});
