// The scan and clean flows, the progress events and the toast: each turns input
// into actions on the store, with the backend calls in between. Texts are composed
// here, when they happen, in the language current then.
import { t } from './i18n.js';
import { fmtSize, percent, groupDigits, errText } from './format.js';
import { copyText } from './clipboard.js';
import { isStopped, failureReason } from './failures.js';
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

// `clock` gives the time (ms) a new list is read against: ages and the filter.
export function createFlows({ dispatch, getState }, backend, clock = () => Date.now()) {
  let hideTimer = 0;

  // The one transient message: a new one replaces the last and stays 4000 ms.
  function toast(message, kind = '') {
    dispatch({ type: 'toast', text: String(message), kind });
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => dispatch({ type: 'toastHide' }), 4000);
  }

  // Only one scan at a time, and none while a clean runs or is being confirmed.
  const canScan = () => getState().phase === 'idle';

  // True when the scan answered its report.
  async function scan(rootText) {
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
    const dirs = Array.isArray(report?.dirs) ? report.dirs : [];
    dispatch({ type: 'scanDone', dirs, now: clock() });
    // The list's index, once the list is painted: the first tick then costs no more than the next.
    requestAnimationFrame(() => setTimeout(() => dirIndex(dirs), 0));
    const { text, kind } = scanOutcome(report, dirs, getState().sizes);
    toast(text, kind);
    return true;
  }

  function onScanProgress(p) {
    if (!p) return;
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
  }

  // The bytes the running clean expects to go (the scan's apparent sizes of what was
  // sent, the measure its progress counts in).
  let planned = 0;

  // The bar goes by folders done, or by bytes when a long folder reports from inside.
  function onDeleteProgress(p) {
    if (!p) return;
    const byBytes = planned > 0 ? Math.min(99, Math.floor((Number(p.bytes_so_far) / planned) * 100)) : 0;
    dispatch({
      type: 'progress',
      pulse: false,
      width: Math.max(percent(p.done, p.total), byBytes || 0),
      line: t('deleting', { done: p.done, total: p.total, size: fmtSize(p.bytes_so_far), current: p.current }),
    });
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
      dispatch({ type: 'cleanFailed' });
      toast(t('deleteFailed', { err: errText(e) }), 'err');
      return;
    }
    const failures = Array.isArray(report?.failed) ? report.failed : [];
    // The backend works through the paths in the order sent; a stopped clean
    // answers for the first ones only, and the rest were never touched.
    const reached = Number.isInteger(report?.ok) ? report.ok + failures.length : paths.length;
    const skipped = reached < paths.length ? paths.slice(reached) : [];
    dispatch({ type: 'cleanDone', sent: paths, failed: failures, skipped, now: clock() });
    const size = cleanedSize(report, permanent, getState().sizes);
    // The first failure's reason, so the window says why and not only how many.
    const first = failures.find((f) => f && typeof f.path === 'string');
    const why = first ? t('firstFailure', { err: failureReason(failureOf(first)), path: first.path }) : '';
    if (skipped.length > 0) {
      let text = t(permanent ? 'deleteStopped' : 'trashStopped', { size, ok: report.ok, left: skipped.length });
      if (failures.length > 0) {
        text += t('stoppedFailed', { failed: failures.length }) + why;
        console.warn('删除失败:', failures);
      }
      toast(text, failures.length > 0 ? 'err' : 'info');
    } else if (failures.length > 0) {
      const key = permanent ? 'deletePartial' : 'trashPartial';
      toast(t(key, { size, ok: report.ok, failed: failures.length }) + why, 'err');
      console.warn('删除失败:', failures);
    } else {
      toast(t(permanent ? 'deleteDone' : 'trashDone', { size, ok: report?.ok }), 'ok');
    }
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

  return { toast, canScan, scan, stop, onScanProgress, onDeleteProgress, askClean, cancelClean, clean, reveal, copyPath };
}
