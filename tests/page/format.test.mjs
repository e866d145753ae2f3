// Display formats, in plain node: sizes, percentages, error texts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fmtSize, percent, errText } from '../../src/format.js';

test('fmtSize: unit thresholds, rounding, and what is not a number', () => {
  const cases = [
    [0, '0 B'], [1023, '1023 B'], [1024, '1 KB'], [1535, '1 KB'], [1536, '2 KB'],
    [1048575, '1024 KB'], [1048576, '1.0 MB'], [1073741823, '1024.0 MB'],
    [1073741824, '1.00 GB'], [1207959552, '1.13 GB'], [5 * 1024 ** 4, '5120.00 GB'],
    // Sums of 2^53 - 1 bytes and below stay exact.
    [2 ** 53 - 1, '8388608.00 GB'],
    ['2048', '2 KB'], [undefined, '0 B'], [null, '0 B'], ['x', '0 B'],
  ];
  assert.deepEqual(cases.map(([b]) => fmtSize(b)), cases.map((c) => c[1]));
});

test('percent: halves up, in double precision; no total is 0', () => {
  const cases = [
    [1, 8, 13], [1, 3, 33], [2, 3, 67], [29, 200, 14], [1, 2, 50], [8, 8, 100],
    [5, 0, 0], [0, 0, 0], [undefined, undefined, 0], [3, undefined, 0],
  ];
  assert.deepEqual(cases.map(([d, t]) => percent(d, t)), cases.map((c) => c[2]));
});

test('errText: the backend\'s text as it came, anything else as text', () => {
  const cases = [
    ['目录不存在: /code', '目录不存在: /code'],
    [new Error('boom'), 'boom'],
    [{ message: 'from an object' }, 'from an object'],
    [{ message: 7 }, '[object Object]'],
    [42, '42'],
    [undefined, 'undefined'],
  ];
  assert.deepEqual(cases.map(([e]) => errText(e)), cases.map((c) => c[1]));
});
