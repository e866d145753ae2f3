// What the page remembers between starts (language, list choices, the last
// folder scanned). Storage can be unavailable or refuse (a private scheme
// without storage, a full quota): the page then simply forgets.
export function recall(key) {
  try { return window.localStorage.getItem(key); } catch (_) { return null; }
}

export function remember(key, value) {
  try { window.localStorage.setItem(key, String(value)); } catch (_) { /* not remembered */ }
}
