// Views draw from the state on the next animation frame, all in one pass: any
// number of actions between two frames (a burst of progress events, say) cost one
// drawing, and nothing is drawn that the user would not see.
// Answers { latest }: `latest(apply)` makes an input for what may come many times a
// frame (progress events): its `push(value)` only keeps the value and asks for a
// frame; `apply` runs once, at the start of that frame's drawing, with the last one
// pushed. `drop()` forgets a value not yet applied (its job has ended).
export function drawOnFrames(store, views) {
  let queued = false;
  const inputs = new Set();
  const draw = () => {
    // The drawing is still queued while they dispatch: no second frame is asked for.
    for (const flush of inputs) flush();
    queued = false;
    const state = store.getState();
    for (const view of views) view(state);
  };
  const queue = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(draw);
  };
  store.subscribe(queue);
  queue();

  function latest(apply) {
    let value;
    const flush = () => {
      inputs.delete(flush);
      const v = value;
      value = undefined;
      apply(v);
    };
    return {
      push(v) {
        value = v;
        inputs.add(flush);
        queue();
      },
      drop() {
        value = undefined;
        inputs.delete(flush);
      },
    };
  }
  return { latest };
}

// A view that draws only when one of its inputs changed (compared by identity,
// which the store's replace-never-mutate rule makes exact).
export function memo(inputs, draw) {
  let last = null;
  return (state) => {
    const now = inputs(state);
    if (last && now.every((v, i) => v === last[i])) return;
    last = now;
    draw(...now);
  };
}
