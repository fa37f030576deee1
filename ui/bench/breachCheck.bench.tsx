// Benchmark: the breach check of 1,000 logins (30 % of them sharing 50 passwords) against the
// reference service's range stand-in, which waits 50 ms before each answer like a distant
// service. Baseline: one query per login, one after the other. Measured: one query per distinct
// hash prefix, two in flight.
//   cd ui && ORVELLE_VAULT_SERVICE=… npx vitest run --config bench/vitest.config.ts breachCheck
import { afterAll, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { referenceServiceBinary, startReferenceService } from '@/testing/referenceService';
import type { VaultItem } from '@/vault';
import { checkBreaches, sha1Hex, type RangeQuery } from '@/vault/security/breachCheck';
import { hostRangeQuery } from '@/vault/security/rangeQuery';

const LOGINS = 1000;
const SHARING = 0.3;
const SHARED_PASSWORDS = 50;
const DELAY_MS = Number(process.env.BENCH_BREACH_DELAY_MS ?? 50);

const binary = referenceServiceBinary();
const service = binary
  ? await startReferenceService(binary, ['--breach-delay-ms', String(DELAY_MS)])
  : null;
afterAll(() => service?.stop());

function logins(): VaultItem[] {
  const sharers = Math.round(LOGINS * SHARING);
  return Array.from({ length: LOGINS }, (_, i) => ({
    id: i,
    type: 'login',
    updatedAt: null,
    vaultIds: [],
    archivedAt: null,
    deletedAt: null,
    collections: [],
    // A few common passwords among the shared ones, so the check finds something.
    data: {
      name: `Login ${i}`,
      password:
        i < sharers
          ? i % SHARED_PASSWORDS === 0
            ? 'password'
            : `shared-${i % SHARED_PASSWORDS}`
          : `unique-${i}-Qx!`,
    },
  }));
}

function counting(query: RangeQuery) {
  const counter = { requests: 0 };
  const counted: RangeQuery = (prefix, signal) => {
    counter.requests++;
    return query(prefix, signal);
  };
  return { counter, counted };
}

/** What the check did before: one query per login, in sequence, nothing shared. */
async function sequentialPerLogin(items: VaultItem[], query: RangeQuery): Promise<number> {
  const signal = new AbortController().signal;
  let found = 0;
  for (const item of items) {
    const hash = await sha1Hex(String(item.data.password));
    try {
      const text = await query(hash.slice(0, 5), signal);
      if (text.split('\n').some((line) => line.split(':')[0]!.trim() === hash.slice(5))) found++;
    } catch {
      // skipped, as before
    }
  }
  return found;
}

it.skipIf(!service)(`breach check of ${LOGINS} logins, ${DELAY_MS} ms per answer`, async () => {
  installBridge(createFakeBridge({ breachUrl: service!.apiUrl.replace(/\/api$/, '/breach') }));
  const items = logins();
  const distinct = new Set(items.map((i) => String(i.data.password))).size;

  const baseline = counting(hostRangeQuery);
  let start = performance.now();
  const baselineFound = await sequentialPerLogin(items, baseline.counted);
  const baselineMs = performance.now() - start;

  const measured = counting(hostRangeQuery);
  start = performance.now();
  const result = await checkBreaches(items, measured.counted, new AbortController().signal);
  const measuredMs = performance.now() - start;

  const s = (t: number) => `${(t / 1000).toFixed(1)} s`;
  console.log(
    [
      `BENCH breach check: ${LOGINS} logins, ${distinct} distinct passwords, ${DELAY_MS} ms per answer`,
      `  one query per login, in sequence:      ${baseline.counter.requests} requests, ${s(baselineMs)}, ${baselineFound} breached logins`,
      `  distinct prefixes, two in flight:     ${measured.counter.requests} requests, ${s(measuredMs)}, ${result.breached.size} breached logins, ${result.unchecked} unchecked`,
      `  ratio: ${(baseline.counter.requests / measured.counter.requests).toFixed(2)}× fewer requests, ${(baselineMs / measuredMs).toFixed(2)}× faster`,
    ].join('\n'),
  );
});
