// Prints speed figures for the crypto layer, each with a baseline measured in the same run.
// Not a test: nothing here passes or fails (Node's WebCrypto stands in for the page's). Run from ui/:
//   npx esbuild src/crypto/benchmark.ts --bundle --platform=node --format=esm \
//     --outfile=/tmp/orvelle-crypto-bench.mjs && node /tmp/orvelle-crypto-bench.mjs
import { pbkdf2Sync } from 'node:crypto';
import { performance } from 'node:perf_hooks';
import { deriveKeys, importKeyB64, randomKeyB64 } from './keys';
import { openText, sealText } from './seal';

async function timed<T>(run: () => Promise<T> | T): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

/** The longest gap between 5 ms timer ticks while `run` is in flight: how long the page froze. */
async function longestStall(run: () => Promise<unknown>): Promise<number> {
  let last = performance.now();
  let longest = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 5);
  await run();
  // One more tick, so a stall at the very end (a blocking run) is counted too.
  await new Promise((r) => setTimeout(r, 10));
  clearInterval(timer);
  return longest;
}

const line = (label: string, value: number, unit: string) =>
  console.log(`${label.padEnd(52)} ${value.toFixed(1).padStart(9)} ${unit}`);

async function main() {
  const iterations = 600000;
  const derive = await timed(() => deriveKeys('correct horse', 'user@example.com', iterations));
  const native = await timed(() =>
    pbkdf2Sync('correct horse', 'user@example.com', iterations, 64, 'sha256'),
  );
  line('deriveKeys, 600000 rounds (WebCrypto)', derive, 'ms');
  line('baseline: OpenSSL PBKDF2 in the same process', native, 'ms');
  line('ratio', derive / native, 'x');

  const idle = await longestStall(() => new Promise((r) => setTimeout(r, derive)));
  const during = await longestStall(() => deriveKeys('correct horse', 'salt', iterations));
  const blocking = await longestStall(async () => {
    pbkdf2Sync('correct horse', 'salt', iterations, 64, 'sha256');
  });
  line('longest event-loop stall while idle', idle, 'ms');
  line('longest event-loop stall during deriveKeys', during, 'ms');
  line('longest stall if derivation blocked the loop', blocking, 'ms');

  const key = await importKeyB64(randomKeyB64());
  const records = await Promise.all(
    Array.from({ length: 10000 }, (_, i) => sealText(`{"name":"Item ${i}"}`, key)),
  );
  const batched = await timed(() =>
    Promise.all(records.map((r) => openText(r.ciphertext, r.iv, key))),
  );
  const oneByOne = await timed(async () => {
    for (const r of records) await openText(r.ciphertext, r.iv, key);
  });
  line('open 10000 items together (Promise.all)', batched, 'ms');
  line('baseline: open them one after another', oneByOne, 'ms');
  line('ratio', batched / oneByOne, 'x');
}

void main();
