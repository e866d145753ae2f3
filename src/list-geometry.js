// Where each line of the list sits: every line has a fixed height, so the list's
// full height and the lines in any stretch of it are known without drawing it.
// Pure arithmetic; the heights here and in styles.css are one agreement.

// In px: space above the first box, between boxes and below the last, a box's
// border, a head (a group's, or a flat item's) and a row of an open group.
export const GEOMETRY = Object.freeze({ pad: 8, gap: 8, border: 1, head: 42, row: 34 });

// `lines` as listLines gives them. Answers the list's height, each line's top and
// height, and the first line whose bottom is below a given y (length when none).
export function placeLines(lines, g = GEOMETRY) {
  const n = lines.length;
  const boxed = g.head + 2 * g.border + g.gap; // a box of one line, with the gap after it
  if (lines.uniform) {
    return {
      height: n ? g.pad + n * boxed - g.gap + g.pad : 0,
      top: (i) => g.pad + g.border + i * boxed,
      lineHeight: () => g.head,
      lineAt: (y) => Math.min(n, Math.max(0, Math.floor((y - g.pad - g.border - g.head) / boxed) + 1)),
    };
  }
  const tops = new Float64Array(n);
  const rows = new Uint8Array(n);
  let y = g.pad;
  for (let i = 0; i < n; i += 1) {
    if (lines.isRow(i)) {
      rows[i] = 1;
      tops[i] = y;
      y += g.row;
    } else {
      y += g.border;
      tops[i] = y;
      y += g.head;
    }
    if (lines.isLast(i)) y += g.border + g.gap;
  }
  const lineHeight = (i) => (rows[i] ? g.row : g.head);
  return {
    height: n ? y - g.gap + g.pad : 0,
    top: (i) => tops[i],
    lineHeight,
    lineAt(at) {
      let lo = 0;
      let hi = n;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (tops[mid] + lineHeight(mid) <= at) lo = mid + 1;
        else hi = mid;
      }
      return lo;
    },
  };
}

// The lines [first, end) that meet the band [from, to).
export function linesIn(place, count, from, to) {
  const first = place.lineAt(from);
  let end = first;
  while (end < count && place.top(end) < to) end += 1;
  return { first, end };
}
