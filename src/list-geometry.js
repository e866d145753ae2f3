// Where each line of the list sits: every line has a fixed height, so the list's
// full height and the lines in any stretch of it are known without drawing it.
// Pure arithmetic; the heights here and in styles.css are one agreement.

// In px: space above the first box, between boxes and below the last, a box's
// border, a head (a group's, or a flat item's) and a row of an open group.
export const GEOMETRY = Object.freeze({ pad: 8, gap: 8, border: 1, head: 42, row: 34 });

// `lines` as listLines gives them. Answers each line's top and the list's height.
export function placeLines(lines, g = GEOMETRY) {
  const n = lines.length;
  const tops = new Float64Array(n);
  let y = g.pad;
  for (let i = 0; i < n; i += 1) {
    const line = lines[i];
    if (line.type === 'row') {
      tops[i] = y;
      y += g.row;
    } else {
      y += g.border;
      tops[i] = y;
      y += g.head;
    }
    if (line.last) y += g.border + g.gap;
  }
  return { tops, height: n ? y - g.gap + g.pad : 0 };
}

export const lineHeight = (line, g = GEOMETRY) => (line.type === 'row' ? g.row : g.head);

// The first line whose bottom is below `y` (n when none).
export function lineAt(tops, lines, y, g = GEOMETRY) {
  let lo = 0;
  let hi = tops.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid] + lineHeight(lines[mid], g) <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The lines [first, end) that meet the band [from, to).
export function linesIn(tops, lines, from, to, g = GEOMETRY) {
  const first = lineAt(tops, lines, from, g);
  let end = first;
  while (end < tops.length && tops[end] < to) end += 1;
  return { first, end };
}
