// Ages in plain node: how long ago, in which unit, and the words in both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { ageParts, ageWords, ageTexts, knownTime } from '../../src/age.js';

// The table the CLI is held to as well (backend/tests/cli_test.cpp, FormatTest).
const TABLE = JSON.parse(fs.readFileSync(new URL('../data/ages.json', import.meta.url), 'utf8'));

const NOW = Date.UTC(2030, 5, 15, 12, 0, 0); // ms
const secs = NOW / 1000;
const MIN = 60;
const HOUR = 3600;
const DAY = 86400;

test('ageParts: the largest unit that fits, counted down; unknown times and no clock give nothing', () => {
  const cases = [
    [secs, { value: 0, unit: 'second' }],
    [secs - 59, { value: 59, unit: 'second' }],
    [secs - MIN, { value: 1, unit: 'minute' }],
    [secs - (HOUR - 1), { value: 59, unit: 'minute' }],
    [secs - HOUR, { value: 1, unit: 'hour' }],
    [secs - (DAY - 1), { value: 23, unit: 'hour' }],
    [secs - DAY, { value: 1, unit: 'day' }],
    [secs - 29 * DAY, { value: 29, unit: 'day' }],
    [secs - 30 * DAY, { value: 1, unit: 'month' }],
    [secs - 59 * DAY, { value: 1, unit: 'month' }],
    [secs - 100 * DAY, { value: 3, unit: 'month' }],
    [secs - 364 * DAY, { value: 11, unit: 'month' }],
    [secs - 365 * DAY, { value: 1, unit: 'year' }],
    [secs - 731 * DAY, { value: 2, unit: 'year' }],
    // A time ahead of the clock reads as now.
    [secs + 5 * DAY, { value: 0, unit: 'second' }],
    // As the backend may send it: a number in a string.
    [String(secs - 2 * HOUR), { value: 2, unit: 'hour' }],
    [0, null], [undefined, null], [null, null], [-5, null], ['soon', null], [NaN, null], [Infinity, null],
  ];
  assert.deepEqual(cases.map(([then]) => ageParts(then, NOW)), cases.map((c) => c[1]));
  assert.equal(ageParts(secs - DAY, 0), null, 'no clock, no age');
  assert.deepEqual([knownTime(12.7), knownTime('7'), knownTime({})], [12, 7, 0]);
});

test('ageWords: the shared table, word for word in both languages', () => {
  const now = TABLE.now * 1000;
  for (const group of TABLE.groups) {
    for (const c of group.cases) {
      const then = TABLE.now - c.ago;
      assert.deepEqual([ageWords(then, now, 'en'), ageWords(then, now, 'zh')], [c.en, c.zh], `${group.name}: ${c.ago}`);
    }
  }
  for (const then of [0, undefined]) {
    assert.deepEqual([ageWords(then, now, 'en'), ageWords(then, now, 'zh')], ['', ''], 'unknown has no words');
  }
});

test('ageTexts: one formatting per distinct time, the tooltip from the exact moment', () => {
  const read = ageTexts('en', NOW, (when) => `last: ${when}`);
  const a = read(secs - 3 * DAY);
  assert.equal(a.text, '3 days ago');
  assert.match(a.tip, /^last: \w{3} \d{1,2}, 2030, \d{1,2}:\d{2}:\d{2}/);
  assert.equal(read(String(secs - 3 * DAY)), a, 'the same time is formatted once');
  assert.deepEqual(read(undefined), { text: '', tip: '' });
});
