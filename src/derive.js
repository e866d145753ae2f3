// What the views show, computed from the state: pure functions, no DOM, no texts.
import { projectTimeOf, untouchedFor, sortDirs, sortGroups } from './filters.js';

// A folder's sizes: `bytes` is the files' apparent length, `disk_bytes` the space the
// folder takes, `freeable_bytes` what removing it gives back. An older backend sends
// only `bytes`, which then stands for the other two.
export const bytesOf = (d) => Number(d.bytes) || 0;
const known = (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0;
export const diskBytesOf = (d) => (known(d.disk_bytes) ? d.disk_bytes : bytesOf(d));
export const freeableBytesOf = (d) => (known(d.freeable_bytes) ? d.freeable_bytes : bytesOf(d));
// The size figures, bars and the size order show for the state's `sizes` choice.
export const measureOf = (sizes) => (sizes === 'apparent' ? bytesOf : diskBytesOf);
export const artifactsOf = (d) => (Array.isArray(d.artifacts) ? d.artifacts : []);
// An older backend sends no verdict: such a folder is taken as confirmed (no tag).
export const verdictOf = (d) => (d.verdict === 'tracked' || d.verdict === 'name-only' ? d.verdict : 'confirmed');
export const isTracked = (d) => d.verdict === 'tracked';

// A list's folders by path, built once per list (the first tick, or just after the
// list is first drawn): a tick then costs what it changes, not the list's length.
const indexes = new WeakMap();
export function dirIndex(dirs) {
  let index = indexes.get(dirs);
  if (!index) indexes.set(dirs, (index = new Map(dirs.map((d) => [d.path, d]))));
  return index;
}

// A value kept per list and per measure (or other key), computed on first use.
function cachedPer(cache, dirs, key, compute) {
  let byKey = cache.get(dirs);
  if (!byKey) cache.set(dirs, (byKey = new Map()));
  let value = byKey.get(key);
  if (value === undefined) byKey.set(key, (value = compute()));
  return value;
}

// `size` is a measure (bytesOf, diskBytesOf); the page's default is the space on disk.
const totals = new WeakMap();
export function totalBytes(dirs, size = diskBytesOf) {
  return cachedPer(totals, dirs, size, () => {
    let sum = 0;
    for (const d of dirs) sum += size(d);
    return sum;
  });
}

// Paths not in the list count nothing.
export function selectedBytes(dirs, selected, size = diskBytesOf) {
  const index = dirIndex(dirs);
  let sum = 0;
  for (const p of selected) {
    const d = index.get(p);
    if (d) sum += size(d);
  }
  return sum;
}

function largestFirst(dirs, size) {
  for (let i = 1; i < dirs.length; i += 1) if (size(dirs[i - 1]) < size(dirs[i])) return false;
  return true;
}

// The folders largest first by `size`; stable, so equal sizes keep the report's order.
// A report comes largest first by one of the measures: the list itself when in order.
const ordered = new WeakMap();
function bySize(dirs, size) {
  return cachedPer(ordered, dirs, size, () => (largestFirst(dirs, size) ? dirs : [...dirs].sort((a, b) => size(b) - size(a))));
}

// Groups by the exact text of `field`, largest first by `size`, each with its folders
// in the order given (see bySize). A group's `size` is its folders' sum by that
// measure, `bytes` and `disk` the apparent and on-disk sums; `age` is the newest
// project time of its folders (0 when none is known).
function groupByUncached(dirs, field, size) {
  const groups = new Map();
  for (const d of dirs) {
    const name = String(d[field] ?? '');
    let g = groups.get(name);
    if (!g) groups.set(name, (g = { name, rows: [], size: 0, bytes: 0, disk: 0, age: 0 }));
    g.rows.push(d);
    g.size += size(d);
    g.bytes += bytesOf(d);
    g.disk += diskBytesOf(d);
    const t = projectTimeOf(d);
    if (t > g.age) g.age = t;
  }
  return [...groups.values()].sort((a, b) => b.size - a.size);
}

// A tick or an expanded group must not regroup the whole list.
const groupCache = new WeakMap();
export function groupBy(dirs, field, size = diskBytesOf) {
  const byField = cachedPer(groupCache, dirs, size, () => new Map());
  let groups = byField.get(field);
  if (!groups) byField.set(field, (groups = groupByUncached(bySize(dirs, size), field, size)));
  return groups;
}

export const groupKey = (view, name) => `${view}:${name}`;
export const fieldOfView = (view) => (view === 'type' ? 'kind' : 'project');

const barOf = (bytes, ref) => (bytes / ref) * 100;

// What a view lists under the filter and sort: the flat folders or the groups. With
// neither set, the folders largest first by the size shown and the cached grouping.
// Other orders start from that one, so ties keep it. One arrangement is kept per
// list, so ticks and expanded groups reuse it; the clock matters only to the filter,
// the language only to the name order.
const arranged = new WeakMap();
function arrange(dirs, view, { sort, minAge, now, lang, sizes }) {
  const field = view === 'all' ? null : fieldOfView(view);
  const size = measureOf(sizes);
  if (sort === 'size' && !minAge) return field ? groupBy(dirs, field, size) : bySize(dirs, size);
  const key = `${field}|${sort}|${minAge}|${minAge ? now : ''}|${sort === 'name' ? lang : ''}|${sizes}`;
  const hit = arranged.get(dirs);
  if (hit && hit.key === key) return hit.value;
  const base = bySize(dirs, size);
  const shown = minAge ? base.filter(untouchedFor(minAge, now)) : base;
  let value;
  if (field) value = sortGroups(groupByUncached(shown, field, size), sort, lang);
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
    sizes: state.sizes === 'apparent' ? 'apparent' : 'disk',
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

// One entry of the list (see listEntries), built when it is drawn.
// `paths` is read when the head is clicked, not each time it is drawn.
function headEntry(view, g, ref, { selected, openGroups }) {
  const key = groupKey(view, g.name);
  const entry = {
    type: 'head', key, name: g.name, count: g.rows.length, size: g.size, apparent: g.bytes, disk: g.disk,
    bar: barOf(g.size, ref), age: g.age, tick: groupTick(g.rows, selected), open: openGroups.has(key),
  };
  Object.defineProperty(entry, 'paths', { enumerable: true, get: () => g.rows.map((d) => d.path) });
  return entry;
}

// The row's tag is the other grouping: the folder name by project, the project by type.
function rowEntry(view, g, d, { selected, openGroups, sizes }) {
  const key = groupKey(view, g.name);
  const tagField = view === 'type' ? 'project' : 'kind';
  return {
    type: 'row', key: d.path, group: key, path: d.path, tag: String(d[tagField] ?? ''), artifacts: artifactsOf(d),
    verdict: verdictOf(d), age: projectTimeOf(d), size: measureOf(sizes)(d), apparent: bytesOf(d), disk: diskBytesOf(d),
    ticked: selected.has(d.path), open: openGroups.has(key),
  };
}

function itemEntry(d, ref, { selected, sizes }) {
  const size = measureOf(sizes)(d);
  return {
    type: 'item', key: d.path, path: d.path, tag: String(d.kind ?? ''), artifacts: artifactsOf(d),
    verdict: verdictOf(d), age: projectTimeOf(d), size, apparent: bytesOf(d), disk: diskBytesOf(d), bar: barOf(size, ref),
    ticked: selected.has(d.path),
  };
}

// What a view lists and the size its bars are drawn against: the largest entry
// (1 byte when that is 0).
function arrangement(state) {
  const choices = choicesOf(state);
  const plain = choices.sort === 'size' && !choices.minAge;
  const listed = arrange(state.dirs, state.view, choices);
  const sizeOf = state.view === 'all' ? measureOf(choices.sizes) : (g) => g.size;
  let ref = 1;
  if (plain) {
    if (listed.length && sizeOf(listed[0]) > 0) ref = sizeOf(listed[0]);
  } else {
    for (const x of listed) if (sizeOf(x) > ref) ref = sizeOf(x);
  }
  return { listed, ref };
}

// The list as one flat sequence in drawing order:
//   grouped views: per group a head {type 'head', key, name, count, size, apparent, disk, bar, age, tick, open, paths},
//     then its rows {type 'row', key, group, path, tag, artifacts, verdict, age, size, apparent, disk, ticked, open};
//   the flat view: per folder an item {type 'item', key, path, tag, artifacts, verdict, age, size, apparent, disk, bar, ticked}.
// `size` is the figure shown (the state's `sizes`: on disk or apparent), `apparent` and `disk`
// both measures (a head's: its folders' sums); `bar` is `size` as a percentage of the largest
// entry (of 1 byte when that is 0); `tick` is on, off or mixed;
// `age` is the project's last work in seconds since 1970 (a head's: its newest), 0 when unknown.
// The state's sort, minAge, now, lang and sizes pick and order what is listed (see filters.js).
export function listEntries(state) {
  const { listed, ref } = arrangement(state);
  if (state.view === 'all') return listed.map((d) => itemEntry(d, ref, state));
  const out = [];
  for (const g of listed) {
    out.push(headEntry(state.view, g, ref, state));
    for (const d of g.rows) out.push(rowEntry(state.view, g, d, state));
  }
  return out;
}

// The lines a windowed list draws: the heads, the rows of open groups, or the flat
// items. They depend on the list, view, choices and open groups, never on ticks.
// Kept compact (no object per line): `length`; `at(i)` gives line i as
// {index, type, group, dir, last} (`last`: the last line of its box), and `isRow(i)`
// and `isLast(i)` say the same without building it; `entry(i, state)`
// its entry exactly as listEntries would; `find(key)` the index of the line with that
// entry key, or -1; `uniform`: every line is a box of its own (the flat view).
// One set of lines is kept per arrangement: a tick, a language switch or a view
// switch back reuses it.
const linesCache = new WeakMap();
export function listLines(state) {
  const { listed, ref } = arrangement(state);
  const { view } = state;
  const sizes = choicesOf(state).sizes;
  const openGroups = view === 'all' ? null : state.openGroups;
  const hit = linesCache.get(listed);
  if (hit && hit.view === view && hit.ref === ref && hit.sizes === sizes && hit.openGroups === openGroups) return hit.value;
  const value = view === 'all' ? flatLines(listed, ref) : groupedLines(listed, view, ref, openGroups);
  linesCache.set(listed, { view, ref, sizes, openGroups, value });
  return value;
}

function flatLines(listed, ref) {
  return {
    length: listed.length,
    uniform: true,
    at: (i) => ({ index: i, type: 'item', group: null, dir: listed[i], last: true }),
    isRow: () => false,
    isLast: () => true,
    entry: (i, s) => itemEntry(listed[i], ref, s),
    find: (key) => listed.findIndex((d) => d.path === key),
  };
}

// Per line: its group, and the folder of a row (null for a head).
function groupedLines(groups, view, ref, openGroups) {
  const owner = [];
  const folder = [];
  const anyOpen = openGroups.size > 0;
  for (const g of groups) {
    owner.push(g);
    folder.push(null);
    if (!anyOpen || !openGroups.has(groupKey(view, g.name))) continue;
    for (const d of g.rows) {
      owner.push(g);
      folder.push(d);
    }
  }
  const n = owner.length;
  const isLast = (i) => i === n - 1 || folder[i + 1] === null;
  return {
    length: n,
    uniform: false,
    at: (i) => ({ index: i, type: folder[i] ? 'row' : 'head', group: owner[i], dir: folder[i], last: isLast(i) }),
    isRow: (i) => folder[i] !== null,
    isLast,
    entry: (i, s) => (folder[i] ? rowEntry(view, owner[i], folder[i], s) : headEntry(view, owner[i], ref, s)),
    find(key) {
      for (let i = 0; i < n; i += 1) {
        if (folder[i] ? folder[i].path === key : groupKey(view, owner[i].name) === key) return i;
      }
      return -1;
    },
  };
}

// A drawn line's box as a tick leaves it: on, off or mixed (a head's group).
export const lineTick = (line, selected) => {
  if (line.type === 'head') return groupTick(line.group.rows, selected);
  return selected.has(line.dir.path) ? 'on' : 'off';
};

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

// What the confirmation states: how many folders, how much (`bytes` by the measure
// `size`, `freeable`: what deleting them gives back), and which hold installer or
// release files (in list order, at most five names in all).
export function cleanFacts(dirs, selected, size = diskBytesOf) {
  const risky = dirs.filter((d) => selected.has(d.path) && artifactsOf(d).length > 0);
  return {
    count: selected.size,
    bytes: selectedBytes(dirs, selected, size),
    freeable: selectedBytes(dirs, selected, freeableBytesOf),
    risky: risky.length,
    files: risky.flatMap(artifactsOf).slice(0, 5),
  };
}

// What a clean's report says went, in the measure shown: on disk, the space given
// back (permanent) or now held in the Trash; apparent, the length of what went.
// An older backend reports only `freed_bytes`.
export function cleanedBytes(report, permanent, sizes) {
  const apparent = Number(report?.freed_bytes) || 0;
  if (sizes === 'apparent') return apparent;
  const disk = permanent ? report?.freed_disk_bytes : report?.trashed_disk_bytes;
  return known(disk) ? disk : apparent;
}
