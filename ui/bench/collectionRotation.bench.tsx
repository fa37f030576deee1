// Benchmark: rotating the key of a collection with 50 members and 5,000 items on the reference
// service, end to end (three reads, 50 lookups and wraps, 5,000 re-wraps, the apply), and the
// service's apply on its own. Baseline in the same run: reading the collection's item list once.
//   cd ui && npx vitest run --config bench/vitest.config.ts collectionRotation
// Needs the service binary (ORVELLE_VAULT_SERVICE or ../build/server/orvelle-vault-service).
// Targets: end to end under 3 s, the service's apply under 1 s.
import { performance } from 'node:perf_hooks';
import { afterAll, expect, it } from 'vitest';
import {
  addCollectionMember,
  addOrganizationMember,
  createOrganization,
  listCollectionItems,
  rotateCollectionKey as rotateCall,
} from '@/api';
import {
  importKeyB64,
  importPublicKeyB64,
  randomKeyB64,
  rsaWrapKey,
  sealText,
  wrapItemKey,
} from '@/crypto';
import { ensureKeyPair, loadUserRecord, lookupOwnPublicKey } from '@/keys';
import {
  buildRotationBundle,
  createCollection,
  getCollectionKey,
  rotateCollectionKey,
} from '@/teams';
import { referenceServiceBinary, startReferenceService } from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';

const MEMBERS = Number(process.env.BENCH_MEMBERS ?? 50);
const ITEMS = Number(process.env.BENCH_ITEMS ?? 5_000);
const PASSWORD = 'correct horse battery staple';
const binary = referenceServiceBinary();
const service = binary ? await startReferenceService(binary) : null;

afterAll(() => service?.stop());

const seconds = (t: number) => `${(t / 1000).toFixed(2)} s`;

async function timed<T>(run: () => Promise<T>): Promise<[T, number]> {
  const start = performance.now();
  const value = await run();
  return [value, performance.now() - start];
}

it.skipIf(!service)(`rotation of ${MEMBERS} members and ${ITEMS} items`, async () => {
  const apiUrl = service!.apiUrl;
  const signIn = async (email: string): Promise<TestAccount> => {
    service!.createAccount(email, PASSWORD, { verified: true });
    return signInTestAccount(apiUrl, email, PASSWORD);
  };
  const owner = await signIn('owner@example.com');
  const me = await loadUserRecord(owner.token);
  const ownKey = await lookupOwnPublicKey(
    owner.token,
    owner.email,
    await ensureKeyPair(owner.token, me, owner.encKey),
  );
  const orgSeal = await sealText(randomKeyB64(), owner.encKey);
  const org = (await createOrganization(owner.token, {
    name: 'Bench',
    wrapped_vault_key: JSON.stringify(orgSeal),
    default_collection_wrapped_key: await rsaWrapKey(randomKeyB64(), ownKey),
  })) as { data: { id: string } };
  const orgId = org.data.id;
  const collectionId = Number(
    (await createCollection(owner.token, owner.encKey, me, orgId, 'Bench')).id,
  );
  const key = (await getCollectionKey(owner.token, owner.encKey, me, collectionId))!;

  // Members with key pairs, each given a wrap of the collection key.
  for (let i = 0; i < MEMBERS - 1; i += 1) {
    const member = await signIn(`member${i}@example.com`);
    await ensureKeyPair(member.token, await loadUserRecord(member.token), member.encKey);
    const invite = await sealText(randomKeyB64(), await importKeyB64(randomKeyB64()));
    await addOrganizationMember(owner.token, orgId, {
      email: member.email,
      role: 'member',
      wrapped_vault_key: JSON.stringify(invite),
    });
    const found = (await loadUserRecord(member.token)).id;
    const lookup = (await fetch(
      `${apiUrl}/users/lookup-public-key?email=${encodeURIComponent(member.email)}`,
      { headers: { Authorization: `Bearer ${owner.token}` } },
    ).then((r) => r.json())) as { data: { public_key: string } };
    await addCollectionMember(owner.token, collectionId, {
      user_id: found,
      access_level: 'viewer',
      wrapped_collection_key: await rsaWrapKey(
        key.keyB64,
        await importPublicKeyB64(lookup.data.public_key),
      ),
      key_version: key.keyVersion,
    });
  }

  // Items, each with its own key wrapped under the collection key.
  const collectionKey = await importKeyB64(key.keyB64);
  for (let start = 0; start < ITEMS; start += 200) {
    await Promise.all(
      Array.from({ length: Math.min(200, ITEMS - start) }, async (_, k) => {
        const itemKey = randomKeyB64();
        const sealed = await sealText(
          JSON.stringify({ name: `Item ${start + k}` }),
          await importKeyB64(itemKey),
        );
        const wrap = await wrapItemKey(itemKey, collectionKey);
        const response = await fetch(`${apiUrl}/vault/items`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${owner.token}` },
          body: JSON.stringify({
            type: 'login',
            ...sealed,
            org_vault_id: orgId,
            collection_ids: [collectionId],
            item_key_wraps: [
              {
                collection_id: collectionId,
                wrapped_item_key: wrap.wrappedItemKey,
                wrapped_item_key_iv: wrap.wrappedItemKeyIv,
                key_version: key.keyVersion,
              },
            ],
          }),
        });
        if (!response.ok) throw new Error(`seed failed: ${response.status}`);
      }),
    );
  }

  const [, listMs] = await timed(() => listCollectionItems(owner.token, collectionId));

  // The bundle and the apply, measured apart.
  const newKeyB64 = randomKeyB64();
  const [bundle, buildMs] = await timed(async () =>
    buildRotationBundle(owner.token, collectionId, {
      oldKey: collectionKey,
      oldKeyVersion: key.keyVersion,
      newKeyB64,
      newKey: await importKeyB64(newKeyB64),
    }),
  );
  const bytes = JSON.stringify(bundle).length;
  const [, applyMs] = await timed(() => rotateCall(owner.token, collectionId, bundle));

  // End to end through the operation the screen calls (key from the cache, rotation, cache).
  const fresh = await loadUserRecord(owner.token);
  localStorage.clear();
  const [, endToEndMs] = await timed(() =>
    rotateCollectionKey(owner.token, owner.encKey, fresh, collectionId, orgId),
  );

  console.log(
    [
      `collection rotation, ${MEMBERS} members, ${ITEMS} items`,
      `  baseline: item list read once        ${seconds(listMs)}`,
      `  bundle built (reads, lookups, wraps)  ${seconds(buildMs)}  (${(buildMs / listMs).toFixed(1)}x baseline)`,
      `  service apply (one request)           ${seconds(applyMs)}  (${(applyMs / listMs).toFixed(1)}x baseline), target < 1 s`,
      `  end to end (Rotate key now)           ${seconds(endToEndMs)}  (${(endToEndMs / listMs).toFixed(1)}x baseline), target < 3 s`,
      `  bundle size ${(bytes / 1024 / 1024).toFixed(2)} MiB of the 8 MiB body limit: about ${Math.floor(((8 * 1024 * 1024) / bytes) * ITEMS).toLocaleString('en')} items fit`,
    ].join('\n'),
  );
  expect(bundle.items).toHaveLength(ITEMS);
});
