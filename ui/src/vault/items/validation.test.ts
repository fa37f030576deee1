import { describe, expect, it } from 'vitest';
import { validateItem } from './validation';

describe('validateItem', () => {
  it.each([
    ['login', { name: 'Mail' }, null],
    ['login', { name: '   ' }, 'Name is required.'],
    ['totp', { name: '   ' }, 'Name is required.'],
    ['totp', { name: 'Code' }, 'TOTP secret is required.'],
    ['totp', { name: 'Code', totpSecret: '  ' }, 'TOTP secret is required.'],
    ['totp', { name: 'Code', totpSecret: 'JBSWY3DP' }, null],
    ['login', { name: 'Mail', totpSecret: '' }, null],
  ])('%s %j → %s', (type, values, expected) => {
    expect(validateItem(type, values)).toBe(expected);
  });
});
