// window.vornix: the page's side of the bridge, injected before any page script.
//   core.invoke(command, args)  -> Promise of the command's result; rejects with its error text
//   event.listen(name, handler) -> Promise of an unlisten function; handler({event, payload})
//   dialog.open(options)        -> Promise of the chosen path, or null when cancelled
// The window calls __vornixDeliver([{event, payload}, ...]) with events in emission order;
// each handler gets that event object.
(() => {
  'use strict';
  const channel = window.webkit.messageHandlers.vornix;
  const post = channel.postMessage.bind(channel);

  const errorText = (e) => {
    if (typeof e === 'string') return e;
    if (e && typeof e.message === 'string') return e.message;
    return String(e);
  };

  // Every answer is JSON text, {ok: result} or {error: text}, so that an error
  // text arrives whole; every failure becomes a plain string.
  function call(message) {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(text).then(
      (answer) => {
        let reply;
        try {
          reply = JSON.parse(answer);
        } catch (e) {
          return Promise.reject(errorText(e));
        }
        return Object.hasOwn(reply, 'error') ? Promise.reject(String(reply.error)) : reply.ok;
      },
      (e) => Promise.reject(errorText(e)),
    );
  }

  const listeners = new Map();  // event name -> Set of handlers

  function listen(name, handler) {
    const key = String(name);
    if (typeof handler !== 'function') return Promise.reject('handler must be a function');
    let set = listeners.get(key);
    if (!set) listeners.set(key, (set = new Set()));
    // A wrapper, so listening twice with one function gives two subscriptions.
    const entry = (ev) => handler(ev);
    set.add(entry);
    return Promise.resolve(() => set.delete(entry));
  }

  function deliver(batch) {
    for (const ev of batch) {
      const set = listeners.get(ev.event);
      if (!set) continue;
      // A Set may be iterated while handlers unlisten: removed ones are skipped.
      for (const handler of set) {
        try {
          handler(ev);
        } catch (e) {
          // One failing handler must not cost the others their events.
          setTimeout(() => { throw e; });
        }
      }
    }
  }

  const freeze = Object.freeze;
  Object.defineProperty(window, 'vornix', {
    value: freeze({
      core: freeze({
        invoke: (command, args) => call({ op: 'invoke', command: String(command), args: args ?? {} }),
      }),
      event: freeze({ listen }),
      dialog: freeze({ open: (options) => call({ op: 'dialog', options: options ?? {} }) }),
    }),
  });
  Object.defineProperty(window, '__vornixDeliver', { value: deliver });
})();
