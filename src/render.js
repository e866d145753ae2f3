// Views draw from the state on the next animation frame, all in one pass: any
// number of actions between two frames (a burst of progress events, say) cost one
// drawing, and nothing is drawn that the user would not see.
export function drawOnFrames(store, views) {
  let queued = false;
  const draw = () => {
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
