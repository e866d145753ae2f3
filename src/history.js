// The History panel: the cleans the backend remembers, newest first, and what can
// still be done about each: put back what the Trash still holds as it went, or
// delete that from the Trash for good to free its space now (after a yes).
// Entries come from the backend: {id, time, permanent, items: [{path, bytes,
// disk_bytes, ok, restorable}]}; paths and texts go in as textContent only.
import { t } from './i18n.js';
import { fmtSize, errText } from './format.js';
import { ageTexts } from './age.js';
import { memo } from './render.js';
import { failureReason } from './failures.js';
import { restoreOutcome, firstWhy, failuresIn } from './flows.js';

const sizeOf = (v) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

// One entry's figures. Its folders are those the clean moved or deleted (`ok`): their
// count and space on disk; `restorable` of them the Trash still holds as they went,
// `lost` the others of a move to the Trash; `notCleaned` items the clean failed on.
export function entryFacts(entry) {
  const items = Array.isArray(entry?.items) ? entry.items.filter((x) => x && typeof x.path === 'string') : [];
  const permanent = entry?.permanent === true;
  let folders = 0;
  let disk = 0;
  let restorable = 0;
  let restorableDisk = 0;
  for (const item of items) {
    if (item.ok !== true) continue;
    folders += 1;
    disk += sizeOf(item.disk_bytes);
    if (item.restorable === true) {
      restorable += 1;
      restorableDisk += sizeOf(item.disk_bytes);
    }
  }
  return {
    id: typeof entry?.id === 'string' ? entry.id : '',
    time: entry?.time,
    permanent,
    items,
    folders,
    disk,
    restorable,
    restorableDisk,
    lost: permanent ? 0 : folders - restorable,
    notCleaned: items.length - folders,
  };
}

// What a purge answered ({purged, freed_disk_bytes, failed}), in words: { text, kind }.
export function purgeOutcome(result) {
  const n = Number(result?.purged) || 0;
  const size = fmtSize(sizeOf(result?.freed_disk_bytes));
  const failed = failuresIn(result?.failed);
  if (failed.length > 0) return { text: t('purgePartial', { n, size, failed: failed.length }) + firstWhy(failed, failureReason), kind: 'err' };
  return { text: t('purgeDone', { n, size }), kind: 'ok' };
}

// The panel's commands. `flows.restoreClean` restores and keeps the list in step.
export function createHistory({ dispatch, getState }, backend, flows, clock = () => Date.now()) {
  // Only the latest request's answer is shown: one asked before a restore holds the old entries.
  let asked = 0;
  async function load() {
    const mine = (asked += 1);
    let entries;
    try {
      entries = await backend.invoke('history', {});
    } catch (e) {
      if (mine === asked) dispatch({ type: 'historyLoadFailed', text: t('historyLoadFailed', { err: errText(e) }) });
      return;
    }
    if (mine === asked) dispatch({ type: 'historyLoaded', entries: Array.isArray(entries) ? entries : [], now: clock() });
  }

  function open() {
    if (getState().history.open) return;
    dispatch({ type: 'historyOpen' });
    load();
  }
  const close = () => dispatch({ type: 'historyClose' });

  // Puts back what can come back; not while a scan, clean or restore runs (the
  // button says so by being disabled).
  async function restore(id) {
    const s = getState();
    if (s.history.busy || s.phase !== 'idle') return;
    dispatch({ type: 'historyBusy', id });
    let note = null;
    try {
      const result = await flows.restoreClean(id);
      if (result) note = restoreOutcome(result);
    } catch (e) {
      note = { text: t('restoreFailed', { err: errText(e) }), kind: 'err' };
    }
    if (note?.kind === 'err') console.warn('恢复失败:', note.text);
    dispatch({ type: 'historyNote', note });
    await load();
  }

  const askPurge = (id) => dispatch({ type: 'historyConfirm', id });
  const cancelPurge = () => dispatch({ type: 'historyConfirm', id: '' });

  // Only the entry whose purge was confirmed.
  async function purge(id) {
    const s = getState();
    if (s.history.busy || s.history.confirm !== id) return;
    dispatch({ type: 'historyBusy', id });
    let note;
    try {
      note = purgeOutcome(await backend.invoke('purge', { id }));
    } catch (e) {
      note = { text: t('purgeFailed', { err: errText(e) }), kind: 'err' };
    }
    dispatch({ type: 'historyNote', note });
    await load();
  }

  return { open, close, load, restore, askPurge, cancelPurge, purge };
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(text, key, className = 'btn ghost small') {
  const b = el('button', className, text);
  b.type = 'button';
  b.dataset.key = key;
  return b;
}

// At most this many folders are listed under an entry; the rest are counted.
const ITEMS_SHOWN = 200;

function fillItems(ul, facts) {
  for (const item of facts.items.slice(0, ITEMS_SHOWN)) {
    const li = el('li', 'h-item');
    const path = el('span', 'path', item.path);
    path.title = item.path;
    li.append(path);
    const state = item.ok !== true ? 'historyItemFailed' : !facts.permanent && item.restorable !== true ? 'historyItemLost' : '';
    if (state) li.append(el('span', 'h-item-state', t(state)));
    ul.append(li);
  }
  if (facts.items.length > ITEMS_SHOWN) ul.append(el('li', 'muted', t('historyMore', { n: facts.items.length - ITEMS_SHOWN })));
}

// One entry: when, how, how much, what can no longer come back, its commands, and
// (on demand) its folders. `open`: the ids whose folders are shown.
function entryEl(facts, { busy, confirm, idle, ageOf, open }) {
  const { id } = facts;
  const li = el('li', 'h-entry');
  li.dataset.id = id;
  li.tabIndex = -1;
  const age = ageOf(facts.time);
  const head = el('div', 'h-head');
  const when = el('span', 'h-when', age.text);
  when.title = age.tip;
  head.append(when, el('span', 'h-mode', t(facts.permanent ? 'historyPermanent' : 'historyTrash')),
    el('span', 'h-figures', t('historyFigures', { n: facts.folders, size: fmtSize(facts.disk) })));
  li.append(head);
  if (facts.permanent) li.append(el('p', 'h-note muted', t('historyGoneForGood')));
  else if (facts.lost > 0) li.append(el('p', 'h-note warn-text', t('historyLost', { n: facts.lost, total: facts.folders })));
  if (facts.notCleaned > 0) li.append(el('p', 'h-note muted', t('historyNotMoved', { n: facts.notCleaned })));

  const working = busy !== '';
  if (facts.restorable > 0) {
    const actions = el('div', 'h-actions');
    const restore = button(t('restore'), `${id}|restore`);
    restore.dataset.act = 'restore';
    restore.disabled = working || !idle;
    actions.append(restore);
    if (!facts.permanent) {
      const purge = button(t('purge'), `${id}|purge`, 'btn ghost small danger-text');
      purge.dataset.act = 'purge';
      purge.disabled = working || confirm === id;
      actions.append(purge);
    }
    li.append(actions);
  }
  if (confirm === id && !facts.permanent && facts.restorable > 0) {
    const ask = el('div', 'h-confirm');
    ask.setAttribute('role', 'group');
    const text = el('p', 'warn-text', t('purgeAsk', { n: facts.restorable, size: fmtSize(facts.restorableDisk) }));
    text.id = `h-ask-${li.dataset.id.replace(/[^A-Za-z0-9_-]/g, '_')}`;
    ask.setAttribute('aria-labelledby', text.id);
    const yes = button(t('purgeYes'), `${id}|purge-yes`, 'btn danger small');
    yes.dataset.act = 'purge-yes';
    const no = button(t('cancel'), `${id}|purge-no`);
    no.dataset.act = 'purge-no';
    const row = el('div', 'h-actions');
    row.append(no, yes);
    ask.append(text, row);
    li.append(ask);
  }
  if (facts.items.length > 0) {
    const details = el('details', 'h-items');
    const summary = el('summary', '', `${t('historyItems')} (${facts.items.length})`);
    summary.dataset.key = `${id}|items`;
    const ul = el('ul');
    details.append(summary, ul);
    // Listed when first opened: an entry may hold thousands.
    const fill = () => {
      if (!ul.firstChild) fillItems(ul, facts);
    };
    if (open.has(id)) {
      details.open = true;
      fill();
    }
    details.addEventListener('toggle', () => {
      if (details.open) {
        open.add(id);
        fill();
      } else {
        open.delete(id);
      }
    });
    li.append(details);
  }
  return li;
}

// The panel, drawn from the state. Opening puts focus on its Close button; closing
// gives it back to what had it, or to `opener`. A redraw keeps the focus on the
// same control, or the nearest one left in its entry.
export function historyView({ modal, list, status, closeBtn, opener }) {
  let wasOpen = false;
  let focusBefore = null;
  let lastConfirm = '';
  const openItems = new Set();

  function focusAfterRedraw(key, confirm) {
    const find = (k) => list.querySelector(`[data-key="${CSS.escape(k)}"]:not(:disabled)`);
    let target = null;
    if (confirm && confirm !== lastConfirm) target = find(`${confirm}|purge-no`);
    if (!target && key) {
      const id = key.slice(0, key.lastIndexOf('|'));
      const entry = list.querySelector(`li[data-id="${CSS.escape(id)}"]`);
      target = key.endsWith('|entry') ? entry : find(key) || find(`${id}|purge`) || find(`${id}|restore`) || entry;
    }
    if (target) target.focus({ preventScroll: false });
  }

  return memo((s) => [s.history, s.phase, s.lang], (h, phase, lang) => {
    modal.classList.toggle('hidden', !h.open);
    if (h.open && !wasOpen) focusBefore = document.activeElement;
    if (h.open) {
      const active = document.activeElement;
      const key = list.contains(active) ? (active.dataset.key || `${active.closest('li.h-entry')?.dataset.id ?? ''}|entry`) : null;
      const ageOf = ageTexts(lang.code, h.now);
      const entries = Array.isArray(h.entries) ? h.entries.map(entryFacts).filter((f) => f.id !== '') : [];
      const frag = document.createDocumentFragment();
      for (const f of entries) {
        frag.append(entryEl(f, { busy: h.busy, confirm: h.confirm, idle: phase === 'idle', ageOf, open: openItems }));
      }
      list.replaceChildren(frag);
      let line = '';
      let kind = '';
      if (h.note) ({ text: line, kind } = h.note);
      else if (h.error) [line, kind] = [h.error, 'err'];
      else if (h.loading && h.entries === null) line = t('historyLoading');
      else if (entries.length === 0 && h.entries !== null) line = t('historyEmpty');
      status.textContent = line;
      status.className = kind ? `h-status ${kind}` : 'h-status';
      closeBtn.textContent = t('historyClose');
      if (!wasOpen) closeBtn.focus();
      else focusAfterRedraw(key, h.confirm);
      lastConfirm = h.confirm;
    } else if (wasOpen) {
      list.replaceChildren();
      const back = focusBefore instanceof HTMLElement && focusBefore.isConnected && !focusBefore.disabled ? focusBefore : opener;
      if (back) back.focus({ preventScroll: true });
    }
    wasOpen = h.open;
  });
}

// Clicks and keys of the panel. Escape closes it, or first the question of a purge.
export function bindHistory({ modal, list, closeBtn, opener }, history, getState) {
  opener.addEventListener('click', history.open);
  closeBtn.addEventListener('click', history.close);
  list.addEventListener('click', (ev) => {
    const btn = ev.target instanceof Element ? ev.target.closest('button[data-act]') : null;
    const id = btn?.closest('li.h-entry')?.dataset.id;
    if (!btn || btn.disabled || id === undefined) return;
    const act = btn.dataset.act;
    if (act === 'restore') history.restore(id);
    else if (act === 'purge') history.askPurge(id);
    else if (act === 'purge-yes') history.purge(id);
    else if (act === 'purge-no') history.cancelPurge();
  });
  document.addEventListener('keydown', (ev) => {
    const h = getState().history;
    if (ev.key !== 'Escape' || !h.open || ev.isComposing) return;
    ev.preventDefault();
    if (h.confirm) history.cancelPurge();
    else history.close();
  });
  // A press on the shade around the card closes it too.
  modal.addEventListener('mousedown', (ev) => {
    if (ev.target === modal) history.close();
  });
}
