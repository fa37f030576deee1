// Benchmark: a vault of 10,000 items on the reference vault service.
// Prints the time from unlock (keys in hand) to the painted list, and the time per keystroke of
// the list search, each with a baseline measured in the same run.
//   cd ui && npx vitest run --config bench/vitest.config.ts
// Needs the service binary (ORVELLE_VAULT_SERVICE or ../build/server/orvelle-vault-service).
import { act, fireEvent, screen } from '@testing-library/react';
import { afterAll, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { openText, sealText } from '@/crypto';
import type { RouteContext } from '@/shell';
import { listItems } from '@/api';
import {
  closeVaultStore,
  filterItems,
  loadVaultItems,
  openItemRecords,
  vaultStoreFor,
} from '@/vault/items';
import { renderVault } from '@/vault/testing/renderVault';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from '@/vault/testing/vaultService';

const ITEMS = Number(process.env.BENCH_ITEMS ?? 10_000);
const setup = await serviceWithAccount();

afterAll(() => setup?.service.stop());

const ms = (t: number) => `${t.toFixed(1)} ms`;

async function seed(apiUrl: string, token: string, encKey: CryptoKey) {
  const types = ['login', 'card', 'note', 'password', 'identity'];
  const batch = 200;
  for (let start = 0; start < ITEMS; start += batch) {
    await Promise.all(
      Array.from({ length: Math.min(batch, ITEMS - start) }, async (_, k) => {
        const i = start + k;
        const payload = {
          name: `Item ${i} ${['alpha', 'bravo', 'charlie', 'delta'][i % 4]}`,
          username: `user${i}@example.com`,
          password: `pw-${i}-Xy!`,
        };
        const sealed = await sealText(JSON.stringify(payload), encKey);
        const response = await fetch(`${apiUrl}/vault/items`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
          body: JSON.stringify({ type: types[i % types.length], ...sealed }),
        });
        if (!response.ok) throw new Error(`seed failed: ${response.status}`);
      }),
    );
  }
}

it.skipIf(!setup)(`vault of ${ITEMS} items: open, first paint and search keystrokes`, async () => {
  const { account, service } = setup!;
  installBridge(createFakeBridge({ apiUrl: service.apiUrl }));
  const { token, email, salt, kdfIterations, encKey } = account;
  const context: RouteContext = { session: { token, email, salt, kdfIterations }, encKey };
  await seed(service.apiUrl, token, encKey);

  // Baseline: the same records opened one after the other.
  const records = (
    (await (
      await fetch(`${service.apiUrl}/vault/items`, {
        headers: { Authorization: `Bearer ${token}` },
      })
    ).json()) as { data: { ciphertext: string; iv: string }[] }
  ).data;
  let t = performance.now();
  for (const record of records) await openText(record.ciphertext, record.iv, encKey);
  const sequentialOpen = performance.now() - t;

  t = performance.now();
  const served = ((await listItems(token)) as { data: unknown[] }).data;
  const fetchOnly = performance.now() - t;
  t = performance.now();
  await openItemRecords(served, encKey);
  const concurrentOpen = performance.now() - t;

  t = performance.now();
  const items = await loadVaultItems(token, encKey);
  const concurrentLoad = performance.now() - t;

  // Unlock to painted list: a fresh vault store (as after unlocking), the list screen mounted,
  // until its first rows show; then until every record is open.
  closeVaultStore(vaultStoreFor(token, encKey));
  t = performance.now();
  const view = renderVault('/vault', context);
  await screen.findAllByTestId('vault-row', {}, { timeout: 60_000 });
  const firstPaint = performance.now() - t;
  await vaultStoreFor(token, encKey).revalidate();
  const allOpened = performance.now() - t;

  // Keystrokes: type "alpha 12" one character at a time, then delete it again.
  const input = screen.getByRole('searchbox', { name: 'Search vault' });
  const text = 'alpha 12';
  const times: number[] = [];
  for (let i = 1; i <= text.length; i++) {
    const started = performance.now();
    act(() => {
      fireEvent.change(input, { target: { value: text.slice(0, i) } });
    });
    times.push(performance.now() - started);
  }
  for (let i = text.length - 1; i >= 0; i--) {
    const started = performance.now();
    act(() => {
      fireEvent.change(input, { target: { value: text.slice(0, i) } });
    });
    times.push(performance.now() - started);
  }
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)]!;
  const worst = sorted[sorted.length - 1]!;

  // Baseline for the search: the filter alone over every item, without rendering.
  t = performance.now();
  for (let i = 0; i < 20; i++) filterItems(items, 'all', `alpha ${i}`);
  const filterOnly = (performance.now() - t) / 20;
  view.unmount();

  console.log(
    [
      `vault items: ${items.length}`,
      `open records, awaiting each (baseline): ${ms(sequentialOpen)}`,
      `open records concurrently (Promise.all): ${ms(concurrentOpen)} (${(sequentialOpen / concurrentOpen).toFixed(1)}× faster than awaiting each)`,
      `fetch of the list through the bridge: ${ms(fetchOnly)}`,
      `loadVaultItems (fetch + open): ${ms(concurrentLoad)}`,
      `unlock to first painted list (fetch, open, render first page): ${ms(firstPaint)}`,
      `unlock to every record open: ${ms(allOpened)}`,
      `search keystroke (filter + render), median: ${ms(median)}, worst: ${ms(worst)} over ${times.length} keystrokes`,
      `each keystroke: ${times.map((x) => x.toFixed(0)).join(', ')} ms`,
      `filter alone over all items: ${ms(filterOnly)} (render share of a keystroke: ${ms(median - filterOnly)})`,
      'Rendering runs in jsdom, which is slower than the web view; the figures are upper bounds.',
    ].join('\n'),
  );
});

if (!setup) console.warn(SERVICE_MISSING_NOTICE);
