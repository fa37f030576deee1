// The copy of the vault on this device against the reference vault service: written sealed after
// a load, painted from at the next unlock and brought up to date, dropped when it cannot be read
// (the vault then opens from the service), and removed everywhere when turned off.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import {
  decodeBase64,
  deriveKeys,
  deriveLabelledKey,
  encodeBase64,
  openVaultCopy,
  sealText,
  sealVaultCopy,
  VAULT_COPY_LABEL,
} from '@/crypto';
import type { Session } from '@/shell';
import { closeVaultStore, type VaultSnapshot, type VaultStore } from '../items';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from '../testing/vaultService';
import { flushVaultCopy, openVaultStore } from './openVaultStore';
import { keepsVaultCopy, setKeepVaultCopy } from './vaultCopySetting';

const setup = await serviceWithAccount('copy@example.com');
const otherAccountKey = (await deriveKeys('another password', 'another salt', 10)).encKey;
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

describe.skipIf(!setup)('the vault copy on this device', { timeout: 120_000 }, () => {
  let bridge: FakeBridge;
  let session: Session;
  let store: VaultStore | null = null;
  const ids: string[] = [];

  async function create(name: string) {
    const sealed = await sealText(JSON.stringify({ name }), setup!.account.encKey);
    const response = await fetch(`${setup!.service.apiUrl}/vault/items`, {
      method: 'POST',
      headers: {
        Authorization: `Bearer ${session.token}`,
        'Content-Type': 'application/json',
      },
      body: JSON.stringify({ type: 'login', ...sealed }),
    });
    const answer = (await response.json()) as { data: { id: string } };
    ids.push(answer.data.id);
  }

  const names = (snapshot: VaultSnapshot) =>
    snapshot.status === 'ready' ? snapshot.items.map((item) => item.data.name) : snapshot.status;

  function unlock() {
    store = openVaultStore(session, setup!.account.encKey);
    const seen: VaultSnapshot[] = [];
    store.subscribe(() => seen.push(store!.getSnapshot()));
    return { store, seen };
  }

  beforeAll(async () => {
    const { token, email, salt, kdfIterations } = setup!.account;
    session = { token, email, salt, kdfIterations };
    bridge = createFakeBridge({ apiUrl: setup!.service.apiUrl });
    installBridge(bridge);
    await create('first');
    await create('second');
  });
  afterEach(() => {
    if (store) closeVaultStore(store);
    store = null;
  });
  afterAll(async () => {
    await setup?.service.stop();
  });

  it('is written sealed after a load, shows no id, and paints the next unlock before catching up', async () => {
    const first = unlock();
    await first.store.revalidate();
    await flushVaultCopy(first.store);
    const kept = bridge.vaultCopies.get(session.email);
    expect(kept).toMatchObject({ salt: session.salt, kdfIterations: session.kdfIterations });
    const bytes = new TextDecoder('latin1').decode(decodeBase64(kept!.sealed));
    for (const id of ids) expect(bytes).not.toContain(id);
    expect(bytes).not.toContain('ciphertext');
    closeVaultStore(first.store);

    await create('made elsewhere');
    const next = unlock();
    const painted = await next.store.revalidate();
    expect(names(painted)).toEqual(['second', 'first']);
    await expect
      .poll(() => names(next.store.getSnapshot()))
      .toEqual(['made elsewhere', 'second', 'first']);
    await flushVaultCopy(next.store);
    const reopened = await openVaultCopy(
      bridge.vaultCopies.get(session.email)!.sealed,
      await deriveLabelledKey(setup!.account.encKey, VAULT_COPY_LABEL),
    );
    expect(reopened.records).toHaveLength(3);
    expect(reopened.cursor).toBe(next.store.currentCursor);
  });

  it.each([
    ['cut short', (sealed: string) => encodeBase64(decodeBase64(sealed).subarray(0, 40))],
    [
      'with one bit flipped',
      (sealed: string) => {
        const bytes = decodeBase64(sealed);
        bytes[bytes.length - 30]! ^= 1;
        return encodeBase64(bytes);
      },
    ],
    ['not base64 of anything', () => '@@@'],
  ])('%s is removed and the vault opens from the service', async (_case, damage) => {
    const good = bridge.vaultCopies.get(session.email)!;
    bridge.vaultCopies.set(session.email, { ...good, sealed: damage(good.sealed) });
    const removals = bridge.commandCalls('vault_cache_remove').length;
    const { store: opened } = unlock();
    const ready = await opened.revalidate();
    expect(names(ready)).toEqual(['made elsewhere', 'second', 'first']);
    expect(bridge.commandCalls('vault_cache_remove')).toHaveLength(removals + 1);
    await flushVaultCopy(opened);
    expect(bridge.vaultCopies.get(session.email)!.sealed).not.toBe(damage(good.sealed));
  });

  it("another account's copy under this e-mail does not open and is replaced", async () => {
    const foreign = await sealVaultCopy(
      {
        records: [{ id: 'x', type: 'login', ciphertext: 'AA==', iv: 'AA==' }],
        cursor: '1',
        syncedAt: 1,
      },
      await deriveLabelledKey(otherAccountKey, VAULT_COPY_LABEL),
    );
    bridge.vaultCopies.set(session.email, { sealed: foreign, salt: 'x', kdfIterations: 1 });
    const { store: opened } = unlock();
    expect(names(await opened.revalidate())).toEqual(['made elsewhere', 'second', 'first']);
    await flushVaultCopy(opened);
    expect(bridge.vaultCopies.get(session.email)!.salt).toBe(session.salt);
  });

  it('turned off, every copy on this device goes and none is written', async () => {
    bridge.vaultCopies.set('someone.else@example.com', {
      sealed: 'AA==',
      salt: 's',
      kdfIterations: 1,
    });
    await setKeepVaultCopy(false);
    expect(keepsVaultCopy()).toBe(false);
    expect(bridge.vaultCopies.size).toBe(0);
    const { store: opened } = unlock();
    await opened.revalidate();
    await flushVaultCopy(opened);
    expect(bridge.vaultCopies.size).toBe(0);
    await setKeepVaultCopy(true);
  });
});
