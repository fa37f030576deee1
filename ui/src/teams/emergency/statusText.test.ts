// What a grant's line and the read-only vault's labels say, for the cases a screen can meet.
import { describe, expect, it } from 'vitest';
import { formatDateTime } from '@/kit';
import { detailRows, memberLabel } from './EmergencyVaultDialog';
import { grantStatusText } from './emergencyAccess';

describe('grant status text', () => {
  const at = '2026-03-04T05:06:00.000Z';
  it.each([
    ['active', null, 'Active'],
    ['requested', at, `Waiting until ${formatDateTime(new Date(at))}`],
    ['requested', null, 'Waiting until …'],
    ['approved', at, 'Approved — ready to view'],
    ['denied', null, 'Denied'],
    ['paused', null, 'paused'],
  ])('%s (%s)', (status, availableAt, expected) => {
    expect(grantStatusText({ status, availableAt })).toBe(expected);
  });
});

describe('read-only vault details', () => {
  it('labels members by their words and leaves out the name and empty values', () => {
    expect(memberLabel('cardNumber')).toBe('Card Number');
    expect(memberLabel('totpSecret')).toBe('Totp Secret');
    expect(memberLabel('notes')).toBe('Notes');
    expect(
      detailRows({ name: 'Card', cardNumber: '4111', notes: '', pin: null, tags: [], cvv: '123' }),
    ).toEqual([
      { key: 'cardNumber', label: 'Card Number', value: '4111' },
      { key: 'cvv', label: 'Cvv', value: '123' },
    ]);
  });
});
