// What the views show, computed from the state: pure functions, no DOM, no texts.
import { projectTimeOf, untouchedFor, sortDirs, sortGroups } from './filters.js';

export const bytesOf = (d) => Number(d.bytes) || 0;
export const artifactsOf = (d) => (Array.isArray(d.artifacts) ? d.artifacts : []);
// An older backend sends no verdict: such a folder is taken as confirmed (no tag).
export const verdictOf = (d) => (d.verdict === 'tracked' || d.verdict === 'name-only' ? d.verdict : 'confirmed');
export const isTracked = (d) => d.verdict === 'tracked';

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
// first. Both sorts are stable: equal sizes keep the report's order. A group's `age`
// is the newest project time of its folders (0 when none is known).
function groupByUncached(dirs, field) {
  const groups = new Map();
  for (const d of dirs) {
    const name = String(d[field] ?? '');
    let g = groups.get(name);
    if (!g) groups.set(name, (g = { name, rows: [], size: 0, age: 0 }));
    g.rows.push(d);
    g.size += bytesOf(d);
    const t = projectTimeOf(d);
    if (t > g.age) g.age = t;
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

// What a view lists under the filter and sort: the flat folders or the groups. With
// neither set, the report's order and the cached grouping, as before there were any.
// One arrangement is kept per list, so ticks and expanded groups reuse it; the clock
// matters only to the filter, the language only to the name order.
const arranged = new WeakMap();
function arrange(dirs, view, { sort, minAge, now, lang }) {
  const field = view === 'all' ? null : fieldOfView(view);
  if (sort === 'size' && !minAge) return field ? groupBy(dirs, field) : dirs;
  const key = `${field}|${sort}|${minAge}|${minAge ? now : ''}|${sort === 'name' ? lang : ''}`;
  const hit = arranged.get(dirs);
  if (hit && hit.key === key) return hit.value;
  const shown = minAge ? dirs.filter(untouchedFor(minAge, now)) : dirs;
  let value;
  if (field) value = sortGroups(groupByUncached(shown, field), sort, lang);
  else value = sort === 'size' ? shown : sortDirs(shown, sort, lang);
  arranged.set(dirs, { key, value });
  return value;
}

function choicesOf(state) {
  return {
    sort: state.sort ?? 'size',
    minAge: state.minAge ?? 0,
    now: state.now ?? 0,
    lang: state.lang?.code ?? '',
  };
}

// A group's box counts the folders a group tick would add, so folders git tracks files
// in are left out of "on"; "off" still means nothing in the group is ticked.
function groupTick(rows, selected) {
  let ticked = 0;
  let free = 0;
  let freeTicked = 0;
  for (const d of rows) {
    const on = selected.has(d.path);
    if (on) ticked += 1;
    if (!isTracked(d)) {
      free += 1;
      if (on) freeTicked += 1;
    }
  }
  if (ticked === 0) return 'off';
  return freeTicked === free && (free > 0 || ticked === rows.length) ? 'on' : 'mixed';
}

// The list as one flat sequence in drawing order, for whatever draws it (a windowed
// list only has to skip the rows whose `open` is false):
//   grouped views: per group a head {type 'head', key, name, count, size, bar, age, tick, open, paths},
//     then its rows {type 'row', key, group, path, tag, artifacts, verdict, age, bytes, ticked, open};
//   the flat view: per folder an item {type 'item', key, path, tag, artifacts, verdict, age, bytes, bar, ticked}.
// `bar` is a percentage of the largest entry (of 1 byte when that is 0); `tick` is on, off or mixed;
// `age` is the project's last work in seconds since 1970 (a head's: its newest), 0 when unknown.
// The state's sort, minAge, now and lang pick and order what is listed (see filters.js).
export function listEntries(state) {
  const { dirs, view, selected, openGroups } = state;
  const choices = choicesOf(state);
  const plain = choices.sort === 'size' && !choices.minAge;
  const out = [];
  if (view === 'all') {
    const items = arrange(dirs, view, choices);
    let ref = 1;
    if (plain) {
      const first = items.length ? bytesOf(items[0]) : 0;
      if (first > 0) ref = first;
    } else {
      for (const d of items) if (bytesOf(d) > ref) ref = bytesOf(d);
    }
    for (const d of items) {
      out.push({
        type: 'item', key: d.path, path: d.path, tag: String(d.kind ?? ''), artifacts: artifactsOf(d),
        verdict: verdictOf(d), age: projectTimeOf(d),
        bytes: bytesOf(d), bar: barOf(bytesOf(d), ref), ticked: selected.has(d.path),
      });
    }
    return out;
  }
  const groups = arrange(dirs, view, choices);
  let ref = 1;
  if (plain) {
    if (groups.length && groups[0].size > 0) ref = groups[0].size;
  } else {
    for (const g of groups) if (g.size > ref) ref = g.size;
  }
  // The row's tag is the other grouping: the folder name by project, the project by type.
  const tagField = view === 'type' ? 'project' : 'kind';
  for (const g of groups) {
    const key = groupKey(view, g.name);
    const open = openGroups.has(key);
    out.push({
      type: 'head', key, name: g.name, count: g.rows.length, size: g.size, bar: barOf(g.size, ref), age: g.age,
      tick: groupTick(g.rows, selected), open, paths: g.rows.map((d) => d.path),
    });
    for (const d of g.rows) {
      out.push({
        type: 'row', key: d.path, group: key, path: d.path, tag: String(d[tagField] ?? ''), artifacts: artifactsOf(d),
        verdict: verdictOf(d), age: projectTimeOf(d), bytes: bytesOf(d), ticked: selected.has(d.path), open,
      });
    }
  }
  return out;
}

// What the filter leaves out: how many folders show, and how many ticked ones it hides.
// Hidden folders stay ticked, count in the selected figure, and go with the next clean.
export function filterFacts({ dirs, selected, minAge, now }) {
  if (!minAge) return { shown: dirs.length, total: dirs.length, hiddenTicked: 0 };
  const keep = untouchedFor(minAge, now);
  let shown = 0;
  let hiddenTicked = 0;
  for (const d of dirs) {
    if (keep(d)) shown += 1;
    else if (selected.has(d.path)) hiddenTicked += 1;
  }
  return { shown, total: dirs.length, hiddenTicked };
}

// The ticked folders git tracks files in, in list order: the confirmation names each.
export const trackedTicked = (dirs, selected) => dirs.filter((d) => isTracked(d) && selected.has(d.path)).map((d) => d.path);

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
