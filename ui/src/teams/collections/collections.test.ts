// Collection keys on two devices against the reference service: rotation elsewhere, the stale
// cache that notices it, and members who lose access for good.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  ApiError,
  addCollectionMember as addCollectionMemberCall,
  addOrganizationMember,
  createOrganization,
  getCollection,
  getItem,
} from '@/api';
import { importKeyB64, randomKeyB64, rsaWrapKey, sealText, unwrapItemKey } from '@/crypto';
import { ensureKeyPair, loadUserRecord, lookupOwnPublicKey, type UserRecord } from '@/keys';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import {
  COLLECTION_CACHE_KEY,
  addCollectionItem,
  addMemberToCollection,
  createCollection,
  getCollectionKey,
  openCollectionItem,
  readCollectionCache,
  removeMemberFromCollection,
  rotateCollectionKey,
} from './index';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('collection keys');

const PASSWORD = 'correct horse battery staple';
const KEY_CHANGED = "This collection's key changed on another device. Try again.";

/** One device's collection key cache; `on` runs work with it in local storage. */
class Device {
  private store: string | null = null;
  async on<T>(work: () => Promise<T>): Promise<T> {
    if (this.store === null) localStorage.removeItem(COLLECTION_CACHE_KEY);
    else localStorage.setItem(COLLECTION_CACHE_KEY, this.store);
    try {
      return await work();
    } finally {
      this.store = localStorage.getItem(COLLECTION_CACHE_KEY);
    }
  }
}

interface Person extends TestAccount {
  me: UserRecord;
}

function dataOf(answer: unknown): Record<string, unknown> {
  return (answer as { data: Record<string, unknown> }).data;
}

describe.skipIf(!binary)('collection keys', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let owner: Person;
  let alice: Person;
  let bob: Person;
  let carol: Person;
  let orgId: string;

  async function person(email: string, keyPair = true): Promise<Person> {
    service.createAccount(email, PASSWORD, { verified: true });
    const account = await signInTestAccount(service.apiUrl, email, PASSWORD);
    if (keyPair)
      await ensureKeyPair(account.token, await loadUserRecord(account.token), account.encKey);
    return { ...account, me: await loadUserRecord(account.token) };
  }

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    owner = await person('owner@example.com');
    alice = await person('alice@example.com');
    bob = await person('bob@example.com');
    carol = await person('carol@example.com', false);
    const privateKey = await ensureKeyPair(owner.token, owner.me, owner.encKey);
    const own = await lookupOwnPublicKey(owner.token, owner.email, privateKey);
    const sealed = await sealText(randomKeyB64(), owner.encKey);
    const org = dataOf(
      await createOrganization(owner.token, {
        name: 'Acme',
        wrapped_vault_key: JSON.stringify({ ciphertext: sealed.ciphertext, iv: sealed.iv }),
        default_collection_wrapped_key: await rsaWrapKey(randomKeyB64(), own),
      }),
    );
    orgId = String(org.id);
    for (const email of [alice.email, bob.email, carol.email]) {
      const invite = await sealText(randomKeyB64(), await importKeyB64(randomKeyB64()));
      await addOrganizationMember(owner.token, orgId, {
        email,
        role: 'member',
        wrapped_vault_key: JSON.stringify({ ciphertext: invite.ciphertext, iv: invite.iv }),
      });
    }
  }, 180_000);
  afterAll(() => service?.stop());

  async function newCollection(device: Device, name: string): Promise<number> {
    const data = await device.on(() =>
      createCollection(owner.token, owner.encKey, owner.me, orgId, name),
    );
    return Number(data.id);
  }

  it('a rotation on one device makes the other drop its stale key, and the removed member is shut out', async () => {
    const ownerA = new Device();
    const ownerB = new Device();
    const bobs = new Device();
    const id = await newCollection(ownerA, 'Engineering');
    await ownerA.on(async () => {
      await addMemberToCollection(owner.token, owner.encKey, owner.me, id, alice.email, 'editor');
      await addMemberToCollection(owner.token, owner.encKey, owner.me, id, bob.email, 'viewer');
    });
    const bobsOldKey = await bobs.on(() => getCollectionKey(bob.token, bob.encKey, bob.me, id));
    expect(bobsOldKey).not.toBeNull();
    await ownerB.on(() => getCollectionKey(owner.token, owner.encKey, owner.me, id));

    await ownerA.on(() =>
      removeMemberFromCollection(owner.token, owner.encKey, owner.me, id, orgId, bob.me.id),
    );
    const item = { type: 'login', payload: { name: 'Deploy key', domain: 'ci.example.com' } };
    const refused = ownerB.on(() =>
      addCollectionItem(owner.token, owner.encKey, owner.me, orgId, id, item),
    );
    await expect(refused).rejects.toMatchObject({ status: 409, message: KEY_CHANGED });
    await ownerB.on(async () => {
      expect(readCollectionCache().some((e) => e.collectionId === id)).toBe(false);
    });
    const created = dataOf(
      await ownerB.on(() =>
        addCollectionItem(owner.token, owner.encKey, owner.me, orgId, id, item),
      ),
    );

    // Alice, on a device that never saw the collection, opens the item.
    const record = dataOf(await getItem(alice.token, String(created.id)));
    const text = await new Device().on(() =>
      openCollectionItem(alice.token, alice.encKey, alice.me, {
        ciphertext: String(record.ciphertext),
        iv: String(record.iv),
        collectionId: Number(record.collection_id),
        wrappedItemKey: String(record.wrapped_item_key),
        wrappedItemKeyIv: String(record.wrapped_item_key_iv),
      }),
    );
    expect(JSON.parse(text)).toEqual(item.payload);
    // Bob reaches neither the item nor the collection, and his old key opens no new wrap.
    await expect(getItem(bob.token, String(created.id))).rejects.toMatchObject({ status: 404 });
    await expect(getCollection(bob.token, id)).rejects.toBeInstanceOf(ApiError);
    await expect(
      unwrapItemKey(
        String(record.wrapped_item_key),
        String(record.wrapped_item_key_iv),
        await importKeyB64(bobsOldKey!.keyB64),
      ),
    ).rejects.toThrow();
  });

  it('a manager who removes themself forgets the key instead of keeping the new one', async () => {
    const device = new Device();
    const id = await newCollection(device, 'Handover');
    await device.on(() =>
      addMemberToCollection(owner.token, owner.encKey, owner.me, id, alice.email, 'manager'),
    );
    await device.on(() =>
      removeMemberFromCollection(owner.token, owner.encKey, owner.me, id, orgId, owner.me.id),
    );
    await device.on(async () => {
      expect(readCollectionCache().some((e) => e.collectionId === id)).toBe(false);
    });
    const aliceKey = await new Device().on(() =>
      getCollectionKey(alice.token, alice.encKey, alice.me, id),
    );
    expect(aliceKey?.keyVersion).toBe(2);
  });

  it('a failed key lookup names the member and sends nothing', async () => {
    const device = new Device();
    const id = await newCollection(device, 'Lookup');
    const key = await device.on(() => getCollectionKey(owner.token, owner.encKey, owner.me, id));
    // Carol has no key pair, so no new key can be wrapped for her (her old wrap is a stand-in).
    const standIn = await rsaWrapKey(
      randomKeyB64(),
      await lookupOwnPublicKey(
        owner.token,
        owner.email,
        await ensureKeyPair(owner.token, owner.me, owner.encKey),
      ),
    );
    await addCollectionMemberCall(owner.token, id, {
      user_id: carol.me.id,
      access_level: 'viewer',
      wrapped_collection_key: standIn,
      key_version: key!.keyVersion,
    });
    const rotation = device.on(() =>
      rotateCollectionKey(owner.token, owner.encKey, owner.me, id, orgId),
    );
    const refusal = await rotation.catch((error: unknown) => error);
    // The service's own answer survives the wrapping: its status, and its sentence after the name.
    expect(refusal).toBeInstanceOf(ApiError);
    expect(refusal).toMatchObject({
      status: 404,
      message:
        'Could not wrap the new key for carol@example.com, so nothing was changed. ' +
        'No account with a key pair uses this email address.',
    });
    expect(dataOf(await getCollection(owner.token, id)).key_version).toBe(key!.keyVersion);
  });
});
