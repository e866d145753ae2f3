// The page's state: one object, replaced by the reducer on every action and
// never changed in place, so a view can tell what changed by identity.

export const initialState = Object.freeze({
  phase: 'idle', // idle | scanning | confirming | cleaning
  // What the last scan left: start (none yet), found, nothing, failed.
  outcome: 'start',
  // Folders of the last scan minus those cleaned since, in report order (largest first).
  dirs: [],
  // Ticked paths in ticking order: the clean sends them in this order.
  selected: new Set(),
  view: 'project', // project | type | all
  openGroups: new Set(), // keys "view:name" of expanded groups
  permanent: false, // the dialog's choice, reset at each opening
  // The scan button's label while a scan runs: it keeps the language the scan started in.
  busyLabel: '',
  // The progress line keeps the language of the event that wrote it.
  progress: Object.freeze({ pulse: false, width: null, line: '' }),
  toast: Object.freeze({ text: '', kind: '', shown: false }),
  // A new object on every language switch, also to the same language: the switch
  // re-texts marked elements that some views write too, so those must draw again.
  lang: Object.freeze({ code: '' }),
});

const knownPaths = new WeakMap();
function pathsOf(dirs) {
  let set = knownPaths.get(dirs);
  if (!set) knownPaths.set(dirs, (set = new Set(dirs.map((d) => d.path))));
  return set;
}

// Ticking paths: when every one is ticked they are all unticked, otherwise the
// missing ones are added (a ticked path keeps its place). Paths no longer in the
// list (a click on a row drawn before the list changed) are ignored.
function tick(state, paths) {
  const known = pathsOf(state.dirs);
  const live = paths.filter((p) => known.has(p));
  if (live.length === 0) return state;
  const selected = new Set(state.selected);
  if (live.every((p) => state.selected.has(p))) for (const p of live) selected.delete(p);
  else for (const p of live) selected.add(p);
  return { ...state, selected };
}

function cleaned(state, sent, failed) {
  const kept = new Set(failed);
  const gone = new Set(sent);
  const dirs = state.dirs.filter((d) => !gone.has(d.path) || kept.has(d.path));
  const remaining = pathsOf(dirs);
  // Only the failed folders stay ticked, ticks made during the clean included.
  const selected = new Set(failed.filter((p) => remaining.has(p)));
  return { ...state, phase: 'idle', dirs, selected };
}

export function reduce(state, action) {
  switch (action.type) {
    case 'lang':
      return { ...state, lang: { code: action.code } };

    case 'scanStart':
      if (state.phase !== 'idle') return state;
      return {
        ...state,
        phase: 'scanning',
        dirs: [],
        selected: new Set(),
        busyLabel: action.label,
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
      return {
        ...state,
        phase: 'idle',
        outcome: action.dirs.length > 0 ? 'found' : 'nothing',
        dirs: action.dirs,
        selected: new Set(),
        openGroups: new Set(),
      };
    case 'scanFailed':
      return { ...state, phase: 'idle', outcome: 'failed' };

    case 'tick':
      return tick(state, action.paths);
    case 'toggleGroup': {
      const openGroups = new Set(state.openGroups);
      if (!openGroups.delete(action.key)) openGroups.add(action.key);
      return { ...state, openGroups };
    }
    case 'view':
      return state.view === action.view ? state : { ...state, view: action.view };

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
      return { ...state, phase: 'cleaning', progress: { pulse: false, width: 0, line: '' } };
    case 'cleanDone':
      return cleaned(state, action.sent, action.failed);
    case 'cleanFailed':
      return { ...state, phase: 'idle' };

    case 'toast':
      return { ...state, toast: { text: action.text, kind: action.kind || '', shown: true } };
    case 'toastHide':
      return state.toast.shown ? { ...state, toast: { ...state.toast, shown: false } } : state;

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
