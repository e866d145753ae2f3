// The backend, reached through the bridge the window injects (window.vornix).
// The only module that touches it. Without a bridge (the page opened elsewhere)
// commands fail with a text, listening does nothing and the picker yields nothing.
const bridge = () => window.vornix;

// The command's result; a failure carries the backend's error text.
export function invoke(command, args) {
  try {
    return Promise.resolve(bridge().core.invoke(command, args));
  } catch (e) {
    return Promise.reject(e);
  }
}

// Calls handler(payload) for every event `name`, for the page's lifetime.
export function listen(name, handler) {
  try {
    Promise.resolve(bridge().event.listen(name, (ev) => handler(ev && ev.payload))).catch(() => {});
  } catch (_) { /* no bridge */ }
}

// The folder the user picked, or null when the picker was cancelled or failed.
export async function pickFolder(title) {
  try {
    const chosen = await bridge().dialog.open({ directory: true, multiple: false, title });
    return typeof chosen === 'string' && chosen !== '' ? chosen : null;
  } catch (_) {
    return null;
  }
}
