// A folder's small menu: show it in the file manager, copy its path. Opened at the
// pointer (or under the active line from the keyboard); any click elsewhere, a
// scroll, Escape or a choice closes it and gives focus back.
import { t } from './i18n.js';

export function rowMenu(menuEl, { reveal, copy }) {
  let path = null;
  let giveBack = null;
  const items = [...menuEl.querySelectorAll('button')];

  function close() {
    if (path === null) return;
    path = null;
    menuEl.classList.add('hidden');
    const back = giveBack;
    giveBack = null;
    if (back) back();
  }

  function open(x, y, forPath, onClose) {
    path = forPath;
    giveBack = onClose;
    for (const btn of items) btn.textContent = t(btn.dataset.action === 'reveal' ? 'reveal' : 'copyPath');
    menuEl.classList.remove('hidden');
    // Kept inside the window.
    const w = menuEl.offsetWidth;
    const h = menuEl.offsetHeight;
    menuEl.style.left = `${Math.max(0, Math.min(x, window.innerWidth - w - 4))}px`;
    menuEl.style.top = `${Math.max(0, Math.min(y, window.innerHeight - h - 4))}px`;
    items[0].focus();
  }

  menuEl.addEventListener('click', (ev) => {
    const btn = ev.target instanceof Element ? ev.target.closest('button') : null;
    if (!btn || path === null) return;
    const chosen = path;
    close();
    if (btn.dataset.action === 'reveal') reveal(chosen);
    else copy(chosen);
  });
  menuEl.addEventListener('keydown', (ev) => {
    const i = items.indexOf(document.activeElement);
    if (ev.key === 'Escape' || ev.key === 'Tab') close();
    else if (ev.key === 'ArrowDown') items[(i + 1) % items.length].focus();
    else if (ev.key === 'ArrowUp') items[(i + items.length - 1) % items.length].focus();
    else return;
    ev.preventDefault();
  });
  document.addEventListener('mousedown', (ev) => {
    if (path !== null && !menuEl.contains(ev.target)) close();
  }, true);
  document.addEventListener('scroll', close, true);
  window.addEventListener('blur', close);

  return { open, close };
}
