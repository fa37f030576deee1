import { describe, expect, it } from 'vitest';

describe('test setup', () => {
  it('runs with WebCrypto available', () => {
    expect(globalThis.crypto.subtle).toBeDefined();
  });
});
