// Benchmark: a master password change over a vault of 10,000 items on the reference service.
// Prints the time of each step (list, re-seal in memory, commit, upload four at a time, verify)
// beside a baseline measured in the same run: one PUT after the other for 200 of the items.
//   cd ui && npx vitest run --config bench/vitest.config.ts passwordChange
// Needs the service binary (ORVELLE_VAULT_SERVICE or ../build/server/orvelle-vault-service).
import { performance } from 'node:perf_hooks';
import { afterAll, expect, it } from 'vitest';
import { updateItem } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { sealText } from '@/crypto';
import { changeMasterPassword, type ChangeProgress } from '@/account/masterPassword/changeFlow';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from '@/vault/testing/vaultService';

const ITEMS = Number(process.env.BENCH_ITEMS ?? 10_000);
const BASELINE_PUTS = 200;
const PASSWORD = 'correct horse battery staple';
const setup = await serviceWithAccount('changer@example.com', PASSWORD);

afterAll(() => setup?.service.stop());

const seconds = (t: number) => `${(t / 1000).toFixed(2)} s`;

async function seed(apiUrl: string, token: string, encKey: CryptoKey): Promise<string[]> {
  const ids: string[] = [];
  const batch = 200;
  for (let start = 0; start < ITEMS; start += batch) {
    const made = await Promise.all(
      Array.from({ length: Math.min(batch, ITEMS - start) }, async (_, k) => {
        const payload = { name: `Item ${start + k}`, password: `pw-${start + k}-Xy!` };
        const sealed = await sealText(JSON.stringify(payload), encKey);
        const response = await fetch(`${apiUrl}/vault/items`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
          body: JSON.stringify({ type: 'login', ...sealed }),
        });
        if (!response.ok) throw new Error(`seed failed: ${response.status}`);
        return ((await response.json()) as { data: { id: string } }).data.id;
      }),
    );
    ids.push(...made);
  }
  return ids;
}

it.skipIf(!setup)(`master password change over ${ITEMS} items`, async () => {
  const { account, service } = setup!;
  installBridge(createFakeBridge({ apiUrl: service.apiUrl }));
  const { token, email, salt, kdfIterations, encKey } = account;
  const ids = await seed(service.apiUrl, token, encKey);

  // Baseline: re-seal uploads one after the other, the same kind of request the change sends.
  const t = performance.now();
  for (const id of ids.slice(0, BASELINE_PUTS)) {
    await updateItem(token, id, await sealText('{"name":"baseline"}', encKey));
  }
  const perPutSequential = (performance.now() - t) / BASELINE_PUTS;
  // Put the baseline items back under a payload the change will carry over.
  for (const id of ids.slice(0, BASELINE_PUTS)) {
    await updateItem(token, id, await sealText('{"name":"restored"}', encKey));
  }

  const marks: Record<string, number> = {};
  const mark = (name: string) => (marks[name] ??= performance.now());
  const started = performance.now();
  const outcome = await changeMasterPassword(
    {
      session: { token, email, salt, kdfIterations },
      encKey,
      currentPassword: PASSWORD,
      newPassword: 'a brand new passphrase 42',
    },
    {
      replaceKey: () => {
        mark('committed');
        return Promise.resolve();
      },
      onProgress: (progress: ChangeProgress) => {
        if (progress.phase === 'preparing' && progress.total > 0) mark('listed');
        if (progress.phase === 'uploading') mark('uploading');
        if (progress.phase === 'verifying') mark('verifying');
      },
    },
  );
  const finished = performance.now();
  expect(outcome).toEqual({ kind: 'done', unopened: 0 });

  const derive = marks.listed! - started;
  console.log(
    [
      `items: ${ITEMS}`,
      `derive both keys + list (GET /vault/items): ${seconds(derive)}`,
      `re-seal in memory + rescue record + commit: ${seconds(marks.committed! - marks.listed!)}`,
      `upload, four at a time: ${seconds(marks.verifying! - marks.uploading!)} (${((marks.verifying! - marks.uploading!) / ITEMS).toFixed(2)} ms per item)`,
      `verify (list again, open every record): ${seconds(finished - marks.verifying!)}`,
      `total: ${seconds(finished - started)} (target under 30 s)`,
      `baseline, one PUT after the other: ${perPutSequential.toFixed(2)} ms per item, ${seconds(perPutSequential * ITEMS)} for ${ITEMS} (${((perPutSequential * ITEMS) / (marks.verifying! - marks.uploading!)).toFixed(1)}× the four-at-a-time upload)`,
    ].join('\n'),
  );
});

if (!setup) console.warn(SERVICE_MISSING_NOTICE);
