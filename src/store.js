// The page's state: one object, replaced by the reducer on every action and
// never changed in place, so a view can tell what changed by identity.
import { isTracked, dirIndex } from './derive.js';
import { DEFAULT_CHOICES, validSort, validMinAge, validSizes } from './filters.js';

export const initialState = Object.freeze({
  phase: 'idle', // idle | scanning | confirming | cleaning | restoring
  // What the last scan left: start (none yet), found, nothing, failed.
  outcome: 'start',
  // The root of the list shown, as it was sent to the scan ('' before any).
  root: '',
  // The last scan's folders as it reported them: a restored folder goes back into
  // the list in its place, with the record the scan made of it.
  scanned: [],
  // Folders of the last scan minus those cleaned since, in report order (largest first).
  dirs: [],
  // Ticked paths in ticking order: the clean sends them in this order.
  selected: new Set(),
  view: 'project', // project | type | all
  // The list's order (size | age | name) and filter (days a project was left alone, 0 = off).
  sort: DEFAULT_CHOICES.sort,
  minAge: DEFAULT_CHOICES.minAge,
  // Which size every figure shows: disk (the space taken) | apparent (the files' length).
  sizes: DEFAULT_CHOICES.sizes,
  // The clock (ms) ages and the filter are read against. Actions that draw the list
  // anew bring the time they happened (`now`), so one drawing reads one clock and
  // a tick never moves a folder in or out of the filter.
  now: 0,
  openGroups: new Set(), // keys "view:name" of expanded groups
  // Counts the scans that answered: a new list is shown from its top.
  scans: 0,
  // Why each folder the last clean could not remove stayed: path -> the backend's text.
  failures: new Map(),
  permanent: false, // the dialog's choice, reset at each opening
  // The scan button's label while a scan runs: it keeps the language the scan started in.
  busyLabel: '',
  // A stop was asked for the running job: one cancel per job, the job ends through its answer.
  stopping: false,
  // The progress line keeps the language of the event that wrote it.
  progress: Object.freeze({ pulse: false, width: null, line: '' }),
  // `action`: what its button offers (null: none), `{ type: 'undo', id }` restores the
  // clean of that history entry. `seq` tells one toast from the next.
  toast: Object.freeze({ text: '', kind: '', shown: false, action: null, seq: 0 }),
  // The History panel: `entries` null until the first answer; `busy` the id of the
  // entry a command runs for; `confirm` the id whose purge awaits a yes; `note` the
  // last command's outcome ({ text, kind }), shown in the panel.
  // `now`: the clock (ms) the entries' ages are read against, taken when they came.
  history: Object.freeze({
    open: false, loading: false, entries: null, now: 0, error: '', busy: '', confirm: '', note: null,
  }),
  // A new object on every language switch, also to the same language: the switch
  // re-texts marked elements that some views write too, so those must draw again.
  lang: Object.freeze({ code: '' }),
});

// Ticking paths: when every one is ticked they are all unticked, otherwise the
// missing ones are added (a ticked path keeps its place). Paths no longer in the
// list (a click on a row drawn before the list changed) are ignored. A bulk tick (a
// group's box) never adds a folder git tracks files in, and does not wait for one
// to clear the group: only the folder's own box ticks it.
function tick(state, paths, bulk) {
  const index = dirIndex(state.dirs);
  const live = paths.filter((p) => index.has(p));
  if (live.length === 0) return state;
  const addable = bulk ? live.filter((p) => !isTracked(index.get(p))) : live;
  const selected = new Set(state.selected);
  if (addable.every((p) => state.selected.has(p))) {
    let removed = false;
    for (const p of live) removed = selected.delete(p) || removed;
    if (!removed) return state;
  } else {
    for (const p of addable) selected.add(p);
  }
  return { ...state, selected };
}

// A range of rows (shift-click) takes one state: `on` adds the folders not yet
// ticked, except those git tracks files in (as a group tick), off removes them all.
function tickRange(state, paths, on) {
  const index = dirIndex(state.dirs);
  const selected = new Set(state.selected);
  let changed = false;
  for (const p of paths) {
    const d = index.get(p);
    if (!d) continue;
    if (on && !isTracked(d) && !selected.has(p)) {
      selected.add(p);
      changed = true;
    } else if (!on && selected.delete(p)) {
      changed = true;
    }
  }
  return changed ? { ...state, selected } : state;
}

// The action's clock, when it brings one.
const clocked = (state, action) => (action.now === undefined ? state : { ...state, now: action.now });

// `failed`: the report's failures ({path, error, kind}, or bare paths) in the order sent;
// `skipped`: sent paths a stopped clean never reached. Both stay, and the failed
// ones show why.
// A failed folder of a clean report as the store keeps it: its kind and the
// backend's text, both '' when the report names only the path.
export function failureOf(f) {
  if (typeof f === 'string') return { kind: '', error: '' };
  return { kind: typeof f?.kind === 'string' ? f.kind : '', error: String(f?.error ?? '') };
}

function cleaned(state, sent, failed, skipped = []) {
  const failures = new Map();
  for (const f of failed) {
    if (typeof f === 'string') failures.set(f, failureOf(f));
    else if (f && typeof f.path === 'string') failures.set(f.path, failureOf(f));
  }
  const left = [...failures.keys(), ...skipped];
  const kept = new Set(left);
  const gone = new Set(sent);
  const dirs = state.dirs.filter((d) => !gone.has(d.path) || kept.has(d.path));
  const remaining = dirIndex(dirs);
  // Only the folders left stay ticked, ticks made during the clean included.
  const selected = new Set(left.filter((p) => remaining.has(p)));
  return { ...state, phase: 'idle', dirs, selected, failures };
}

// Restored folders the scan listed come back with their records, in the report's
// order; those ticked or failed before stay as they are now (unticked, no reason).
function restored(state, paths) {
  const back = new Set(paths);
  const live = dirIndex(state.dirs);
  let missing = false;
  for (const p of back) if (!live.has(p)) missing = true;
  const failures = new Map(state.failures);
  let forgot = false;
  for (const p of back) forgot = failures.delete(p) || forgot;
  const next = { ...state, phase: 'idle', failures: forgot ? failures : state.failures };
  if (!missing) return next;
  const dirs = state.scanned.filter((d) => live.has(d.path) || back.has(d.path));
  return dirs.length === state.dirs.length ? next : { ...next, dirs };
}

// The panel's state, replaced like the rest.
const panel = (state, changes) => ({ ...state, history: { ...state.history, ...changes } });

export function reduce(state, action) {
  switch (action.type) {
    case 'lang':
      return clocked({ ...state, lang: { code: action.code } }, action);

    case 'scanStart':
      if (state.phase !== 'idle') return state;
      return {
        ...state,
        phase: 'scanning',
        root: '',
        scanned: [],
        dirs: [],
        selected: new Set(),
        busyLabel: action.label,
        stopping: false,
        progress: { pulse: true, width: 0, line: action.line },
      };
    case 'progress':
      return {
        ...state,
        progress: {
          pulse: action.pulse,
          // The sweep leaves the width as it was; the bar shows it again afterwards.
          width: action.width ?? state.progress.width,
          line: action.line,
        },
      };
    case 'scanDone':
      return clocked({
        ...state,
        phase: 'idle',
        outcome: action.dirs.length > 0 ? 'found' : 'nothing',
        root: typeof action.root === 'string' ? action.root : '',
        scanned: action.dirs,
        dirs: action.dirs,
        selected: new Set(),
        openGroups: new Set(),
        scans: state.scans + 1,
        failures: new Map(),
      }, action);
    case 'scanFailed':
      return { ...state, phase: 'idle', outcome: 'failed' };
    // A stopped scan leaves what its start left: no results, the start text.
    case 'scanStopped':
      return { ...state, phase: 'idle', outcome: 'start' };
    case 'stop':
      if ((state.phase !== 'scanning' && state.phase !== 'cleaning') || state.stopping) return state;
      return { ...state, stopping: true };
    // The cancel did not reach the backend: the button may be pressed again.
    case 'stopFailed':
      return state.stopping ? { ...state, stopping: false } : state;

    case 'tick':
      return tick(state, action.paths, action.bulk === true);
    case 'tickRange':
      return tickRange(state, action.paths, action.on === true);
    case 'toggleGroup': {
      const openGroups = new Set(state.openGroups);
      if (!openGroups.delete(action.key)) openGroups.add(action.key);
      return { ...state, openGroups };
    }
    case 'view':
      return state.view === action.view ? state : clocked({ ...state, view: action.view }, action);
    // Choices the page does not offer are ignored. The selection stays as it is:
    // folders the filter hides remain ticked.
    case 'sort': {
      const sort = validSort(action.sort);
      return sort === null || sort === state.sort ? state : clocked({ ...state, sort }, action);
    }
    case 'minAge': {
      const minAge = validMinAge(action.minAge);
      return minAge === null || minAge === state.minAge ? state : clocked({ ...state, minAge }, action);
    }
    case 'sizes': {
      const sizes = validSizes(action.sizes);
      return sizes === null || sizes === state.sizes ? state : clocked({ ...state, sizes }, action);
    }

    case 'askClean':
      if (state.phase !== 'idle' || state.selected.size === 0) return state;
      return { ...state, phase: 'confirming', permanent: false };
    case 'permanent':
      return { ...state, permanent: action.on };
    case 'cancelClean':
      return state.phase === 'confirming' ? { ...state, phase: 'idle' } : state;
    case 'cleanStart':
      if (state.phase !== 'confirming') return state;
      // No line of its own until the first event: the last scan's path would mislead.
      return { ...state, phase: 'cleaning', stopping: false, progress: { pulse: false, width: 0, line: '' } };
    case 'cleanDone':
      return clocked(cleaned(state, action.sent, action.failed, action.skipped), action);
    case 'cleanFailed':
      return { ...state, phase: 'idle' };

    // A restore moves folders back where the list shows them: nothing else may run meanwhile.
    case 'restoreStart':
      return state.phase === 'idle' ? { ...state, phase: 'restoring' } : state;
    case 'restoreDone':
      return state.phase === 'restoring' ? clocked(restored(state, action.paths), action) : state;
    case 'restoreFailed':
      return state.phase === 'restoring' ? { ...state, phase: 'idle' } : state;

    case 'toast':
      return {
        ...state,
        toast: { text: action.text, kind: action.kind || '', shown: true, action: action.action ?? null, seq: state.toast.seq + 1 },
      };
    // An action found after the toast showed joins it, unless another toast came meanwhile.
    case 'toastAction':
      if (!state.toast.shown || state.toast.seq !== action.seq) return state;
      return { ...state, toast: { ...state.toast, action: action.action } };
    case 'toastHide':
      return state.toast.shown ? { ...state, toast: { ...state.toast, shown: false } } : state;

    case 'historyOpen':
      return panel(state, { open: true, loading: true, error: '', busy: '', confirm: '', note: null });
    case 'historyClose':
      return state.history.open ? panel(state, { open: false, confirm: '' }) : state;
    case 'historyLoaded':
      return panel(state, { loading: false, entries: action.entries, now: action.now ?? state.history.now, error: '' });
    case 'historyLoadFailed':
      return panel(state, { loading: false, error: action.text });
    // Asking before a purge: one entry at a time, none while a command runs.
    case 'historyConfirm':
      if (action.id && state.history.busy) return state;
      return state.history.confirm === action.id ? state : panel(state, { confirm: action.id });
    case 'historyBusy':
      return panel(state, { busy: action.id, confirm: '', note: null });
    case 'historyNote':
      return panel(state, { busy: '', note: action.note });

    default:
      throw new Error(`unknown action ${action.type}`);
  }
}

export function createStore(reducer, state) {
  const listeners = [];
  return {
    getState: () => state,
    dispatch(action) {
      const next = reducer(state, action);
      if (next === state) return;
      state = next;
      for (const fn of listeners) fn(state);
    },
    subscribe: (fn) => listeners.push(fn),
  };
}
