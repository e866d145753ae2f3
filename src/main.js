// The page's entry: one store, the views that draw it, and the bindings that
// turn clicks, keys and backend events into actions.
import { LANG, t, applyLang } from './i18n.js';
import * as backend from './backend.js';
import { createStore, reduce, initialState } from './store.js';
import { drawOnFrames } from './render.js';
import { createFlows } from './flows.js';
import { recalledChoices, rememberChoices } from './filters.js';
import { recall, remember } from './storage.js';
import { listView } from './list-view.js';
import { bindList } from './list-input.js';
import { rowMenu } from './row-menu.js';
import { createHistory, historyView, bindHistory } from './history.js';
import {
  toolbarView, stopView, progressView, summaryView, tabsView, emptyView, modalView, dialogView, toastView, choicesView,
  filterNoteView,
} from './views.js';

const $ = (id) => document.getElementById(id);
const rootInput = $('root');
const listEl = $('list');
const listScroll = $('list-scroll');
const tabs = [...document.querySelectorAll('.tab')];

// The clock a new drawing of the list reads ages and the filter against.
const clock = () => Date.now();
const store = createStore(reduce, { ...initialState, ...recalledChoices() });
const { dispatch } = store;
const list = listView(listScroll, listEl);
const toastEl = $('toast');
const historyParts = { modal: $('history'), list: $('history-list'), closeBtn: $('history-close'), opener: $('history-open') };

const frames = drawOnFrames(store, [
  toolbarView($('scan')),
  stopView({ scanStop: $('stop-scan'), cleanStop: $('stop-clean') }),
  progressView({ region: $('progress'), fill: $('bar-fill'), line: $('progress-text') }),
  summaryView({
    region: $('summary'), total: $('stat-total'), count: $('stat-count'), chosen: $('stat-selected'), deleteBtn: $('delete'),
  }),
  tabsView(tabs),
  choicesView({
    sizesLabel: $('sizes-label'), sizes: $('sizes'), sortLabel: $('sort-label'), sort: $('sort'),
    minAgeLabel: $('min-age-label'), minAge: $('min-age'),
  }),
  filterNoteView($('filter-note')),
  emptyView({ region: $('empty'), first: $('empty').querySelector('p') }),
  list.draw,
  modalView([document.querySelector('.topbar'), $('progress'), $('summary'), listScroll, $('empty')]),
  dialogView({
    modal: $('confirm'),
    text: $('confirm-text'),
    warn: $('confirm-warn'),
    filtered: $('confirm-filtered'),
    tracked: $('confirm-tracked'),
    permanent: $('confirm-permanent'),
    cancelBtn: $('confirm-cancel'),
    fallback: listEl,
  }),
  historyView({ ...historyParts, status: $('history-status') }),
  toastView({ region: toastEl, text: $('toast-text'), action: $('toast-action') }),
]);
const flows = createFlows(store, backend, clock, frames);
const history = createHistory(store, backend, flows, clock);
bindHistory(historyParts, history, store.getState);

// The root field is the user's text, read when a scan starts; the picker fills it in.
$('browse').addEventListener('click', async () => {
  const chosen = await backend.pickFolder(t('dialogTitle'));
  if (chosen !== null) rootInput.value = chosen;
});
// The folder of the last scan that answered is in the box at the next start.
const ROOT_KEY = 'vornix-root';
const lastRoot = recall(ROOT_KEY);
if (lastRoot && !rootInput.value) rootInput.value = lastRoot;
async function scanTyped() {
  const typed = rootInput.value;
  if (await flows.scan(typed)) remember(ROOT_KEY, typed.trim());
}
$('scan').addEventListener('click', scanTyped);
$('stop-scan').addEventListener('click', flows.stop);
$('stop-clean').addEventListener('click', flows.stop);
// Enter that confirms an input-method composition (pinyin and the like) is not a request to scan.
rootInput.addEventListener('keydown', (ev) => {
  if (ev.key === 'Enter' && !ev.isComposing) scanTyped();
});

for (const tab of tabs) tab.addEventListener('click', () => dispatch({ type: 'view', view: tab.dataset.view, now: clock() }));

// A choice shows at once and is remembered like the language. The select shows the
// state, drawn on the next frame, whatever it was set to.
function choose(action) {
  dispatch({ ...action, now: clock() });
  rememberChoices(store.getState());
}
$('sizes').addEventListener('change', (ev) => choose({ type: 'sizes', sizes: ev.target.value }));
$('sort').addEventListener('change', (ev) => choose({ type: 'sort', sort: ev.target.value }));
$('min-age').addEventListener('change', (ev) => choose({ type: 'minAge', minAge: ev.target.value }));

const menu = rowMenu($('row-menu'), { reveal: flows.reveal, copy: flows.copyPath });
bindList({ listEl, list, dispatch, getState: store.getState, menu, flows });
// A folder's menu belongs to the list it was opened on.
let menuDirs = store.getState().dirs;
store.subscribe((s) => {
  if (s.dirs === menuDirs) return;
  menuDirs = s.dirs;
  menu.close();
});

$('delete').addEventListener('click', flows.askClean);
$('confirm-cancel').addEventListener('click', flows.cancelClean);
$('confirm-ok').addEventListener('click', flows.clean);
$('confirm-permanent').addEventListener('change', (ev) => dispatch({ type: 'permanent', on: ev.target.checked }));

for (const btn of document.querySelectorAll('.lang')) {
  btn.addEventListener('click', () => applyLang(btn.dataset.lang));
}
document.addEventListener('langchange', () => dispatch({ type: 'lang', code: LANG, now: clock() }));

// The toast stays while the pointer or the focus is on it. Its Undo gives the focus
// back to where it came from (the button goes with the toast), then restores.
let pointerOnToast = false;
let focusOnToast = false;
let beforeToast = null;
const holdToast = () => flows.holdToast(pointerOnToast || focusOnToast);
toastEl.addEventListener('mouseenter', () => { pointerOnToast = true; holdToast(); });
toastEl.addEventListener('mouseleave', () => { pointerOnToast = false; holdToast(); });
toastEl.addEventListener('focusin', (ev) => {
  if (!toastEl.contains(ev.relatedTarget)) beforeToast = ev.relatedTarget;
  focusOnToast = true;
  holdToast();
});
toastEl.addEventListener('focusout', (ev) => {
  if (toastEl.contains(ev.relatedTarget)) return;
  focusOnToast = false;
  holdToast();
});
function undoFromToast() {
  const { toast, phase } = store.getState();
  if (!toast.shown || toast.action?.type !== 'undo' || phase !== 'idle') return false;
  if (toastEl.contains(document.activeElement)) {
    const back = beforeToast instanceof HTMLElement && beforeToast.isConnected && !beforeToast.disabled &&
      !beforeToast.closest('[inert]') ? beforeToast : listEl;
    back.focus({ preventScroll: true });
  }
  flows.undo(toast.action.id);
  return true;
}
$('toast-action').addEventListener('click', undoFromToast);
// Ctrl+Z undoes the clean the toast offers to undo, except where it undoes typing.
document.addEventListener('keydown', (ev) => {
  if (!(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.altKey || ev.key.toLowerCase() !== 'z') return;
  if (ev.target instanceof Element && ev.target.closest('input, textarea, select, [contenteditable]')) return;
  const s = store.getState();
  if (s.history.open || s.phase === 'confirming') return;
  if (undoFromToast()) ev.preventDefault();
});

backend.listen('scan-progress', flows.onScanProgress);
backend.listen('delete-progress', flows.onDeleteProgress);

applyLang(LANG);

// The page's one transient message, for anything that has something to say.
export const { toast } = flows;
