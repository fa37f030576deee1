import { describe, expect, it } from 'vitest';
import type { VaultItem } from '../items';
import {
  breachSummary,
  checkBreaches,
  parseRangeAnswer,
  sha1Hex,
  type RangeQuery,
} from './breachCheck';

let nextId = 1;
const login = (password: string) =>
  ({ id: nextId++, type: 'login', data: { name: 'l', password } }) as unknown as VaultItem;

const run = (logins: VaultItem[], query: RangeQuery) =>
  checkBreaches(logins, query, new AbortController().signal);

async function answerFor(passwords: string[], prefix: string): Promise<string> {
  const lines: string[] = [];
  for (const password of passwords) {
    const hash = await sha1Hex(password);
    if (hash.startsWith(prefix)) lines.push(`${hash.slice(5)}:12`);
  }
  lines.push('0018A45C4D1DEF81644B54AB7F969B88D65:1');
  return lines.join('\r\n');
}

describe('range answers', () => {
  it.each([
    [
      'CRLF lines',
      '0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n00D4F6E8FA6EECAD2A3AA415EEC418D38EC:2',
      2,
    ],
    ['LF lines and a trailing newline', '0018A45C4D1DEF81644B54AB7F969B88D65:1\n', 1],
    ['lower-case hex', '0018a45c4d1def81644b54ab7f969b88d65:1', 1],
    ['an empty answer', '', 0],
  ])('accepts %s', (_, text, count) => {
    expect(parseRangeAnswer(text)?.size).toBe(count);
  });

  it.each([
    ['an HTML page', '<!doctype html><title>Sign in to the Wi-Fi</title>'],
    ['a line without a count', '0018A45C4D1DEF81644B54AB7F969B88D65'],
    ['a short suffix', '0018A45C4D1DEF81644B54AB7F969B88D6:1'],
    ['JSON', '{"message":"rate limited"}'],
  ])('refuses %s', (_, text) => {
    expect(parseRangeAnswer(text)).toBeNull();
  });
});

describe('checkBreaches with a fake range service', () => {
  it('asks once per distinct prefix, two at a time, and matches every login under it', async () => {
    const passwords = ['password', 'hunter2', 'password', 'hunter2', 'password'];
    const logins = passwords.map(login);
    const asked: string[] = [];
    let inFlight = 0;
    let most = 0;
    const query: RangeQuery = async (prefix) => {
      asked.push(prefix);
      most = Math.max(most, ++inFlight);
      await new Promise((resolve) => setTimeout(resolve, 5));
      inFlight--;
      return answerFor(['password', 'hunter2'], prefix);
    };
    const result = await run(logins, query);
    expect(asked).toHaveLength(2);
    expect(new Set(asked).size).toBe(2);
    expect(most).toBe(2);
    expect(result.breached.size).toBe(5);
    expect(breachSummary(result).text).toBe('5 passwords found in known breaches.');
  });

  it('never takes an unreachable service for "no breaches"', async () => {
    const logins = Array.from({ length: 10 }, (_, i) => login(`distinct-${i}-x`));
    const failAll: RangeQuery = () => Promise.reject(new Error('refused'));
    const all = await run(logins, failAll);
    expect(breachSummary(all)).toEqual({
      text: "Couldn't reach the breach-check service. Try again later.",
      tone: 'danger',
    });

    const hashes = await Promise.all(logins.map((l) => sha1Hex(String(l.data.password))));
    const failing = new Set(hashes.slice(0, 2).map((h) => h.slice(0, 5)));
    const twoFail: RangeQuery = async (prefix) => {
      if (failing.has(prefix)) throw new Error('timeout');
      return '';
    };
    const some = await run(logins, twoFail);
    expect(some.unchecked).toBe(2);
    expect(breachSummary(some).text).toBe('2 passwords could not be checked. Try again later.');

    const none = await run(logins, async () => '');
    expect(breachSummary(none)).toEqual({ text: 'No breached passwords found.', tone: 'normal' });
  });

  it('counts a 200 answer that is not a range answer as failed', async () => {
    const portal: RangeQuery = async () => '<html><body>Accept the terms</body></html>';
    const result = await run([login('password')], portal);
    expect(result.unchecked).toBe(1);
    expect(result.breached.size).toBe(0);
  });

  it('keeps what was found when some queries fail', async () => {
    const logins = [login('password'), login('another-unique-9')];
    const passwordPrefix = (await sha1Hex('password')).slice(0, 5);
    const query: RangeQuery = async (prefix) => {
      if (prefix !== passwordPrefix) throw new Error('reset');
      return answerFor(['password'], prefix);
    };
    expect(breachSummary(await run(logins, query)).text).toBe(
      '1 password found in known breaches. 1 password could not be checked. Try again later.',
    );
  });

  it('stops when aborted', async () => {
    const controller = new AbortController();
    const asked: string[] = [];
    const query: RangeQuery = async (prefix) => {
      asked.push(prefix);
      controller.abort();
      return '';
    };
    const logins = Array.from({ length: 6 }, (_, i) => login(`stop-${i}`));
    await expect(checkBreaches(logins, query, controller.signal, 1)).rejects.toThrow();
    expect(asked).toHaveLength(1);
  });
});
