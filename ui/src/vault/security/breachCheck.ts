// The breach check by k-anonymity range queries: only the first five hexadecimal digits of a
// password's SHA-1 leave the machine. Each distinct prefix is asked once — asking twice would
// tell the range service which logins share a password — and every suffix under it is matched
// from that one answer. Two queries are in flight at a time.
import { fieldText, type VaultItem } from '../items';

/** Answers the range text for a prefix; rejects when the query failed. */
export type RangeQuery = (prefix: string, signal: AbortSignal) => Promise<string>;

export interface BreachResult {
  /** Identifiers of the logins whose password was found. */
  breached: Set<string>;
  /** Logins whose prefix query failed: not checked. */
  unchecked: number;
  /** Logins looked at. */
  checked: number;
}

export const RANGE_QUERIES_IN_FLIGHT = 2;

const RANGE_LINE = /^[0-9A-F]{35}:\d+$/i;

/**
 * The suffixes of a range answer, upper-case; null when the text is not a range answer (a
 * captive portal's page, an error page served with 200). An empty answer is a valid one.
 */
export function parseRangeAnswer(text: string): Set<string> | null {
  const suffixes = new Set<string>();
  for (const raw of text.split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line.trim() === '') continue;
    if (!RANGE_LINE.test(line)) return null;
    suffixes.add(line.slice(0, 35).toUpperCase());
  }
  return suffixes;
}

export async function sha1Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-1', new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0'))
    .join('')
    .toUpperCase();
}

/**
 * Checks the logins' passwords. Rejects only when the check as a whole cannot run (the hash
 * cannot be computed) or when `signal` is aborted; failed queries are counted, never taken as
 * "not breached".
 */
export async function checkBreaches(
  logins: readonly VaultItem[],
  query: RangeQuery,
  signal: AbortSignal,
  inFlight: number = RANGE_QUERIES_IN_FLIGHT,
): Promise<BreachResult> {
  // prefix → suffix → login ids
  const byPrefix = new Map<string, Map<string, string[]>>();
  for (const login of logins) {
    const hash = await sha1Hex(fieldText(login.data, 'password'));
    const prefix = hash.slice(0, 5);
    const suffixes = byPrefix.get(prefix) ?? new Map<string, string[]>();
    byPrefix.set(prefix, suffixes);
    const ids = suffixes.get(hash.slice(5)) ?? [];
    suffixes.set(hash.slice(5), ids);
    ids.push(String(login.id));
  }

  const breached = new Set<string>();
  let unchecked = 0;
  const prefixes = [...byPrefix.keys()];
  let next = 0;
  const worker = async () => {
    while (next < prefixes.length) {
      signal.throwIfAborted();
      const prefix = prefixes[next++]!;
      const suffixes = byPrefix.get(prefix)!;
      let found: Set<string> | null = null;
      try {
        found = parseRangeAnswer(await query(prefix, signal));
      } catch {
        signal.throwIfAborted();
      }
      for (const [suffix, ids] of suffixes) {
        if (found === null) unchecked += ids.length;
        else if (found.has(suffix)) ids.forEach((id) => breached.add(id));
      }
    }
  };
  await Promise.all(
    Array.from({ length: Math.max(1, Math.min(inFlight, prefixes.length)) }, worker),
  );
  signal.throwIfAborted();
  return { breached, unchecked, checked: logins.length };
}

/** The summary line of a finished check. */
export function breachSummary(result: BreachResult): { text: string; tone: 'normal' | 'danger' } {
  if (result.checked > 0 && result.unchecked === result.checked) {
    return { text: "Couldn't reach the breach-check service. Try again later.", tone: 'danger' };
  }
  const found = result.breached.size;
  const parts: string[] = [];
  if (found > 0) {
    parts.push(`${found} password${found === 1 ? '' : 's'} found in known breaches.`);
  } else if (result.unchecked === 0) {
    parts.push('No breached passwords found.');
  }
  if (result.unchecked > 0) {
    parts.push(
      `${result.unchecked} password${result.unchecked === 1 ? '' : 's'} could not be checked. Try again later.`,
    );
  }
  return { text: parts.join(' '), tone: result.unchecked > 0 ? 'danger' : 'normal' };
}
