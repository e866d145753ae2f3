// "Show in file manager" in the real window: the folder's menu and its small
// button reach a stand-in file manager on a private session bus with the
// folder's address; a folder gone from the disk is refused and said.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  App, pageHelpers, privateHome, repoRoot, startDisplay, startProcess, startSessionBus, stopAll, tempDir, waitFor,
} from './harness.mjs';
import { writeFile } from './trees.mjs';

const fakeFileManager = path.join(repoRoot, 'build', 'backend', 'tests', 'fake_file_manager');

let display;
let app;
let root;
let log;

before(async () => {
  ({ display } = await startDisplay());
  root = tempDir('vornix-reveal-');
  writeFile(path.join(root, 'web', 'package.json'), 10);
  writeFile(path.join(root, 'web', 'node_modules', 'dep', 'index.js'), 3000);
  writeFile(path.join(root, 'odd name é#%', 'package.json'), 10);
  writeFile(path.join(root, 'odd name é#%', 'node_modules', 'x.js'), 1000);
  const address = await startSessionBus();
  const work = tempDir('vornix-fm-');
  log = path.join(work, 'calls');
  const ready = path.join(work, 'ready');
  startProcess(fakeFileManager, [log, ready], { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
  await waitFor(() => fs.existsSync(ready), { what: 'the stand-in file manager' });
  app = await App.launch({ display, home: privateHome(), env: { DBUS_SESSION_BUS_ADDRESS: address } });
});
after(async () => {
  if (app) await app.stop();
  await stopAll();
});

const { js, frames } = pageHelpers(() => app);
const calls = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
const toast = () => js(`const e = document.getElementById('toast');
  return e.classList.contains('hidden') ? null : { text: document.getElementById('toast-text').textContent, cls: e.className };`);
// The flat view's line of a folder, by its path.
const lineOf = (folder) => app.driver.findElement({ xpath: `//div[@id='list']//div[contains(@class,'group-head')][.//span[contains(@class,'path') and @title=${JSON.stringify(folder)}]]` });
const uri = (folder) => pathToFileURL(folder).href;

test('the menu and the button show the folder in the file manager; a folder gone is refused', async () => {
  await js(`document.getElementById('root').value = arguments[0];`, root);
  await (await app.driver.findElement({ css: '#scan' })).click();
  await waitFor(() => js(`return document.querySelectorAll('#list .group-head').length === 2 && !document.getElementById('scan').disabled`),
    { timeout: 20000, what: 'the scan' });
  await (await app.driver.findElement({ css: '.tab[data-view="all"]' })).click();
  await frames();

  const web = path.join(root, 'web', 'node_modules');
  const odd = path.join(root, 'odd name é#%', 'node_modules');
  // The right button opens the folder's menu; its first choice shows the folder.
  await app.driver.actions().contextClick(await lineOf(odd)).perform();
  await frames();
  assert.deepEqual(await js(`return [...document.querySelectorAll('#row-menu button')].map((b) => b.textContent)`),
    ['Show in file manager', 'Copy path']);
  await (await app.driver.findElement({ css: '#row-menu [data-action="reveal"]' })).click();
  await waitFor(() => calls().length === 1, { what: 'the file manager to be asked' });
  assert.deepEqual(calls(), [`ShowItems ${uri(odd)}`]);

  // The small button of another line, once the pointer is over it.
  const line = await lineOf(web);
  await app.driver.actions().move({ origin: line }).perform();
  await (await line.findElement({ css: '.reveal-btn' })).click();
  await waitFor(() => calls().length === 2, { what: 'the second call' });
  assert.equal(calls()[1], `ShowItems ${uri(web)}`);
  assert.equal(await js(`return document.querySelectorAll('#list input:checked').length`), 0, 'nothing was ticked');

  // Gone from the disk since the scan: the backend refuses it and the window says why.
  fs.rmSync(web, { recursive: true });
  await (await line.findElement({ css: '.reveal-btn' })).click();
  const said = await waitFor(async () => {
    const t = await toast();
    return t && t.text.startsWith('Could not') ? t : null;
  }, { what: 'the refusal' });
  assert.deepEqual(said, { text: 'Could not open the file manager: No such file or directory (os error 2)', cls: 'toast err' });
  assert.equal(calls().length, 2);
  await app.screenshot('window-reveal.png');
});
