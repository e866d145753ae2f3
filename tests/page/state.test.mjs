// The page's state in plain node: the reducer's transitions and guards, and the
// derivations the views draw from (groups, list entries, figures, the dialog's facts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reduce, initialState, createStore } from '../../src/store.js';
import {
  listEntries, groupBy, selectedBytes, totalBytes, cleanFacts, filterFacts, trackedTicked,
  bytesOf, diskBytesOf, freeableBytesOf, cleanedBytes,
} from '../../src/derive.js';
import {
  recalledChoices, rememberChoices, validMinAge, validSort, validSizes, DEFAULT_CHOICES,
} from '../../src/filters.js';

const fd = (path, kind, project, bytes, artifacts) => ({ path, kind, project, bytes, artifacts });

// Report order: largest first, ties in walk order; "aa" ties with "p3" but comes later,
// "P1" differs from "p1" only by case; one folder has no artifacts list at all.
const DIRS = [
  fd('/c/p1/node_modules', 'node_modules', 'p1', 500, []),
  fd('/c/p2/target', 'target', 'p2', 400, []),
  fd('/c/p1/dist', 'dist', 'p1', 300, ['app.exe', 'app.msi']),
  fd('/c/p3/node_modules', 'node_modules', 'p3', 200, []),
  fd('/c/p2/node_modules', 'node_modules', 'p2', 200, []),
  fd('/c/aa/target', 'target', 'aa', 200, []),
  fd('/c/P1/build', 'build', 'P1', 100),
];

const run = (actions, state = initialState) => actions.reduce(reduce, state);
const scanned = (dirs = DIRS) => run([{ type: 'scanStart', label: 'busy', line: 'finding' }, { type: 'scanDone', dirs }]);
const tick = (...paths) => ({ type: 'tick', paths });

test('groups: largest first, stable on ties, exact names; rows largest first', () => {
  const cases = [
    ['project', [['p1', 800, ['/c/p1/node_modules', '/c/p1/dist']], ['p2', 600, ['/c/p2/target', '/c/p2/node_modules']],
      ['p3', 200, ['/c/p3/node_modules']], ['aa', 200, ['/c/aa/target']], ['P1', 100, ['/c/P1/build']]]],
    ['kind', [['node_modules', 900, ['/c/p1/node_modules', '/c/p3/node_modules', '/c/p2/node_modules']],
      ['target', 600, ['/c/p2/target', '/c/aa/target']], ['dist', 300, ['/c/p1/dist']], ['build', 100, ['/c/P1/build']]]],
  ];
  for (const [field, want] of cases) {
    assert.deepEqual(groupBy(DIRS, field).map((g) => [g.name, g.size, g.rows.map((d) => d.path)]), want, field);
  }
  assert.equal(groupBy(DIRS, 'kind'), groupBy(DIRS, 'kind'), 'a list is grouped once per field');
});

test('list entries: heads and rows or flat items, with bars, ticks and open groups', () => {
  const selected = new Set(['/c/p2/node_modules', '/c/p1/node_modules', '/c/p1/dist', '/c/P1/build']);
  const openGroups = new Set(['project:p2', 'type:dist']);
  const brief = (e) => {
    if (e.type === 'head') return [e.type, e.name, e.count, e.bar, e.tick, e.open];
    if (e.type === 'row') return [e.type, e.tag, e.path, e.ticked, e.open, e.artifacts.length];
    return [e.type, e.tag, e.path, e.bar, e.ticked, e.artifacts.length];
  };
  const cases = [
    ['project', [
      ['head', 'p1', 2, 100, 'on', false],
      ['row', 'node_modules', '/c/p1/node_modules', true, false, 0], ['row', 'dist', '/c/p1/dist', true, false, 2],
      ['head', 'p2', 2, 75, 'mixed', true],
      ['row', 'target', '/c/p2/target', false, true, 0], ['row', 'node_modules', '/c/p2/node_modules', true, true, 0],
      ['head', 'p3', 1, 25, 'off', false], ['row', 'node_modules', '/c/p3/node_modules', false, false, 0],
      ['head', 'aa', 1, 25, 'off', false], ['row', 'target', '/c/aa/target', false, false, 0],
      ['head', 'P1', 1, 12.5, 'on', false], ['row', 'build', '/c/P1/build', true, false, 0],
    ]],
    ['all', DIRS.map((d) => ['item', d.kind, d.path, d.bytes / 5, selected.has(d.path), (d.artifacts || []).length])],
  ];
  for (const [view, want] of cases) {
    assert.deepEqual(listEntries({ dirs: DIRS, view, selected, openGroups }).map(brief), want, view);
  }
  const type = listEntries({ dirs: DIRS, view: 'type', selected, openGroups });
  assert.deepEqual(type.filter((e) => e.type === 'row' && e.group === 'type:dist').map((e) => [e.tag, e.open]), [['p1', true]],
    'by type a row is tagged with its project; expanded groups are kept per view');
  assert.deepEqual(type[0].paths, ['/c/p1/node_modules', '/c/p3/node_modules', '/c/p2/node_modules']);

  // Nothing but empty folders: every bar is empty, none is NaN.
  const empty = [fd('/a/dist', 'dist', 'a', 0, []), fd('/b/dist', 'dist', 'b', 0, [])];
  for (const view of ['project', 'type', 'all']) {
    const bars = listEntries({ dirs: empty, view, selected: new Set(), openGroups: new Set() })
      .filter((e) => e.type !== 'row').map((e) => e.bar);
    assert.ok(bars.length > 0 && bars.every((b) => b === 0), view);
  }
});

test('ticking: a group adds what is missing in its order, or clears itself when whole', () => {
  const cases = [
    ['one folder on, then off', [tick('/c/p1/dist'), tick('/c/p1/dist')], []],
    ['a group after a folder of it keeps that folder first',
      [tick('/c/p1/dist'), tick('/c/p1/node_modules', '/c/p1/dist')], ['/c/p1/dist', '/c/p1/node_modules']],
    ['a whole group clears', [tick('/c/p1/node_modules', '/c/p1/dist'), tick('/c/p1/node_modules', '/c/p1/dist')], []],
    ['a mixed group fills up', [tick('/c/p2/node_modules'), tick('/c/P1/build'), tick('/c/p2/target', '/c/p2/node_modules')],
      ['/c/p2/node_modules', '/c/P1/build', '/c/p2/target']],
    ['paths no longer listed are ignored', [tick('/gone'), tick('/gone', '/c/aa/target')], ['/c/aa/target']],
  ];
  for (const [name, actions, want] of cases) {
    assert.deepEqual([...run(actions, scanned()).selected], want, name);
  }
});

test('phases: scan, confirm, clean; guards keep the flows apart', () => {
  const some = run([tick('/c/p1/dist')], scanned());
  const cases = [
    ['start', [], initialState, { phase: 'idle', outcome: 'start' }],
    ['scanning', [{ type: 'scanStart', label: 'Scanning…', line: 'x' }], initialState, { phase: 'scanning', outcome: 'start' }],
    ['found', [], scanned(), { phase: 'idle', outcome: 'found' }],
    ['nothing', [], scanned([]), { phase: 'idle', outcome: 'nothing' }],
    ['failed after nothing', [{ type: 'scanStart' }, { type: 'scanFailed' }], scanned([]), { phase: 'idle', outcome: 'failed' }],
    ['no dialog without a selection', [{ type: 'askClean' }], scanned(), { phase: 'idle' }],
    ['dialog', [{ type: 'askClean' }], some, { phase: 'confirming' }],
    ['cancel', [{ type: 'askClean' }, { type: 'cancelClean' }], some, { phase: 'idle' }],
    ['no clean without the dialog', [{ type: 'cleanStart' }], some, { phase: 'idle' }],
    ['cleaning', [{ type: 'askClean' }, { type: 'cleanStart' }], some, { phase: 'cleaning' }],
    ['no scan while cleaning', [{ type: 'askClean' }, { type: 'cleanStart' }, { type: 'scanStart' }], some, { phase: 'cleaning' }],
    ['no dialog while cleaning', [{ type: 'askClean' }, { type: 'cleanStart' }, { type: 'askClean' }], some, { phase: 'cleaning' }],
    ['clean failed', [{ type: 'askClean' }, { type: 'cleanStart' }, { type: 'cleanFailed' }], some, { phase: 'idle' }],
  ];
  for (const [name, actions, from, want] of cases) {
    const s = run(actions, from);
    assert.deepEqual(Object.fromEntries(Object.keys(want).map((k) => [k, s[k]])), want, name);
  }

  // A scan starts from nothing and ends with every group collapsed; the view stays.
  let s = run([{ type: 'view', view: 'type' }, { type: 'toggleGroup', key: 'type:dist' }, tick('/c/p1/dist')], scanned());
  s = run([{ type: 'scanStart', label: 'Scanning…', line: 'finding' }], s);
  assert.deepEqual([s.dirs, s.selected.size, s.busyLabel, s.progress], [[], 0, 'Scanning…', { pulse: true, width: 0, line: 'finding' }]);
  s = run([{ type: 'scanDone', dirs: DIRS }], s);
  assert.deepEqual([s.view, s.openGroups.size, s.selected.size], ['type', 0, 0]);

  // The permanent choice does not outlive the dialog.
  s = run([{ type: 'askClean' }, { type: 'permanent', on: true }, { type: 'cancelClean' }, { type: 'askClean' }], some);
  assert.equal(s.permanent, false);
});

test('progress: the sweep keeps the width the bar set', () => {
  const steps = [
    [{ type: 'progress', pulse: false, width: 33, line: 'a' }, { pulse: false, width: 33, line: 'a' }],
    [{ type: 'progress', pulse: true, line: 'b' }, { pulse: true, width: 33, line: 'b' }],
    [{ type: 'progress', pulse: false, width: 0, line: 'c' }, { pulse: false, width: 0, line: 'c' }],
  ];
  let s = initialState;
  for (const [action, want] of steps) {
    s = reduce(s, action);
    assert.deepEqual(s.progress, want, action.line);
  }
});

test('a clean removes what went, keeps failures ticked, and drops ticks made meanwhile', () => {
  let s = run([tick('/c/p2/target'), tick('/c/p1/dist'), tick('/c/aa/target'), { type: 'askClean' }, { type: 'cleanStart' }], scanned());
  const sent = [...s.selected];
  // Meanwhile: untick one that was sent, tick one that was not.
  s = run([tick('/c/p1/dist'), tick('/c/P1/build')], s);
  s = reduce(s, { type: 'cleanDone', sent, failed: ['/c/aa/target', '/c/p2/target'] });
  assert.equal(s.phase, 'idle');
  assert.deepEqual(s.dirs.map((d) => d.path),
    ['/c/p1/node_modules', '/c/p2/target', '/c/p3/node_modules', '/c/p2/node_modules', '/c/aa/target', '/c/P1/build']);
  assert.deepEqual([...s.selected], ['/c/aa/target', '/c/p2/target'], 'in the order the report names them');
  assert.deepEqual([totalBytes(s.dirs), selectedBytes(s.dirs, s.selected)], [1600, 600]);
});

test('the dialog\'s facts: count, size, risky folders in list order, five names at most', () => {
  const dirs = [
    fd('/a', 'dist', 'a', 512, ['a1.exe', 'a2.msi', 'a3.zip', 'a4.dmg']),
    fd('/b', 'node_modules', 'b', 256, []),
    fd('/c', 'build', 'c', 128, ['c1.apk', 'c2.ipa']),
    fd('/d', 'target', 'd', 128, ['d1.deb']),
  ];
  const cases = [
    [['/d', '/a', '/c'], { count: 3, bytes: 768, freeable: 768, risky: 3, files: ['a1.exe', 'a2.msi', 'a3.zip', 'a4.dmg', 'c1.apk'] }],
    [['/b'], { count: 1, bytes: 256, freeable: 256, risky: 0, files: [] }],
  ];
  for (const [ticked, want] of cases) assert.deepEqual(cleanFacts(dirs, new Set(ticked)), want, ticked.join());
});

test('the store replaces its state and tells its listeners only on a change', () => {
  const store = createStore(reduce, scanned());
  const seen = [];
  store.subscribe((s) => seen.push(s));
  const before = store.getState();
  store.dispatch(tick('/c/p1/dist'));
  store.dispatch({ type: 'view', view: 'project' }); // already the view
  store.dispatch({ type: 'cancelClean' }); // no dialog open
  assert.equal(seen.length, 1);
  assert.equal(before.selected.size, 0, 'the earlier state is left as it was');
  assert.deepEqual([...store.getState().selected], ['/c/p1/dist']);
  assert.throws(() => store.dispatch({ type: 'nonsense' }), /unknown action/);
});

// Project times: p1 is newest, aa stalest, p3's is unknown, P1 comes from an older
// backend (no verdict, no times).
const NOW = Date.UTC(2030, 0, 1); // ms
const DAY = 86400;
const ago = (days) => NOW / 1000 - days * DAY;
const judged = (d, verdict, days) => ({ ...d, verdict, modified: ago(days), project_modified: days === null ? 0 : ago(days) });
const AGED = [
  judged(DIRS[0], 'confirmed', 10),
  judged(DIRS[1], 'tracked', 200),
  judged(DIRS[2], 'name-only', 10),
  judged(DIRS[3], 'confirmed', null),
  judged(DIRS[4], 'confirmed', 200),
  judged(DIRS[5], 'tracked', 400),
  DIRS[6],
];

test('filter and sort: what each view lists, in which order, with heads re-measured', () => {
  const entries = (view, sort, minAge, lang = 'en') =>
    listEntries({ dirs: AGED, view, selected: new Set(), openGroups: new Set(), sort, minAge, now: NOW, lang: { code: lang } });
  const pct = (bytes, ref) => (bytes / ref) * 100;
  const heads = (es) => es.filter((e) => e.type === 'head').map((e) => [e.name, e.count, e.size, e.bar]);
  const rows = (es) => es.filter((e) => e.type !== 'head').map((e) => e.path.slice(3));
  const cases = [
    // Size without the filter is the order there always was.
    ['project', 'size', 0, [['p1', 2, 800, 100], ['p2', 2, 600, 75], ['p3', 1, 200, 25], ['aa', 1, 200, 25], ['P1', 1, 100, 12.5]],
      ['p1/node_modules', 'p1/dist', 'p2/target', 'p2/node_modules', 'p3/node_modules', 'aa/target', 'P1/build']],
    // Stalest first; unknown times last, keeping their size order.
    ['project', 'age', 0, [['aa', 1, 200, 25], ['p2', 2, 600, 75], ['p1', 2, 800, 100], ['p3', 1, 200, 25], ['P1', 1, 100, 12.5]],
      ['aa/target', 'p2/target', 'p2/node_modules', 'p1/node_modules', 'p1/dist', 'p3/node_modules', 'P1/build']],
    ['project', 'name', 0, [['aa', 1, 200, 25], ['p1', 2, 800, 100], ['P1', 1, 100, 12.5], ['p2', 2, 600, 75], ['p3', 1, 200, 25]],
      ['aa/target', 'p1/dist', 'p1/node_modules', 'P1/build', 'p2/node_modules', 'p2/target', 'p3/node_modules']],
    // The filter drops unknown and recent projects; bars refer to the largest group left.
    ['project', 'size', 180, [['p2', 2, 600, 100], ['aa', 1, 200, pct(200, 600)]], ['p2/target', 'p2/node_modules', 'aa/target']],
    ['project', 'age', 365, [['aa', 1, 200, 100]], ['aa/target']],
    // By type a group loses the folders the filter hides: count, size and bar shrink.
    ['type', 'size', 90, [['target', 2, 600, 100], ['node_modules', 1, 200, pct(200, 600)]], ['p2/target', 'aa/target', 'p2/node_modules']],
    ['type', 'age', 0, [['target', 2, 600, pct(600, 900)], ['node_modules', 3, 900, 100], ['dist', 1, 300, pct(300, 900)], ['build', 1, 100, pct(100, 900)]],
      ['aa/target', 'p2/target', 'p2/node_modules', 'p1/node_modules', 'p3/node_modules', 'p1/dist', 'P1/build']],
    ['all', 'age', 0, [], ['aa/target', 'p2/target', 'p2/node_modules', 'p1/node_modules', 'p1/dist', 'p3/node_modules', 'P1/build']],
    ['all', 'name', 30, [], ['aa/target', 'p2/node_modules', 'p2/target']],
    ['all', 'size', 30, [], ['p2/target', 'p2/node_modules', 'aa/target']],
  ];
  for (const [view, sort, minAge, wantHeads, wantRows] of cases) {
    const es = entries(view, sort, minAge);
    assert.deepEqual([heads(es), rows(es)], [wantHeads, wantRows], `${view} ${sort} ${minAge}`);
  }
  const flat = entries('all', 'size', 30);
  assert.deepEqual(flat.map((e) => e.bar), [100, 50, 50], 'flat bars refer to the largest folder shown');
  // A folder exactly at the limit passes; one second short does not.
  const edge = [fd('/e/a', 'dist', 'a', 1), fd('/e/b', 'dist', 'b', 1)].map((d, i) => ({ ...d, project_modified: ago(30) + i }));
  assert.deepEqual(listEntries({ dirs: edge, view: 'all', selected: new Set(), openGroups: new Set(), sort: 'size', minAge: 30, now: NOW })
    .map((e) => e.path), ['/e/a']);
  // Chinese order is the Chinese collation's, numbers compare as numbers.
  const named = ['项目10', '项目9', 'b', 'A'].map((p, i) => fd(`/z/${p}/dist`, 'dist', p, i + 1));
  assert.deepEqual(listEntries({ dirs: named, view: 'project', selected: new Set(), openGroups: new Set(), sort: 'name', minAge: 0, lang: { code: 'zh' } })
    .filter((e) => e.type === 'head').map((e) => e.name), ['项目9', '项目10', 'A', 'b']);
});

test('entries carry verdicts and ages; a head shows its newest project time', () => {
  const es = listEntries({ dirs: AGED, view: 'type', selected: new Set(), openGroups: new Set(), now: NOW });
  const brief = (e) => (e.type === 'head' ? [e.name, e.age] : [e.path, e.verdict, e.age]);
  assert.deepEqual(es.slice(0, 4).map(brief), [
    ['node_modules', ago(10)],
    ['/c/p1/node_modules', 'confirmed', ago(10)], ['/c/p3/node_modules', 'confirmed', 0], ['/c/p2/node_modules', 'confirmed', ago(200)],
  ]);
  const byPath = Object.fromEntries(es.filter((e) => e.type === 'row').map((e) => [e.path, [e.verdict, e.age]]));
  assert.deepEqual(byPath['/c/P1/build'], ['confirmed', 0], 'an older backend: no tag, no age');
  assert.deepEqual(byPath['/c/p1/dist'], ['name-only', ago(10)]);
  const odd = listEntries({ dirs: [{ ...DIRS[0], verdict: 'maybe', project_modified: 'x' }], view: 'all', selected: new Set(), openGroups: new Set() });
  assert.deepEqual([odd[0].verdict, odd[0].age], ['confirmed', 0]);
});

test('tracked folders: a group tick never adds them, its box counts the rest, unticking takes them too', () => {
  const group = (name) => AGED.filter((d) => d.project === name).map((d) => d.path);
  const bulk = (...paths) => ({ type: 'tick', paths, bulk: true });
  const p2 = group('p2'); // target (tracked), node_modules
  const aa = group('aa'); // target (tracked) only
  const cases = [
    ['group tick leaves the tracked folder out', [bulk(...p2)], ['/c/p2/node_modules'], 'on'],
    ['its own box ticks it', [bulk(...p2), tick('/c/p2/target')], ['/c/p2/node_modules', '/c/p2/target'], 'on'],
    ['unticking the group takes every folder', [bulk(...p2), tick('/c/p2/target'), bulk(...p2)], [], 'off'],
    ['a ticked tracked folder alone makes the box mixed', [tick('/c/p2/target')], ['/c/p2/target'], 'mixed'],
    ['clicking that mixed box adds the rest', [tick('/c/p2/target'), bulk(...p2)], ['/c/p2/target', '/c/p2/node_modules'], 'on'],
    ['a group of tracked folders only: its box adds nothing', [bulk(...aa)], [], null],
    ['...and clears it when ticked by hand', [tick('/c/aa/target'), bulk(...aa)], [], null],
    ['a plain tick of several paths still adds tracked ones', [tick(...p2)], ['/c/p2/target', '/c/p2/node_modules'], 'on'],
  ];
  for (const [name, actions, want, box] of cases) {
    const s = run(actions, scanned(AGED));
    assert.deepEqual([...s.selected], want, name);
    if (box) assert.equal(listEntries(s).find((e) => e.type === 'head' && e.name === 'p2').tick, box, name);
  }
  const boxOfAa = (actions) => listEntries(run(actions, scanned(AGED))).find((e) => e.name === 'aa').tick;
  assert.deepEqual([boxOfAa([]), boxOfAa([tick('/c/aa/target')])], ['off', 'on']);
  const s = scanned(AGED);
  assert.equal(run([bulk(...aa)], s), s, 'a tick that changes nothing keeps the state');
});

test('choices: valid ones change the list and bring the clock; the selection stays', () => {
  let s = run([tick('/c/p1/node_modules'), { type: 'sort', sort: 'age', now: 5 }], scanned(AGED));
  assert.deepEqual([s.sort, s.now, [...s.selected]], ['age', 5, ['/c/p1/node_modules']]);
  const cases = [
    [{ type: 'sort', sort: 'bogus', now: 9 }, 'age', 0],
    [{ type: 'sort', sort: 'age', now: 9 }, 'age', 0],
    [{ type: 'minAge', minAge: '90', now: 9 }, 'age', 90],
    [{ type: 'minAge', minAge: 45, now: 9 }, 'age', 90],
    [{ type: 'minAge', minAge: '1e2', now: 9 }, 'age', 90],
    [{ type: 'minAge', minAge: 0, now: 9 }, 'age', 0],
  ];
  for (const [action, sort, minAge] of cases) {
    const before = s;
    s = reduce(s, action);
    assert.deepEqual([s.sort, s.minAge], [sort, minAge], JSON.stringify(action));
    assert.equal(s === before, s.sort === before.sort && s.minAge === before.minAge, 'an unchanged choice keeps the state');
  }
  assert.deepEqual([...s.selected], ['/c/p1/node_modules']);
  s = run([{ type: 'scanDone', dirs: AGED, now: 11 }, { type: 'lang', code: 'en', now: 12 }, { type: 'view', view: 'all', now: 13 }], s);
  assert.equal(s.now, 13);
  assert.equal(run([tick('/c/p1/dist'), { type: 'toggleGroup', key: 'x' }], s).now, 13, 'ticks keep the clock');
});

test('what the filter hides and which ticked folders git tracks', () => {
  const selected = new Set(['/c/P1/build', '/c/aa/target', '/c/p1/dist', '/c/p2/target']);
  const cases = [
    [0, { shown: 7, total: 7, hiddenTicked: 0 }],
    [90, { shown: 3, total: 7, hiddenTicked: 2 }],
    [365, { shown: 1, total: 7, hiddenTicked: 3 }],
  ];
  for (const [minAge, want] of cases) assert.deepEqual(filterFacts({ dirs: AGED, selected, minAge, now: NOW }), want, String(minAge));
  assert.deepEqual(trackedTicked(AGED, selected), ['/c/p2/target', '/c/aa/target'], 'in list order');
});

test('choices outside a page: stored values are checked, storage may be missing', () => {
  assert.deepEqual(recalledChoices(), DEFAULT_CHOICES);
  assert.doesNotThrow(() => rememberChoices({ sort: 'age', minAge: 30 }));
  const cases = [['0', 0], ['365', 365], [90, 90], ['', null], ['30 ', null], ['-30', null], ['7', null], [null, null], ['0x1e', null]];
  assert.deepEqual(cases.map(([v]) => validMinAge(v)), cases.map((c) => c[1]));
  assert.deepEqual(['size', 'age', 'name', 'Size', '', 'constructor'].map(validSort), ['size', 'age', 'name', null, null, null]);
});

// Apparent length, space on disk and space a removal gives back all differ: a sparse
// node_modules, a target of small files, a dist hard-linked from elsewhere, and a build
// from an older backend that sends only `bytes`. Report order: largest apparent first.
const spaced = (d, disk, freeable) => ({ ...d, disk_bytes: disk, freeable_bytes: freeable });
const SPACE = [
  spaced(fd('/s/a/node_modules', 'node_modules', 'a', 1000, []), 300, 200),
  fd('/s/c/build', 'build', 'c', 700, []),
  spaced(fd('/s/b/target', 'target', 'b', 600, []), 900, 900),
  spaced(fd('/s/a/dist', 'dist', 'a', 500, []), 800, 100),
];

test('sizes: figures, order and bars follow the size shown; records without it fall back to bytes', () => {
  const entries = (view, sizes, sort = 'size') =>
    listEntries({ dirs: SPACE, view, selected: new Set(), openGroups: new Set(), sort, minAge: 0, sizes, lang: { code: 'en' } });
  const brief = (e) => (e.type === 'head' ? [e.name, e.size, e.apparent, e.disk, e.bar] : [e.path.slice(3), e.size, e.apparent, e.disk]);
  const cases = [
    // On disk by default.
    ['project', undefined, 'size', [['a', 1100, 1500, 1100, 100], ['a/dist', 800, 500, 800], ['a/node_modules', 300, 1000, 300],
      ['b', 900, 600, 900, (900 / 1100) * 100], ['b/target', 900, 600, 900], ['c', 700, 700, 700, (700 / 1100) * 100], ['c/build', 700, 700, 700]]],
    ['project', 'apparent', 'size', [['a', 1500, 1500, 1100, 100], ['a/node_modules', 1000, 1000, 300], ['a/dist', 500, 500, 800],
      ['c', 700, 700, 700, (700 / 1500) * 100], ['c/build', 700, 700, 700], ['b', 600, 600, 900, 40], ['b/target', 600, 600, 900]]],
    ['all', 'disk', 'size', [['b/target', 900, 600, 900], ['a/dist', 800, 500, 800], ['c/build', 700, 700, 700], ['a/node_modules', 300, 1000, 300]]],
    ['all', 'apparent', 'size', [['a/node_modules', 1000, 1000, 300], ['c/build', 700, 700, 700], ['b/target', 600, 600, 900], ['a/dist', 500, 500, 800]]],
  ];
  for (const [view, sizes, sort, want] of cases) assert.deepEqual(entries(view, sizes, sort).map(brief), want, `${view} ${sizes}`);
  // Another order keeps the bars of the size shown.
  const bars = (sizes) => entries('all', sizes, 'name').map((e) => [e.path.slice(3), Math.round(e.bar)]);
  assert.deepEqual(bars('disk'), [['a/dist', 89], ['a/node_modules', 33], ['b/target', 100], ['c/build', 78]]);
  assert.deepEqual(bars('apparent'), [['a/dist', 50], ['a/node_modules', 100], ['b/target', 60], ['c/build', 70]]);

  const chosen = new Set(['/s/a/node_modules', '/s/a/dist', '/s/c/build']);
  assert.deepEqual([totalBytes(SPACE), totalBytes(SPACE, diskBytesOf), totalBytes(SPACE, bytesOf)], [2700, 2700, 2800]);
  assert.deepEqual([selectedBytes(SPACE, chosen), selectedBytes(SPACE, chosen, bytesOf)], [1800, 2200]);
  assert.equal(groupBy(SPACE, 'project', bytesOf), groupBy(SPACE, 'project', bytesOf), 'grouped once per measure');
  // The dialog's freeing figure is what deleting gives back, whichever size is shown.
  assert.deepEqual(cleanFacts(SPACE, chosen), { count: 3, bytes: 1800, freeable: 1000, risky: 0, files: [] });
  assert.deepEqual(cleanFacts(SPACE, chosen, bytesOf), { count: 3, bytes: 2200, freeable: 1000, risky: 0, files: [] });

  // Only a number of bytes counts; anything else is taken as not sent.
  const odd = [undefined, null, '5', -1, NaN, Infinity, 0].map((v) => ({ bytes: 40, disk_bytes: v, freeable_bytes: v }));
  assert.deepEqual(odd.map((d) => [diskBytesOf(d), freeableBytesOf(d)]), [[40, 40], [40, 40], [40, 40], [40, 40], [40, 40], [40, 40], [0, 0]]);
});

test('what a clean\'s report says went: on disk given back or held in the Trash, apparent, or an older report\'s bytes', () => {
  const deleted = { freed_bytes: 22, ok: 3, failed: [], freed_disk_bytes: 10, trashed_disk_bytes: 0 };
  const trashed = { freed_bytes: 22, ok: 3, failed: [], freed_disk_bytes: 0, trashed_disk_bytes: 18 };
  const older = { freed_bytes: 22, ok: 3, failed: [] };
  const cases = [
    [deleted, true, 'disk', 10], [deleted, true, 'apparent', 22],
    [trashed, false, 'disk', 18], [trashed, false, 'apparent', 22],
    [older, true, 'disk', 22], [older, false, 'disk', 22],
    [null, true, 'disk', 0], [{ freed_bytes: 'x' }, false, 'apparent', 0],
  ];
  for (const [report, permanent, sizes, want] of cases) {
    assert.equal(cleanedBytes(report, permanent, sizes), want, JSON.stringify([report, permanent, sizes]));
  }
});

test('the sizes choice: only disk or apparent, the selection and open groups stay', () => {
  let s = run([tick('/s/a/dist'), { type: 'toggleGroup', key: 'project:a' }], scanned(SPACE));
  assert.equal(s.sizes, 'disk');
  const cases = [
    [{ type: 'sizes', sizes: 'apparent', now: 7 }, 'apparent', 7],
    [{ type: 'sizes', sizes: 'apparent', now: 8 }, 'apparent', 7],
    [{ type: 'sizes', sizes: 'Disk', now: 9 }, 'apparent', 7],
    [{ type: 'sizes', sizes: 'disk', now: 10 }, 'disk', 10],
  ];
  for (const [action, sizes, now] of cases) {
    const before = s;
    s = reduce(s, action);
    assert.deepEqual([s.sizes, s.now], [sizes, now], JSON.stringify(action));
    assert.equal(s === before, s.sizes === before.sizes, 'an unchanged choice keeps the state');
  }
  assert.deepEqual([[...s.selected], [...s.openGroups]], [['/s/a/dist'], ['project:a']]);
  assert.deepEqual(['disk', 'apparent', 'Apparent', '', 'size', undefined].map(validSizes), ['disk', 'apparent', null, null, null, null]);
  assert.equal(DEFAULT_CHOICES.sizes, 'disk');
});
