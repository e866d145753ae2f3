// The page's state in plain node: the reducer's transitions and guards, and the
// derivations the views draw from (groups, list entries, figures, the dialog's facts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reduce, initialState, createStore } from '../../src/store.js';
import { listEntries, groupBy, selectedBytes, totalBytes, cleanFacts } from '../../src/derive.js';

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
    [['/d', '/a', '/c'], { count: 3, bytes: 768, risky: 3, files: ['a1.exe', 'a2.msi', 'a3.zip', 'a4.dmg', 'c1.apk'] }],
    [['/b'], { count: 1, bytes: 256, risky: 0, files: [] }],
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
