// The page's fixed regions, each drawn from the state alone (the list is list-view.js).
// Everything from the backend or the disk goes in as textContent, never as markup.
import { t } from './i18n.js';
import { fmtSize } from './format.js';
import {
  totalBytes, selectedBytes, cleanFacts, filterFacts, trackedTicked, measureOf, bytesOf, diskBytesOf,
} from './derive.js';
import { memo } from './render.js';

const show = (el, on) => el.classList.toggle('hidden', !on);
const busy = (phase) => phase === 'scanning' || phase === 'cleaning';

// The scan button: a scan would discard the very list a running clean or restore
// reconciles, so it waits for them to end.
export const toolbarView = (scanBtn) => memo((s) => [s.phase, s.busyLabel, s.lang], (phase, busyLabel) => {
  scanBtn.disabled = busy(phase) || phase === 'restoring';
  scanBtn.textContent = phase === 'scanning' ? busyLabel : t('scan');
});

// The Stop buttons: the scan's beside the Scan button, the clean's in the progress
// area; pressed once per job.
export const stopView = ({ scanStop, cleanStop }) => memo((s) => [s.phase, s.stopping, s.lang], (phase, stopping) => {
  for (const [btn, job] of [[scanStop, 'scanning'], [cleanStop, 'cleaning']]) {
    show(btn, phase === job);
    btn.disabled = stopping;
    btn.textContent = t('stop');
  }
});

export const progressView = ({ region, fill, line }) => memo((s) => [s.phase, s.progress], (phase, p) => {
  show(region, busy(phase));
  fill.classList.toggle('pulse', p.pulse);
  if (p.width !== null) fill.style.width = `${p.width}%`;
  line.textContent = p.line;
});

// A size's tooltip: the apparent size, and the on-disk one when apparent is shown.
const sizeTip = (apparent, disk, sizes) =>
  t('sizeTip', { apparent: fmtSize(apparent), disk: sizes === 'apparent' ? fmtSize(disk) : '' });

export const summaryView = ({ region, total, count, chosen, deleteBtn }) =>
  memo((s) => [s.phase, s.outcome, s.dirs, s.selected, s.sizes, s.lang], (phase, outcome, dirs, selected, sizes) => {
    const shown = phase !== 'scanning' && (outcome === 'found' || outcome === 'nothing');
    show(region, shown);
    // The figures keep the document's start texts until the bar first shows.
    if (shown) {
      const figure = (node, apparent, disk) => {
        node.textContent = fmtSize(sizes === 'apparent' ? apparent : disk);
        node.title = sizeTip(apparent, disk, sizes);
      };
      figure(total, totalBytes(dirs, bytesOf), totalBytes(dirs, diskBytesOf));
      count.textContent = String(dirs.length);
      figure(chosen, selectedBytes(dirs, selected, bytesOf), selectedBytes(dirs, selected, diskBytesOf));
    }
    deleteBtn.disabled = phase === 'cleaning' || selected.size === 0;
  });

export const tabsView = (tabs) => memo((s) => [s.view], (view) => {
  for (const tab of tabs) tab.classList.toggle('active', tab.dataset.view === view);
});

export const emptyView = ({ region, first }) => memo((s) => [s.phase, s.outcome, s.lang], (phase, outcome) => {
  show(region, phase !== 'scanning' && outcome !== 'found');
  if (outcome === 'nothing') first.textContent = t('emptyNone');
  else first.innerHTML = t('emptyTitle');
});

const SORT_TEXTS = { size: 'sortSize', age: 'sortAge', name: 'sortName' };
const SIZES_TEXTS = { disk: 'sizesDisk', apparent: 'sizesApparent' };

// The size, filter and sort controls show the state's choices in the current language.
export const choicesView = ({ sizesLabel, sizes, sortLabel, sort, minAgeLabel, minAge }) =>
  memo((s) => [s.sort, s.minAge, s.sizes, s.lang], (chosenSort, chosenMinAge, chosenSizes) => {
    sizesLabel.textContent = t('sizesLabel');
    for (const o of sizes.options) o.textContent = t(SIZES_TEXTS[o.value]);
    sizes.value = chosenSizes;
    sortLabel.textContent = t('sortLabel');
    for (const o of sort.options) o.textContent = t(SORT_TEXTS[o.value]);
    sort.value = chosenSort;
    minAgeLabel.textContent = t('minAgeLabel');
    for (const o of minAge.options) o.textContent = o.value === '0' ? t('minAgeOff') : t('minAgeDays', { days: o.value });
    minAge.value = String(chosenMinAge);
  });

// While the filter is on: how much of the list shows, and the ticked folders it hides,
// which stay ticked and are cleaned with the rest.
export const filterNoteView = (note) =>
  memo((s) => [s.dirs, s.selected, s.minAge, s.now, s.lang], (dirs, selected, minAge, now) => {
    show(note, minAge > 0);
    if (!minAge) return;
    const f = filterFacts({ dirs, selected, minAge, now });
    note.textContent = t('filterShown', { shown: f.shown, total: f.total }) +
      (f.hiddenTicked ? t('filterHiddenTicked', { n: f.hiddenTicked }) : '');
    // A narrow window cuts the line; the tooltip has all of it.
    note.title = note.textContent;
    note.classList.toggle('warn', f.hiddenTicked > 0);
  });

// The dialog's first line follows the permanent box: a deletion frees what only the
// folders hold (files linked from elsewhere stay); a move to the Trash frees nothing
// until the Trash is emptied.
function confirmLine({ count, bytes, freeable }, perm, sizes) {
  const apparent = sizes === 'apparent';
  const note = t('sizeNote', { size: fmtSize(bytes), apparent });
  if (!perm) return t('confirmTrash', { count, size: note });
  if (apparent) return t('confirmTextApparent', { count, apparent: note, size: fmtSize(freeable) });
  return t('confirmText', { count, size: fmtSize(freeable) });
}

// While a dialog is up (the confirmation, the History panel) nothing beneath it may
// be reached, by mouse or by keyboard. Drawn before the dialogs, so that focus can
// go back beneath when one closes.
export const modalView = (beneath) =>
  memo((s) => [s.phase === 'confirming' || s.history.open], (open) => {
    for (const region of beneath) region.inert = open;
  });

// `filtered` and `tracked` are optional lines: ticked folders the filter hides, and
// ticked folders git tracks files in, each named on a line of its own.
// Closing gives focus back to what had it, or to `fallback` when that can no longer
// take it (the Clean button, disabled while the clean runs).
export function dialogView({ modal, text, warn, filtered, tracked, permanent, cancelBtn, fallback }) {
  let wasOpen = false;
  let focusBefore = null; // given back when the dialog closes
  let facts = null; // of the folders ticked at the opening
  return memo((s) => [s.phase, s.permanent, s.dirs, s.selected, s.minAge, s.now, s.sizes], (phase, perm, dirs, selected, minAge, now, sizes) => {
    const open = phase === 'confirming';
    permanent.checked = perm;
    if (open && !wasOpen) {
      // Composed at each opening; the overlay keeps the language buttons out of reach meanwhile.
      facts = cleanFacts(dirs, selected, measureOf(sizes));
      if (facts.risky > 0) warn.textContent = t('confirmArtifacts', { n: facts.risky, files: facts.files.join('、') });
      show(warn, facts.risky > 0);
      if (filtered) {
        const { hiddenTicked } = filterFacts({ dirs, selected, minAge, now });
        if (hiddenTicked > 0) filtered.textContent = t('confirmHidden', { n: hiddenTicked });
        show(filtered, hiddenTicked > 0);
      }
      if (tracked) {
        const paths = trackedTicked(dirs, selected);
        if (paths.length > 0) tracked.textContent = [t('confirmTracked', { n: paths.length }), ...paths].join('\n');
        show(tracked, paths.length > 0);
      }
    }
    if (open) text.textContent = confirmLine(facts, perm, sizes);
    show(modal, open);
    if (open && !wasOpen) {
      focusBefore = document.activeElement;
      cancelBtn.focus();
    } else if (!open && wasOpen) {
      const back = focusBefore instanceof HTMLElement && focusBefore.isConnected && !focusBefore.disabled ? focusBefore : fallback;
      if (back) back.focus({ preventScroll: true });
    }
    wasOpen = open;
  });
}

// The toast's text, and its button when it offers an action (Undo): usable only
// while nothing else runs, and holding no text while hidden.
export const toastView = ({ region, text, action }) => memo((s) => [s.toast, s.phase, s.lang], (toast, phase) => {
  text.textContent = toast.text;
  region.className = toast.kind ? `toast ${toast.kind}` : 'toast';
  if (!toast.shown) region.classList.add('hidden');
  const undo = toast.shown && toast.action?.type === 'undo';
  show(action, undo);
  action.textContent = undo ? t('undo') : '';
  action.disabled = phase !== 'idle';
});
