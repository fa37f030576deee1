import { describe, expect, it } from 'vitest';
import { estimateStrength } from './strength';

describe('estimateStrength', () => {
  it.each([
    // [password, score, why]
    ['', 0, 'empty'],
    ['a', 0, 'a single character is not "repeated" but has too few bits'],
    ['abc', 0, '3 × log2 26 ≈ 14.1 bits'],
    ['zzzzzzzzzzzzzzzzzzzzzzzz', 0, 'one letter repeated, however long'],
    ['!!', 0, 'one symbol repeated'],
    ['PassWord', 0, 'common password, compared in lower case'],
    ['Sunshine', 0, 'common password with a capital'],
    ['xQ9!abcdefghZZ#77', 0, 'contains an alphabet run'],
    ['QWERTYUIOP-long-and-Mixed-99', 0, 'contains a keyboard run in upper case'],
    ['my23456789pin', 0, 'contains a digit run'],
    ['aB3$eF6&', 2, 'eight characters of all four classes ≈ 52.4 bits'],
    ['aB3$eF6&hJ9*', 3, 'twelve such characters ≈ 78.7 bits'],
    ['aB3$eF6&hJ9*k', 4, 'thirteen such characters ≈ 85.2 bits'],
    ['kitchen', 1, '7 × log2 26 ≈ 32.9 bits'],
    ['kitchens', 1, '8 × log2 26 ≈ 37.6 bits'],
    ['kitchensink', 2, '11 × log2 26 ≈ 51.7 bits'],
    ['zebra river', 3, 'a space counts as a symbol: 11 × log2 58 ≈ 64.4 bits'],
    ['éèêëx', 1, 'non-ASCII letters count as symbols: 5 × log2 58 ≈ 29.3 bits'],
    ['🔑a🔑a', 1, 'length in UTF-16 units: 6 × log2 58 ≈ 35.1 bits'],
    ['🔑🔑🔑🔑🔑🔑', 0, 'one character outside the BMP repeated'],
  ] as [string, number, string][])('%j scores %i (%s)', (password, score) => {
    expect(estimateStrength(password).score).toBe(score);
  });

  it('labels each score, with caller labels replacing the defaults', () => {
    const samples = ['abc', 'kitchen', 'kitchensink', 'aB3$eF6&hJ9*', 'aB3$eF6&hJ9*k'];
    expect(samples.map((password) => estimateStrength(password).label)).toEqual([
      'Very weak',
      'Weak',
      'Fair',
      'Strong',
      'Very strong',
    ]);
    expect(estimateStrength('kitchen', { weak: 'Schwach' })).toEqual({
      score: 1,
      label: 'Schwach',
    });
    expect(estimateStrength('abc', { weak: 'Schwach' }).label).toBe('Very weak');
  });
});
