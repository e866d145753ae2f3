// The list's pointer and keys, turned into actions on the store.
// - A click anywhere on a folder's line ticks it, except on its path, which is
//   text to select and copy; shift-click gives the lines from the last one clicked
//   the state the clicked one takes. A head's box ticks its group, the rest of the
//   head opens or closes it.
// - The list is one Tab stop; arrows, Home/End and Page keys move the active line,
//   Space ticks it, Enter (or Right/Left) opens or closes a group, the menu key or
//   Shift+F10 opens the folder's menu. Focus stays on the list whatever is redrawn.
// - The right button, or the folder's small button, offers the file manager and
//   copying the path.
export function bindList({ listEl, list, dispatch, getState, menu, flows }) {
  // The folder last clicked, one end of a shift-click range, in the list and view it
  // was clicked in: a new scan or another view starts without one.
  let anchor = null;
  let anchorIn = null;
  const listNow = () => {
    const s = getState();
    return `${s.scans}|${s.view}`;
  };

  const focusList = () => listEl.focus({ preventScroll: true });
  const onPath = (target) => target instanceof Element && target.closest('.path') !== null;
  const isFolder = (hit) => hit.line.type !== 'head';

  // The folders' paths between two lines, both included, in list order.
  function rangePaths(a, b) {
    const paths = [];
    for (let i = Math.min(a, b); i <= Math.max(a, b); i += 1) {
      const { dir } = list.at(i);
      if (dir) paths.push(dir.path);
    }
    return paths;
  }

  function tickLine(hit, shift) {
    if (!isFolder(hit)) {
      dispatch({ type: 'tick', paths: hit.entry.paths, bulk: true });
      return;
    }
    const from = shift && anchor !== null && anchorIn === listNow() ? list.find(anchor) : -1;
    if (from >= 0 && from !== hit.index) {
      dispatch({ type: 'tickRange', paths: rangePaths(from, hit.index), on: !hit.entry.ticked });
    } else {
      dispatch({ type: 'tick', paths: [hit.entry.path] });
    }
    anchor = hit.entry.path;
    anchorIn = listNow();
  }

  // Keeps clicks from moving focus into a box or button, and from starting a
  // selection anywhere but on a path.
  listEl.addEventListener('mousedown', (ev) => {
    if (onPath(ev.target) || ev.button !== 0) return;
    ev.preventDefault();
    focusList();
  });

  listEl.addEventListener('click', (ev) => {
    const hit = list.lineOf(ev.target);
    if (!hit) return;
    // Boxes show the state, drawn on the next frame, never their own toggle.
    if (ev.target instanceof HTMLInputElement) ev.preventDefault();
    list.touch(hit.index);
    if (ev.target.closest('.reveal-btn')) {
      flows.reveal(hit.entry.path);
      return;
    }
    if (hit.line.type === 'head' && !(ev.target instanceof HTMLInputElement)) {
      dispatch({ type: 'toggleGroup', key: hit.entry.key });
      return;
    }
    if (onPath(ev.target)) return;
    tickLine(hit, ev.shiftKey);
  });

  listEl.addEventListener('contextmenu', (ev) => {
    const hit = list.lineOf(ev.target);
    if (!hit || !isFolder(hit)) return;
    ev.preventDefault();
    list.touch(hit.index);
    menu.open(ev.clientX, ev.clientY, hit.entry.path, focusList);
  });

  const move = list.activate;

  listEl.addEventListener('keydown', (ev) => {
    if (ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    // Keys come faster than frames: each acts on the list as the keys before it left it.
    list.draw(getState());
    const n = list.count();
    if (n === 0) return;
    const at = list.active();
    const hit = at >= 0 ? list.line(at) : null;
    const page = list.linesPerScreen();
    switch (ev.key) {
      case 'ArrowDown': move(at < 0 ? 0 : at + 1); break;
      case 'ArrowUp': move(at < 0 ? 0 : at - 1); break;
      case 'Home': move(0); break;
      case 'End': move(n - 1); break;
      case 'PageDown': move(at < 0 ? page : at + page); break;
      case 'PageUp': move(at < 0 ? 0 : at - page); break;
      case ' ':
        if (hit) tickLine(hit, ev.shiftKey);
        else move(0);
        break;
      case 'Enter':
        if (hit && hit.line.type === 'head') dispatch({ type: 'toggleGroup', key: hit.entry.key });
        break;
      case 'ArrowRight':
        if (hit && hit.line.type === 'head' && !hit.entry.open) dispatch({ type: 'toggleGroup', key: hit.entry.key });
        break;
      case 'ArrowLeft':
        if (hit && hit.line.type === 'head' && hit.entry.open) dispatch({ type: 'toggleGroup', key: hit.entry.key });
        else if (hit && hit.line.type === 'row') move(list.find(hit.entry.group));
        break;
      case 'ContextMenu':
      case 'F10':
        if (ev.key === 'F10' && !ev.shiftKey) return;
        if (hit && isFolder(hit)) {
          const node = list.element(at);
          const r = node ? node.getBoundingClientRect() : listEl.getBoundingClientRect();
          menu.open(r.left + 40, r.bottom, hit.entry.path, focusList);
        }
        break;
      default:
        return;
    }
    ev.preventDefault();
  });
}
