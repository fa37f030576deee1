import { describe, expect, it } from 'vitest';
import { ApiError, apiErrorMessage, failureMessage } from './errors';

describe('failure message rule', () => {
  it.each([
    ['no body', null, 'Something went wrong.'],
    ['not an object', 'oops', 'Something went wrong.'],
    ['an array', ['Nope.'], 'Something went wrong.'],
    ['message only', { message: 'Token expired.' }, 'Token expired.'],
    [
      'errors win over message, first field first',
      { message: 'Invalid.', errors: { email: ['Email taken.', 'Second.'], name: ['Name.'] } },
      'Email taken.',
    ],
    ['empty errors fall back to message', { message: 'Invalid.', errors: {} }, 'Invalid.'],
    [
      'first field without strings',
      { message: 'Invalid.', errors: { a: [], b: ['B.'] } },
      'Invalid.',
    ],
    ['errors not an object', { message: 'Invalid.', errors: ['x'] }, 'Invalid.'],
    ['blank message', { message: '  ' }, 'Something went wrong.'],
    ['message not a string', { message: 42 }, 'Something went wrong.'],
  ])('%s', (_case, body, message) => {
    expect(failureMessage(body)).toBe(message);
  });
});

describe('apiErrorMessage', () => {
  it('prefers the ApiError message and otherwise the caller sentence', () => {
    const error = new ApiError('Email taken.', 422);
    expect(error).toMatchObject({ name: 'ApiError', status: 422, message: 'Email taken.' });
    expect(apiErrorMessage(error, 'Could not save.')).toBe('Email taken.');
    expect(apiErrorMessage(new Error('boom'), 'Could not save.')).toBe('Could not save.');
  });
});
