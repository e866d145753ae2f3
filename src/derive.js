// What the views show, computed from the state: pure functions, no DOM, no texts.

export const bytesOf = (d) => Number(d.bytes) || 0;
export const artifactsOf = (d) => (Array.isArray(d.artifacts) ? d.artifacts : []);

export function totalBytes(dirs) {
  let sum = 0;
  for (const d of dirs) sum += bytesOf(d);
  return sum;
}

export function selectedBytes(dirs, selected) {
  let sum = 0;
  for (const d of dirs) if (selected.has(d.path)) sum += bytesOf(d);
  return sum;
}

const byBytesDesc = (a, b) => bytesOf(b) - bytesOf(a);

// Groups by the exact text of `field`, largest first, each with its folders largest
// first. Both sorts are stable: equal sizes keep the report's order.
function groupByUncached(dirs, field) {
  const groups = new Map();
  for (const d of dirs) {
    const name = String(d[field] ?? '');
    let g = groups.get(name);
    if (!g) groups.set(name, (g = { name, rows: [], size: 0 }));
    g.rows.push(d);
    g.size += bytesOf(d);
  }
  const list = [...groups.values()].sort((a, b) => b.size - a.size);
  for (const g of list) g.rows.sort(byBytesDesc);
  return list;
}

// A tick or an expanded group must not regroup the whole list.
const groupCache = new WeakMap();
export function groupBy(dirs, field) {
  let byField = groupCache.get(dirs);
  if (!byField) groupCache.set(dirs, (byField = new Map()));
  let groups = byField.get(field);
  if (!groups) byField.set(field, (groups = groupByUncached(dirs, field)));
  return groups;
}

export const groupKey = (view, name) => `${view}:${name}`;
export const fieldOfView = (view) => (view === 'type' ? 'kind' : 'project');

const barOf = (bytes, ref) => (bytes / ref) * 100;

// The list as one flat sequence in drawing order, for whatever draws it (a windowed
// list only has to skip the rows whose `open` is false):
//   grouped views: per group a head {type 'head', key, name, count, size, bar, tick, open, paths},
//     then its rows {type 'row', key, group, path, tag, artifacts, bytes, ticked, open};
//   the flat view: per folder an item {type 'item', key, path, tag, artifacts, bytes, bar, ticked}.
// `bar` is a percentage of the largest entry (of 1 byte when that is 0); `tick` is on, off or mixed.
export function listEntries({ dirs, view, selected, openGroups }) {
  const out = [];
  if (view === 'all') {
    const first = dirs.length ? bytesOf(dirs[0]) : 0;
    const ref = first > 0 ? first : 1;
    for (const d of dirs) {
      out.push({
        type: 'item', key: d.path, path: d.path, tag: String(d.kind ?? ''), artifacts: artifactsOf(d),
        bytes: bytesOf(d), bar: barOf(bytesOf(d), ref), ticked: selected.has(d.path),
      });
    }
    return out;
  }
  const groups = groupBy(dirs, fieldOfView(view));
  const ref = groups.length && groups[0].size > 0 ? groups[0].size : 1;
  // The row's tag is the other grouping: the folder name by project, the project by type.
  const tagField = view === 'type' ? 'project' : 'kind';
  for (const g of groups) {
    const key = groupKey(view, g.name);
    const open = openGroups.has(key);
    let ticked = 0;
    for (const d of g.rows) if (selected.has(d.path)) ticked += 1;
    out.push({
      type: 'head', key, name: g.name, count: g.rows.length, size: g.size, bar: barOf(g.size, ref),
      tick: ticked === 0 ? 'off' : ticked === g.rows.length ? 'on' : 'mixed', open, paths: g.rows.map((d) => d.path),
    });
    for (const d of g.rows) {
      out.push({
        type: 'row', key: d.path, group: key, path: d.path, tag: String(d[tagField] ?? ''), artifacts: artifactsOf(d),
        bytes: bytesOf(d), ticked: selected.has(d.path), open,
      });
    }
  }
  return out;
}

// What the confirmation states: how many folders, how much, and which hold
// installer or release files (in list order, at most five names in all).
export function cleanFacts(dirs, selected) {
  const risky = dirs.filter((d) => selected.has(d.path) && artifactsOf(d).length > 0);
  return {
    count: selected.size,
    bytes: selectedBytes(dirs, selected),
    risky: risky.length,
    files: risky.flatMap(artifactsOf).slice(0, 5),
  };
}
