// Scan flow, result views with selection, clean flow.
// Everything from the backend or the disk goes in as textContent / title, never as markup.
'use strict';

const bridge = window.vornix;

const $ = (id) => document.getElementById(id);
const rootInput = $('root');
const browseBtn = $('browse');
const scanBtn = $('scan');
const progressEl = $('progress');
const barFill = $('bar-fill');
const progressText = $('progress-text');
const summaryEl = $('summary');
const statTotal = $('stat-total');
const statCount = $('stat-count');
const statSelected = $('stat-selected');
const deleteBtn = $('delete');
const listEl = $('list');
const emptyEl = $('empty');
const emptyFirst = emptyEl.querySelector('p');
const confirmEl = $('confirm');
const confirmText = $('confirm-text');
const confirmWarn = $('confirm-warn');
const confirmPermanent = $('confirm-permanent');
const confirmCancel = $('confirm-cancel');
const confirmOk = $('confirm-ok');
const toastEl = $('toast');

// Page state. `selected` is a Set because it keeps insertion order: the clean
// sends paths in the order they were ticked.
let dirs = [];
let selected = new Set();
let view = 'project';
let emptyNone = false;
const openGroups = new Set();
let scanning = false;
let cleaning = false;

const show = (el) => el.classList.remove('hidden');
const hide = (el) => el.classList.add('hidden');

function errText(e) {
  if (typeof e === 'string') return e;
  if (e && typeof e.message === 'string') return e.message;
  return String(e);
}

// ---- toast ----

let toastTimer = 0;
function toast(message, kind) {
  toastEl.textContent = message;
  toastEl.className = kind ? `toast ${kind}` : 'toast';
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => toastEl.classList.add('hidden'), 4000);
}

// ---- sizes and figures ----

// Quotients by powers of 1024 are exact, and toFixed rounds exact halves up: 1.125 GB -> "1.13".
// The unit is picked before rounding: 1,048,575 B reads "1024 KB".
function fmtSize(b) {
  const n = Number(b) || 0;
  if (n >= 1073741824) return `${(n / 1073741824).toFixed(2)} GB`;
  if (n >= 1048576) return `${(n / 1048576).toFixed(1)} MB`;
  if (n >= 1024) return `${(n / 1024).toFixed(0)} KB`;
  return `${n} B`;
}

function percent(done, total) {
  const d = Number(done) || 0;
  const tot = Number(total) || 0;
  return tot ? Math.round((d / tot) * 100) : 0;
}

// Grouping follows the web view's locale, not the page language.
const visitedFormat = new Intl.NumberFormat();

function selectedBytes() {
  let sum = 0;
  for (const d of dirs) if (selected.has(d.path)) sum += bytesOf(d);
  return sum;
}

function renderSummary() {
  let total = 0;
  for (const d of dirs) total += bytesOf(d);
  statTotal.textContent = fmtSize(total);
  statCount.textContent = String(dirs.length);
  statSelected.textContent = fmtSize(selectedBytes());
  deleteBtn.disabled = cleaning || selected.size === 0;
}

// ---- result list ----

const artifactsOf = (d) => (Array.isArray(d.artifacts) ? d.artifacts : []);
const bytesOf = (d) => Number(d.bytes) || 0;
const byBytesDesc = (a, b) => bytesOf(b) - bytesOf(a);

// Stable sorts throughout: equal sizes keep the report's order.
function groupBy(field) {
  const groups = new Map();
  for (const d of dirs) {
    const name = String(d[field] ?? '');
    let g = groups.get(name);
    if (!g) {
      g = { name, dirs: [], size: 0 };
      groups.set(name, g);
    }
    g.dirs.push(d);
    g.size += bytesOf(d);
  }
  return [...groups.values()].sort((a, b) => b.size - a.size);
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function checkboxEl() {
  const box = document.createElement('input');
  box.type = 'checkbox';
  return box;
}

function sizebarEl() {
  const track = el('div', 'sizebar');
  track.appendChild(document.createElement('div'));
  return track;
}

// Every redraw rebuilds every box; cloning these prototypes is much cheaper than
// assembling thousands of rows element by element.
const proto = {
  head: (() => {
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'chevron', '▶'), el('span', 'group-name'),
      el('span', 'group-meta'), sizebarEl(), el('span', 'group-size'));
    return head;
  })(),
  child: (() => {
    const row = el('div', 'child');
    row.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'child-path'), el('span', 'child-size'));
    return row;
  })(),
  flat: (() => {
    const box = el('div', 'group');
    const head = el('div', 'group-head');
    head.append(checkboxEl(), el('span', 'kind-tag'), el('span', 'group-name'), sizebarEl(), el('span', 'group-size'));
    box.appendChild(head);
    return box;
  })(),
};

const barWidth = (bytes, ref) => `${(bytes / ref) * 100}%`;

function artifactTag(d) {
  const names = artifactsOf(d);
  if (names.length === 0) return null;
  const tag = el('span', 'kind-tag warn', `⚠ ${t('hasArtifacts')}`);
  tag.title = names.join(', ');
  return tag;
}

function toggleOne(path, on) {
  if (on) selected.add(path);
  else selected.delete(path);
}

// Clicks in the list are handled here, for whatever boxes the last redraw built:
// a checkbox carries its selection change (applyTick), a grouped head its key (groupKey).
function onListClick(ev) {
  const target = ev.target;
  if (target instanceof HTMLInputElement && target.applyTick) {
    target.applyTick(target.checked);
    renderSummary();
    renderList();
    return;
  }
  const head = target instanceof Element ? target.closest('.group-head') : null;
  if (!head || !head.groupKey) return;
  const open = head.parentNode.classList.toggle('open');
  if (open) openGroups.add(head.groupKey);
  else openGroups.delete(head.groupKey);
}

function renderList() {
  const frag = document.createDocumentFragment();
  if (view === 'all') renderFlat(frag);
  else renderGroups(frag, view === 'project' ? 'project' : 'kind');
  listEl.replaceChildren(frag);
}

function renderGroups(frag, field) {
  const groups = groupBy(field);
  const ref = groups.length && groups[0].size > 0 ? groups[0].size : 1;
  for (const g of groups) {
    const key = `${view}:${g.name}`;
    const rows = g.dirs.slice().sort(byBytesDesc);
    const box = el('div', openGroups.has(key) ? 'group open' : 'group');
    const head = proto.head.cloneNode(true);
    head.groupKey = key;
    const [groupBox, , name, meta, bar, size] = head.children;
    const ticked = rows.reduce((n, d) => n + (selected.has(d.path) ? 1 : 0), 0);
    groupBox.checked = ticked === rows.length;
    groupBox.indeterminate = ticked > 0 && ticked < rows.length;
    groupBox.applyTick = (on) => {
      for (const d of rows) toggleOne(d.path, on);
    };
    name.textContent = g.name;
    name.title = g.name;
    meta.textContent = t('items', { n: rows.length });
    bar.firstChild.style.width = barWidth(g.size, ref);
    size.textContent = fmtSize(g.size);
    box.appendChild(head);

    const children = el('div', 'children');
    for (const d of rows) {
      const row = proto.child.cloneNode(true);
      const [tick, tag, path, rowSize] = row.children;
      tick.checked = selected.has(d.path);
      tick.applyTick = (on) => toggleOne(d.path, on);
      tag.textContent = String((field === 'project' ? d.kind : d.project) ?? '');
      const warn = artifactTag(d);
      if (warn) row.insertBefore(warn, path);
      path.textContent = d.path;
      path.title = d.path;
      rowSize.textContent = fmtSize(d.bytes);
      children.appendChild(row);
    }
    box.appendChild(children);
    frag.appendChild(box);
  }
}

function renderFlat(frag) {
  const first = dirs.length ? bytesOf(dirs[0]) : 0;
  const ref = first > 0 ? first : 1;
  for (const d of dirs) {
    const box = proto.flat.cloneNode(true);
    const head = box.firstChild;
    const [tick, tag, name, bar, size] = head.children;
    tick.checked = selected.has(d.path);
    tick.applyTick = (on) => toggleOne(d.path, on);
    tag.textContent = String(d.kind ?? '');
    const warn = artifactTag(d);
    if (warn) head.insertBefore(warn, name);
    name.textContent = d.path;
    name.title = d.path;
    bar.firstChild.style.width = barWidth(bytesOf(d), ref);
    size.textContent = fmtSize(d.bytes);
    frag.appendChild(box);
  }
}

// ---- scan flow ----

async function pickFolder() {
  let chosen = null;
  try {
    chosen = await bridge.dialog.open({ directory: true, multiple: false, title: t('dialogTitle') });
  } catch (_) {
    return;
  }
  if (typeof chosen === 'string' && chosen !== '') rootInput.value = chosen;
}

function endScanButton() {
  scanBtn.disabled = false;
  scanBtn.textContent = t('scan');
}

async function doScan() {
  if (scanning || cleaning) return;
  const root = rootInput.value.trim();
  if (!root) {
    toast(t('needRoot'), 'err');
    return;
  }
  scanning = true;
  scanBtn.disabled = true;
  scanBtn.textContent = t('scanning');
  show(progressEl);
  hide(emptyEl);
  emptyNone = false;
  hide(summaryEl);
  listEl.replaceChildren();
  dirs = [];
  selected = new Set();
  progressText.textContent = t('findingDirs');
  barFill.style.width = '0%';
  barFill.classList.add('pulse');

  try {
    const report = await bridge.core.invoke('scan', { root, targets: [] });
    dirs = Array.isArray(report && report.dirs) ? report.dirs : [];
    selected = new Set();
    openGroups.clear();
    renderSummary();
    renderList();
    show(summaryEl);
    if (dirs.length === 0) {
      emptyNone = true;
      show(emptyEl);
      emptyFirst.textContent = t('emptyNone');
    }
    // Folders the report leaves out are never dropped silently.
    let done = t('scanDone', { count: report.total_count ?? dirs.length, size: fmtSize(report.total_bytes) });
    const unlisted = Array.isArray(report.unlisted) ? report.unlisted.length : 0;
    const unread = Array.isArray(report.unread) ? report.unread.length : 0;
    if (unlisted) done += t('scanUnlisted', { count: unlisted });
    if (unread) done += t('scanUnread', { count: unread });
    toast(done, unlisted || unread ? 'err' : 'ok');
  } catch (e) {
    toast(t('scanFailed', { err: errText(e) }), 'err');
    emptyFirst.innerHTML = t('emptyTitle');
    show(emptyEl);
  } finally {
    scanning = false;
    endScanButton();
    hide(progressEl);
  }
}

function onScanProgress(p) {
  if (!p) return;
  if (p.phase === 'discover') {
    barFill.classList.add('pulse');
    progressText.textContent = t('discover', {
      visited: visitedFormat.format(Number(p.visited) || 0),
      found: p.found,
      current: p.current,
    });
    return;
  }
  barFill.classList.remove('pulse');
  barFill.style.width = `${percent(p.done, p.total)}%`;
  progressText.textContent = t('sizing', {
    done: p.done, total: p.total, size: fmtSize(p.bytes_so_far), current: p.current,
  });
}

function onDeleteProgress(p) {
  if (!p) return;
  barFill.classList.remove('pulse');
  barFill.style.width = `${percent(p.done, p.total)}%`;
  progressText.textContent = t('deleting', {
    done: p.done, total: p.total, size: fmtSize(p.bytes_so_far), current: p.current,
  });
}

// ---- clean flow ----

// While the dialog is up nothing beneath it may be reached, by mouse or by keyboard.
const underModal = [document.querySelector('.topbar'), progressEl, summaryEl, listEl, emptyEl];
function setModal(open) {
  for (const region of underModal) region.inert = open;
  if (open) show(confirmEl);
  else hide(confirmEl);
}

function askDelete() {
  if (selected.size === 0 || cleaning || scanning) return;
  confirmText.textContent = t('confirmText', { count: selected.size, size: fmtSize(selectedBytes()) });
  const risky = dirs.filter((d) => selected.has(d.path) && artifactsOf(d).length > 0);
  if (risky.length > 0) {
    const files = risky.flatMap(artifactsOf).slice(0, 5).join('、');
    confirmWarn.textContent = t('confirmArtifacts', { n: risky.length, files });
    show(confirmWarn);
  } else {
    hide(confirmWarn);
  }
  confirmPermanent.checked = false;
  setModal(true);
  confirmCancel.focus();
}

async function doDelete() {
  setModal(false);
  if (cleaning || scanning) return;
  const paths = [...selected];
  if (paths.length === 0) return;
  cleaning = true;
  show(progressEl);
  barFill.classList.remove('pulse');
  barFill.style.width = '0%';
  // The line would otherwise still show the previous scan's last path.
  progressText.textContent = '';
  deleteBtn.disabled = true;
  // A scan would discard the very list this clean is about to reconcile.
  scanBtn.disabled = true;
  const permanent = confirmPermanent.checked;

  try {
    const report = await bridge.core.invoke('delete_dirs', { paths, permanent });
    const failures = Array.isArray(report && report.failed) ? report.failed : [];
    const failedSet = new Set(failures.map((f) => f && f.path));
    const sent = new Set(paths);
    dirs = dirs.filter((d) => !sent.has(d.path) || failedSet.has(d.path));
    const remaining = new Set(dirs.map((d) => d.path));
    selected = new Set();
    for (const f of failures) if (f && remaining.has(f.path)) selected.add(f.path);
    renderSummary();
    renderList();
    const size = fmtSize(report.freed_bytes);
    if (failures.length > 0) {
      const key = permanent ? 'deletePartial' : 'trashPartial';
      toast(t(key, { size, ok: report.ok, failed: failures.length }), 'err');
      console.warn('删除失败:', failures);
    } else {
      toast(t(permanent ? 'deleteDone' : 'trashDone', { size, ok: report.ok }), 'ok');
    }
  } catch (e) {
    toast(t('deleteFailed', { err: errText(e) }), 'err');
  } finally {
    cleaning = false;
    hide(progressEl);
    endScanButton();
    renderSummary();
  }
}

// ---- bindings ----

browseBtn.addEventListener('click', pickFolder);
scanBtn.addEventListener('click', doScan);
// Enter that confirms an input-method composition (pinyin and the like) is not a request to scan.
rootInput.addEventListener('keydown', (ev) => {
  if (ev.key === 'Enter' && !ev.isComposing && !scanBtn.disabled) doScan();
});

for (const tab of document.querySelectorAll('.tab')) {
  tab.addEventListener('click', () => {
    for (const other of document.querySelectorAll('.tab')) other.classList.toggle('active', other === tab);
    view = tab.dataset.view;
    renderList();
  });
}

listEl.addEventListener('click', onListClick);
deleteBtn.addEventListener('click', askDelete);
confirmCancel.addEventListener('click', () => setModal(false));
confirmOk.addEventListener('click', doDelete);

for (const btn of document.querySelectorAll('.lang')) {
  btn.addEventListener('click', () => applyLang(btn.dataset.lang));
}

document.addEventListener('langchange', () => {
  if (dirs.length > 0) renderList();
  if (emptyNone) emptyFirst.textContent = t('emptyNone');
  // Only a scan keeps its busy label; the button is also disabled during a clean,
  // where it still reads "scan" and must follow the language at once.
  if (!scanning) scanBtn.textContent = t('scan');
});

// A missing or failing bridge must not keep the page from coming up in its language.
function listen(name, handler) {
  try {
    Promise.resolve(bridge.event.listen(name, (ev) => handler(ev && ev.payload))).catch(() => {});
  } catch (_) { /* no bridge */ }
}
listen('scan-progress', onScanProgress);
listen('delete-progress', onDeleteProgress);

applyLang(LANG);
