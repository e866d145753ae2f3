// The scan and clean flows, the progress events and the toast: each turns input
// into actions on the store, with the backend calls in between. Texts are composed
// here, when they happen, in the language current then.
import { t } from './i18n.js';
import { fmtSize, percent, groupDigits, errText } from './format.js';
import { copyText } from './clipboard.js';
import { isStopped, failureReason, restoreReason } from './failures.js';
import { failureOf } from './store.js';
import { dirIndex, selectedBytes, totalBytes, bytesOf, diskBytesOf, cleanedBytes } from './derive.js';

const count = (list) => (Array.isArray(list) ? list.length : 0);


// Folders the report leaves out are never dropped silently. The size is the one the
// summary shows: the report totals only the apparent size.
function scanOutcome(report, dirs, sizes) {
  const size = sizes === 'apparent' ? report?.total_bytes : totalBytes(dirs, diskBytesOf);
  let text = t('scanDone', { count: report?.total_count ?? dirs.length, size: fmtSize(size) });
  const unlisted = count(report?.unlisted);
  const unread = count(report?.unread);
  if (unlisted) text += t('scanUnlisted', { count: unlisted });
  if (unread) text += t('scanUnread', { count: unread });
  return { text, kind: unlisted || unread ? 'err' : 'ok' };
}

// What a clean's toast says went, in the size shown. The Trash holds what moved
// there: its texts say so and name the measure.
function cleanedSize(report, permanent, sizes) {
  const size = fmtSize(cleanedBytes(report, permanent, sizes));
  const apparent = sizes === 'apparent';
  if (!permanent) return t('sizeNote', { size, apparent });
  return apparent ? t('apparentAfter', { size }) : size;
}

// The first failure of a list ({path, error, kind}), worded by `reason`, for a text
// that says why and not only how many; '' when none names a path.
export function firstWhy(failures, reason) {
  const first = failures.find((f) => f && typeof f.path === 'string');
  return first ? t('firstFailure', { err: reason(failureOf(first)), path: first.path }) : '';
}

export const strings = (list) => (Array.isArray(list) ? list.filter((p) => typeof p === 'string') : []);
export const failuresIn = (list) => (Array.isArray(list) ? list.filter((f) => f && typeof f.path === 'string') : []);

// What a restore answered ({restored, failed}), in words: { text, kind }.
export function restoreOutcome(result) {
  const restored = strings(result?.restored);
  const failed = failuresIn(result?.failed);
  if (failed.length > 0) {
    return { text: t('restorePartial', { n: restored.length, failed: failed.length }) + firstWhy(failed, restoreReason), kind: 'err' };
  }
  if (restored.length === 0) return { text: t('restoreNothing'), kind: 'info' };
  return { text: t('restoreDone', { n: restored.length }), kind: 'ok' };
}

// Whether `path` lies in (or is) the folder `root`, by their texts.
export function within(root, path) {
  if (!root || typeof path !== 'string') return false;
  const base = root.length > 1 && root.endsWith('/') ? root.slice(0, -1) : root;
  return path === base || path.startsWith(base === '/' ? '/' : `${base}/`);
}

// A toast with a button stays long enough to reach it.
const TOAST_MS = 4000;
const ACTION_TOAST_MS = 8000;

// `clock` gives the time (ms) a new list is read against: ages and the filter.
// `frames` (render.js's) takes the progress events: one drawing per frame whatever
// their number, and no work per event beyond keeping the last.
const eachEvent = { latest: (apply) => ({ push: apply, drop() {} }) };

export function createFlows({ dispatch, getState }, backend, clock = () => Date.now(), frames = eachEvent) {
  let hideTimer = 0;
  let held = false; // the pointer or the focus is on the toast: it stays
  let hideAfter = TOAST_MS;

  const scheduleHide = () => {
    clearTimeout(hideTimer);
    if (!held) hideTimer = setTimeout(() => dispatch({ type: 'toastHide' }), hideAfter);
  };

  // The one transient message: a new one replaces the last and stays 4000 ms, or
  // 8000 ms with an action ({ type: 'undo', id }) on its button; as long as the
  // user points at it or is on its button, and that long again after.
  function toast(message, kind = '', action = null) {
    dispatch({ type: 'toast', text: String(message), kind, action });
    hideAfter = action ? ACTION_TOAST_MS : TOAST_MS;
    scheduleHide();
  }

  function holdToast(on) {
    held = on;
    scheduleHide();
  }

  // Only one scan at a time, and none while a clean runs or is being confirmed.
  const canScan = () => getState().phase === 'idle';

  const scanProgress = frames.latest((p) => {
    if (p.phase === 'discover') {
      dispatch({
        type: 'progress',
        pulse: true,
        line: t('discover', { visited: groupDigits(p.visited), found: p.found, current: p.current }),
      });
      return;
    }
    dispatch({
      type: 'progress',
      pulse: false,
      width: percent(p.done, p.total),
      line: t('sizing', { done: p.done, total: p.total, size: fmtSize(p.bytes_so_far), current: p.current }),
    });
  });

  // True when the scan answered its report. `quiet`: no toast when it did (the
  // caller has its own to say).
  async function scan(rootText, { quiet = false } = {}) {
    if (!canScan()) return false;
    const root = rootText.trim();
    if (!root) {
      toast(t('needRoot'), 'err');
      return false;
    }
    dispatch({ type: 'scanStart', label: t('scanning'), line: t('findingDirs') });
    let report;
    try {
      report = await backend.invoke('scan', { root, targets: [] });
    } catch (e) {
      scanProgress.drop();
      if (isStopped(e)) {
        dispatch({ type: 'scanStopped' });
        toast(t('scanStopped'), 'info');
        return false;
      }
      dispatch({ type: 'scanFailed' });
      toast(t('scanFailed', { err: errText(e) }), 'err');
      return false;
    }
    // For timing the window: the answer's arrival (User Timing, read by bench/page).
    performance.mark('vornix-scan-answered');
    scanProgress.drop();
    const dirs = Array.isArray(report?.dirs) ? report.dirs : [];
    dispatch({ type: 'scanDone', dirs, root, now: clock() });
    // The list's index, once the list is painted: the first tick then costs no more than the next.
    requestAnimationFrame(() => setTimeout(() => dirIndex(dirs), 0));
    if (!quiet) {
      const { text, kind } = scanOutcome(report, dirs, getState().sizes);
      toast(text, kind);
    }
    return true;
  }

  function onScanProgress(p) {
    if (p) scanProgress.push(p);
  }

  // The bytes the running clean expects to go (the scan's apparent sizes of what was
  // sent, the measure its progress counts in).
  let planned = 0;

  // The bar goes by folders done, or by bytes when a long folder reports from inside.
  const deleteProgress = frames.latest((p) => {
    const byBytes = planned > 0 ? Math.min(99, Math.floor((Number(p.bytes_so_far) / planned) * 100)) : 0;
    dispatch({
      type: 'progress',
      pulse: false,
      width: Math.max(percent(p.done, p.total), byBytes || 0),
      line: t('deleting', { done: p.done, total: p.total, size: fmtSize(p.bytes_so_far), current: p.current }),
    });
  });

  // A clean of thousands of folders sends an event for each: the page keeps the
  // last and draws it on the next frame, so that it never holds the clean back.
  function onDeleteProgress(p) {
    if (p) deleteProgress.push(p);
  }

  // One cancel per running job; the job then ends through its own answer.
  async function stop() {
    const before = getState();
    dispatch({ type: 'stop' });
    if (getState() === before) return;
    try {
      await backend.invoke('cancel', {});
    } catch (e) {
      dispatch({ type: 'stopFailed' });
      console.warn('cancel:', errText(e));
    }
  }

  const askClean = () => dispatch({ type: 'askClean' });
  const cancelClean = () => dispatch({ type: 'cancelClean' });

  // The outcome applies to the folders sent, whatever was ticked meanwhile.
  async function clean() {
    const state = getState();
    if (state.phase !== 'confirming') return;
    const paths = [...state.selected];
    const { permanent } = state;
    // Each folder's identity from the scan: the backend removes that folder
    // or nothing, whatever stands at its path by now.
    const index = dirIndex(state.dirs);
    const ids = paths.map((p) => {
      const id = index.get(p)?.id;
      return typeof id === 'string' ? id : '';
    });
    planned = selectedBytes(state.dirs, state.selected, bytesOf);
    dispatch({ type: 'cleanStart' });
    let report;
    try {
      report = await backend.invoke('delete_dirs', { paths, permanent, ids });
    } catch (e) {
      deleteProgress.drop();
      dispatch({ type: 'cleanFailed' });
      toast(t('deleteFailed', { err: errText(e) }), 'err');
      return;
    }
    deleteProgress.drop();
    const failures = Array.isArray(report?.failed) ? report.failed : [];
    // The backend works through the paths in the order sent; a stopped clean
    // answers for the first ones only, and the rest were never touched.
    const reached = Number.isInteger(report?.ok) ? report.ok + failures.length : paths.length;
    const skipped = reached < paths.length ? paths.slice(reached) : [];
    dispatch({ type: 'cleanDone', sent: paths, failed: failures, skipped, now: clock() });
    const size = cleanedSize(report, permanent, getState().sizes);
    // The first failure's reason, so the window says why and not only how many.
    const why = firstWhy(failures, failureReason);
    // A move to the Trash can be undone: the toast offers it once the clean's history entry is known.
    const moved = !permanent && Number(report?.ok) > 0;
    const historyId = typeof report?.history_id === 'string' && report.history_id !== '' ? report.history_id : '';
    const undo = moved && historyId ? { type: 'undo', id: historyId } : null;
    if (skipped.length > 0) {
      let text = t(permanent ? 'deleteStopped' : 'trashStopped', { size, ok: report.ok, left: skipped.length });
      if (failures.length > 0) {
        text += t('stoppedFailed', { failed: failures.length }) + why;
        console.warn('删除失败:', failures);
      }
      toast(text, failures.length > 0 ? 'err' : 'info', undo);
    } else if (failures.length > 0) {
      const key = permanent ? 'deletePartial' : 'trashPartial';
      toast(t(key, { size, ok: report.ok, failed: failures.length }) + why, 'err', undo);
      console.warn('删除失败:', failures);
    } else {
      toast(t(permanent ? 'deleteDone' : 'trashDone', { size, ok: report?.ok }), 'ok', undo);
    }
    if (moved && !historyId) {
      const gone = new Set(paths.slice(0, reached));
      for (const f of failures) gone.delete(typeof f === 'string' ? f : f?.path);
      offerUndoFromHistory(getState().toast.seq, gone);
    }
  }

  // A report without its history entry's id: the newest entry is this clean's when it
  // is a move to the Trash holding one of the folders that went. The toast it was
  // shown with gets the Undo, if it still shows.
  async function offerUndoFromHistory(seq, gone) {
    let entries;
    try {
      entries = await backend.invoke('history', {});
    } catch (e) {
      console.warn('history:', errText(e));
      return;
    }
    const newest = Array.isArray(entries) ? entries[0] : null;
    if (!newest || typeof newest.id !== 'string' || newest.permanent === true || !Array.isArray(newest.items)) return;
    if (!newest.items.some((item) => gone.has(item?.path))) return;
    dispatch({ type: 'toastAction', seq, action: { type: 'undo', id: newest.id } });
    if (getState().toast.seq !== seq || !getState().toast.shown) return;
    hideAfter = ACTION_TOAST_MS;
    scheduleHide();
  }

  // Restores the clean of history entry `id` (every folder of it that can come
  // back) and brings the folders back into the list: those the scan listed with
  // their records; any other in the scan's root by scanning it again. Answers the
  // backend's {restored, failed}, or null when a scan, clean or restore is running;
  // throws the command's error.
  async function restoreClean(id) {
    if (getState().phase !== 'idle') return null;
    dispatch({ type: 'restoreStart' });
    let result;
    try {
      result = await backend.invoke('restore', { id });
    } catch (e) {
      dispatch({ type: 'restoreFailed' });
      throw e;
    }
    const paths = strings(result?.restored);
    dispatch({ type: 'restoreDone', paths, now: clock() });
    const s = getState();
    const listed = new Set(s.scanned.map((d) => d.path));
    if (paths.some((p) => !listed.has(p) && within(s.root, p))) await scan(s.root, { quiet: true });
    return result;
  }

  // The toast's Undo: the outcome is said in a toast of its own.
  async function undo(id) {
    if (getState().phase !== 'idle') return;
    toast(t('restoring'), 'info');
    let result;
    try {
      result = await restoreClean(id);
    } catch (e) {
      toast(t('restoreFailed', { err: errText(e) }), 'err');
      return;
    }
    if (!result) return;
    const { text, kind } = restoreOutcome(result);
    toast(text, kind);
    if (kind === 'err') console.warn('恢复失败:', result.failed);
  }

  // Shows a folder in the desktop's file manager; the backend refuses anything
  // that is not an existing folder, and says why.
  async function reveal(path) {
    try {
      await backend.invoke('reveal', { path });
    } catch (e) {
      toast(t('revealFailed', { err: errText(e) }), 'err');
    }
  }

  // The path as the list shows it, on the clipboard.
  async function copyPath(path) {
    try {
      await copyText(path);
      toast(t('pathCopied'), 'info');
    } catch (e) {
      toast(errText(e), 'err');
    }
  }

  return {
    toast, holdToast, canScan, scan, stop, onScanProgress, onDeleteProgress, askClean, cancelClean, clean, restoreClean, undo,
    reveal, copyPath,
  };
}
