// Text onto the system clipboard: the asynchronous clipboard where the page may
// use it, else a copy of a selected scratch field. Throws when both are refused.
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch (_) { /* refused or missing: the older way */ }
  const scratch = document.createElement('textarea');
  scratch.value = text;
  scratch.setAttribute('readonly', '');
  scratch.className = 'scratch';
  document.body.appendChild(scratch);
  const back = document.activeElement;
  scratch.select();
  const ok = document.execCommand('copy');
  scratch.remove();
  if (back instanceof HTMLElement) back.focus({ preventScroll: true });
  if (!ok) throw new Error('clipboard refused');
}
