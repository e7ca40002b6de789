import { describe, expect, it } from 'vitest';
import { formatSize, plural, pluralForm, type PluralForms } from './format';

const GAMES: PluralForms = ['игра', 'игры', 'игр'];
const NBSP = '\u00a0';

describe('pluralForm', () => {
  it.each([
    [0, 'игр'],
    [1, 'игра'],
    [2, 'игры'],
    [4, 'игры'],
    [5, 'игр'],
    [10, 'игр'],
    [11, 'игр'],
    [12, 'игр'],
    [14, 'игр'],
    [15, 'игр'],
    [21, 'игра'],
    [22, 'игры'],
    [25, 'игр'],
    [101, 'игра'],
    [111, 'игр'],
    [112, 'игр'],
    [1001, 'игра'],
    [1011, 'игр'],
    [-1, 'игра'],
    [-12, 'игр'],
    [1.5, 'игры'],
    [0.5, 'игры'],
  ])('%d → %s', (n, word) => {
    expect(pluralForm(n, GAMES)).toBe(word);
  });
});

describe('plural', () => {
  it.each([
    [1, `1${NBSP}игра`],
    [2, `2${NBSP}игры`],
    [5, `5${NBSP}игр`],
    // Russian groups thousands with a (non-breaking) space, never a comma.
    [1234, `1${NBSP}234${NBSP}игры`],
    [2.5, `2,5${NBSP}игры`],
  ])('%d → %s', (n, text) => {
    expect(plural(n, GAMES)).toBe(text);
  });
});

describe('formatSize', () => {
  const KB = 1024;
  const MB = 1024 * KB;
  const GB = 1024 * MB;
  const TB = 1024 * GB;
  it.each([
    ['nothing', 0, '0 МБ'],
    ['not a number', Number.NaN, '0 МБ'],
    ['a few bytes never read as zero', 1, '0,1 МБ'],
    ['just under a tenth of a megabyte', 0.09 * MB, '0,1 МБ'],
    ['megabytes with one decimal', 1.26 * MB, '1,3 МБ'],
    ['a round number keeps its decimal', 512 * MB, '512,0 МБ'],
    ['grouped hundreds of megabytes', 1000 * MB, '1 000,0 МБ'],
    ['rounding up to 1024 МБ switches to ГБ', 1023.96 * MB, '1,0 ГБ'],
    ['just below the switch stays in МБ', 1023.94 * MB, '1 023,9 МБ'],
    ['gigabytes', 3.45 * GB + 1, '3,5 ГБ'],
    ['a big drive in ТБ', 1.82 * TB, '1,8 ТБ'],
    ['past the last unit stays in ТБ', 2048 * TB, '2 048,0 ТБ'],
  ])('%s', (_, bytes, text) => {
    expect(formatSize(bytes)).toBe(text.replaceAll(' ', NBSP));
  });
});
