// The master password change and the recovery key against the reference service. Two service
// instances share one database: the second moves archived items to the trash at once, which is
// how an item reaches the trash; the first keeps the archive as it is. A loopback proxy in front
// of the first fails chosen item uploads.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { cleanup, configure, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ApiError,
  createItem,
  kdfParams,
  listItems,
  login,
  me,
  regenerateRecoveryKey,
} from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import {
  decodeBase64,
  deriveKeys,
  exportKeyB64,
  importKeyB64,
  openText,
  randomKeyB64,
  sealText,
} from '@/crypto';
import { ensureKeyPair, readUserRecord } from '@/keys';
import { ToastArea } from '@/kit';
import {
  RouteContextContext,
  ShellActionsContext,
  type RouteContext,
  type Session,
  type ShellActions,
} from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { ChangePasswordCard } from './ChangePasswordCard';
import { ChangeProgressOverlay } from './ChangeProgressOverlay';
import { VAULT_CHANGED_RETRIES, VAULT_KEPT_CHANGING } from './changeFlow';
import { clearChangeOverlay } from './changeRunner';
import { MasterPasswordBackground } from './MasterPasswordBackground';
import { RecoveryKeyCard } from './RecoveryKeyCard';
import { RESCUE_STORAGE_KEY } from './rescue';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the master password change against the reference service');

configure({ asyncUtilTimeout: 30_000 });

const OLD_PASSWORD = 'correct horse battery staple';
const NEW_PASSWORD = 'a brand new passphrase 42';

interface Account {
  session: Session;
  encKey: CryptoKey;
}

interface Seeded {
  /** Personal records that open, by id: their payload text. */
  payloads: Map<string, string>;
  foreign: { id: string; ciphertext: string; iv: string };
  archivedId: string;
  trashedId: string;
}

type Records = Record<string, Record<string, unknown>>;

async function records(token: string): Promise<Records> {
  const answer = (await listItems(token)) as { data: Record<string, unknown>[] };
  return Object.fromEntries(answer.data.map((r) => [String(r.id), r]));
}

describe.skipIf(!binary)('master password change', { timeout: 180_000 }, () => {
  let dir: string;
  let db: string;
  let service: ReferenceService;
  let trashing: ReferenceService;
  let proxy: ServiceProxy;
  let bridge: FakeBridge;
  let accounts = 0;

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'orvelle-password-change-'));
    db = join(dir, 'vault.sqlite');
    // The later --db wins, so both instances serve the same file.
    service = await startReferenceService(binary!, ['--db', db]);
    trashing = await startReferenceService(binary!, ['--db', db, '--archive-retention-days', '0']);
    proxy = await startServiceProxy(service.apiUrl);
  }, 60_000);
  afterAll(async () => {
    await proxy?.stop();
    await trashing?.stop();
    await service?.stop();
    rmSync(dir, { recursive: true, force: true });
  });
  beforeEach(() => {
    proxy.rule = null;
    localStorage.clear();
    bridge = createFakeBridge({ apiUrl: proxy.apiUrl });
    installBridge(bridge);
  });
  afterEach(() => {
    cleanup();
    clearChangeOverlay();
  });

  async function signIn(email: string, password: string): Promise<Account> {
    const params = (await kdfParams(email)) as { salt: string; kdf_iterations: number };
    const keys = await deriveKeys(password, params.salt, params.kdf_iterations);
    const answer = (await login({ email, auth_key_hash: keys.authKey })) as { token: string };
    return {
      session: {
        token: answer.token,
        email,
        salt: params.salt,
        kdfIterations: params.kdf_iterations,
      },
      encKey: keys.encKey,
    };
  }

  async function newAccount(): Promise<Account> {
    const email = `changer${++accounts}@example.com`;
    const made = spawnSync(
      binary!,
      ['create-account', '--email', email, '--password-stdin', '--verified', '--db', db],
      { input: `${OLD_PASSWORD}\n`, encoding: 'utf8' },
    );
    if (made.status !== 0) throw new Error(made.stderr);
    const account = await signIn(email, OLD_PASSWORD);
    bridge.storedSession = account.session;
    return account;
  }

  /** `count` personal items, one archived and one in the trash, and one foreign record. */
  async function seed({ session, encKey }: Account, count = 4): Promise<Seeded> {
    const payloads = new Map<string, string>();
    for (let i = 0; i < count; i++) {
      const text = JSON.stringify({ name: `Item ${i}`, password: `secret ${i} ✓` });
      const sealed = await sealText(text, encKey);
      const made = (await createItem(session.token, { type: 'login', ...sealed })) as {
        data: { id: string };
      };
      payloads.set(made.data.id, text);
    }
    const [archivedId, trashedId] = [...payloads.keys()];
    const viaTrashing = (method: string, path: string) =>
      fetch(`${trashing.apiUrl}${path}`, {
        method,
        headers: { Authorization: `Bearer ${session.token}` },
      }).then((r) => expect(r.ok).toBe(true));
    await viaTrashing('PATCH', `/vault/items/${trashedId}/archive`);
    await viaTrashing('GET', '/vault/items');
    await viaTrashing('PATCH', `/vault/items/${archivedId}/archive`);
    const stranger = await sealText('{"name":"not mine"}', await importKeyB64(randomKeyB64()));
    const foreign = (await createItem(session.token, { type: 'note', ...stranger })) as {
      data: { id: string };
    };
    return {
      payloads,
      foreign: { id: foreign.data.id, ...stranger },
      archivedId: archivedId!,
      trashedId: trashedId!,
    };
  }

  function renderCard(account: Account, reload = vi.fn()) {
    const shell: ShellActions = {
      lock: vi.fn(() => Promise.resolve()),
      holdLock: () => () => undefined,
      replaceKey: async (session) => {
        // The fake host keeps the record as the credential store would.
        bridge.storedSession = session;
        await Promise.resolve();
      },
    };
    render(
      <ToastArea>
        <ShellActionsContext.Provider value={shell}>
          <ChangePasswordCard
            session={account.session}
            encKey={account.encKey}
            reload={reload}
            backoffMs={5}
          />
          <ChangeProgressOverlay />
        </ShellActionsContext.Provider>
      </ToastArea>,
    );
    return { reload, shell };
  }

  async function submit(current: string, next: string, confirmation = next) {
    const user = userEvent.setup({ delay: null });
    if (current) await user.type(screen.getByLabelText('Current password'), current);
    if (next) await user.type(screen.getByLabelText('New password'), next);
    if (confirmation) await user.type(screen.getByLabelText('Confirm new password'), confirmation);
    await user.click(screen.getByRole('button', { name: 'Change password' }));
  }

  /** Every seeded payload opens under the new key with the same text. */
  async function expectReadable(seeded: Seeded, account: Account) {
    const now = await records(account.session.token);
    for (const [id, text] of seeded.payloads) {
      const record = now[id]!;
      expect(await openText(record.ciphertext as string, record.iv as string, account.encKey)).toBe(
        text,
      );
    }
  }

  it('keeps every item readable, the private key too, and stores the new salt', async () => {
    const account = await newAccount();
    const { token } = account.session;
    const seeded = await seed(account);
    const user = readUserRecord(await me(token));
    const privateKey = await ensureKeyPair(token, user, account.encKey);
    const pkcs8 = new Uint8Array(await crypto.subtle.exportKey('pkcs8', privateKey));
    const recovery = await deriveKeys(randomKeyB64(), account.session.salt, 600000);
    await regenerateRecoveryKey(token, {
      new_recovery_key_hash: recovery.authKey,
      new_recovery_wrapped_key: (await sealText('x', recovery.encKey)).ciphertext,
      new_recovery_wrapped_key_iv: (await sealText('x', recovery.encKey)).iv,
    });
    const before = await records(token);

    const { reload } = renderCard(account);
    await submit(OLD_PASSWORD, NEW_PASSWORD);
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect(
      screen.getByText(
        'Password changed. Unlock again with your new password. Set up a new recovery key in Settings. 1 item could not be opened before the change and was left as it was.',
      ),
    ).toBeInTheDocument();

    // The stored record keeps its token and carries what the new password needs.
    const stored = bridge.storedSession!;
    expect(stored.token).toBe(token);
    expect(stored.kdfIterations).toBe(600000);
    expect(stored.salt).not.toBe(account.session.salt);
    expect(((await kdfParams(stored.email)) as { salt: string }).salt).toBe(stored.salt);
    expect(localStorage.getItem(RESCUE_STORAGE_KEY)).toBeNull();

    // A fresh sign-in: only the new password works, and everything opens as before.
    const oldRefused = await signIn(stored.email, OLD_PASSWORD).catch((e: unknown) => e);
    expect(oldRefused).toBeInstanceOf(ApiError);
    const fresh = await signIn(stored.email, NEW_PASSWORD);
    await expectReadable(seeded, fresh);
    const after = await records(fresh.session.token);
    for (const id of Object.keys(before)) {
      expect(after[id]!.updated_at).toBe(before[id]!.updated_at);
      expect(after[id]!.archived_at).toBe(before[id]!.archived_at);
      expect(after[id]!.deleted_at).toBe(before[id]!.deleted_at);
    }
    expect(after[seeded.archivedId]!.archived_at).not.toBeNull();
    expect(after[seeded.trashedId]!.deleted_at).not.toBeNull();
    expect(after[seeded.foreign.id]).toMatchObject({
      ciphertext: seeded.foreign.ciphertext,
      iv: seeded.foreign.iv,
    });
    const meAfter = (await me(fresh.session.token)) as Record<string, unknown>;
    expect(meAfter.has_recovery_key).toBe(false);
    const reopened = await openText(
      meAfter.wrapped_private_key as string,
      meAfter.wrapped_private_key_iv as string,
      fresh.encKey,
    );
    expect(decodeBase64(reopened)).toEqual(pkcs8);
  });

  it('refuses a wrong current password before anything is sent', async () => {
    const account = await newAccount();
    const sentBefore = bridge.calls.length;
    renderCard(account);
    await submit('not the password at all', NEW_PASSWORD);
    await screen.findByText('Your current master password is incorrect.');
    expect(bridge.calls.slice(sentBefore).filter((call) => call.op === 'http_send')).toEqual([]);
    expect(screen.getByRole('button', { name: 'Change password' })).toBeEnabled();
  });

  it.each([
    ['an empty field', '', NEW_PASSWORD, NEW_PASSWORD, 'Fill in every field.'],
    [
      '9 characters',
      OLD_PASSWORD,
      'ninechars',
      'ninechars',
      'Your new password must be at least 10 characters.',
    ],
    [
      'an emoji counted as two units (8 units)',
      OLD_PASSWORD,
      '😀😀😀😀',
      '😀😀😀😀',
      'Your new password must be at least 10 characters.',
    ],
    [
      'a mismatch (9 characters with an emoji make 10 units)',
      OLD_PASSWORD,
      'abcdefgh😀',
      'abcdefgh😁',
      "New password and confirmation don't match.",
    ],
  ])('validates %s with no derivation and no request', async (_, current, next, confirm, text) => {
    const derive = vi.spyOn(crypto.subtle, 'deriveBits');
    try {
      const account: Account = {
        session: { token: 't', email: 'x@example.com', salt: 's', kdfIterations: 600000 },
        encKey: await importKeyB64(randomKeyB64()),
      };
      derive.mockClear();
      renderCard(account);
      await submit(current, next, confirm);
      await screen.findByText(text);
      expect(derive).not.toHaveBeenCalled();
      expect(bridge.calls.filter((call) => call.op === 'http_send')).toEqual([]);
    } finally {
      derive.mockRestore();
    }
  });

  it('retries uploads that fail twice, then finishes', async () => {
    const account = await newAccount();
    const seeded = await seed(account, 6);
    const flaky = new Map([...seeded.payloads.keys()].slice(0, 3).map((id) => [id, 0]));
    proxy.rule = ({ method, path }) => {
      const id = /^\/vault\/items\/([^/]+)$/.exec(path)?.[1];
      if (method !== 'PUT' || !id || !flaky.has(id)) return undefined;
      flaky.set(id, flaky.get(id)! + 1);
      return flaky.get(id)! <= 2 ? { status: 503 } : undefined;
    };
    const { reload } = renderCard(account);
    await submit(OLD_PASSWORD, NEW_PASSWORD);
    await waitFor(() => expect(reload).toHaveBeenCalled());
    expect([...flaky.values()]).toEqual([3, 3, 3]);
    await expectReadable(seeded, await signIn(account.session.email, NEW_PASSWORD));
  });

  it('keeps the rescue record when uploads keep failing, and the next unlock repairs', async () => {
    const account = await newAccount();
    const seeded = await seed(account, 5);
    const broken = new Set([...seeded.payloads.keys()].slice(0, 2));
    proxy.rule = ({ method, path }) => {
      const id = /^\/vault\/items\/([^/]+)$/.exec(path)?.[1];
      return method === 'PUT' && id && broken.has(id) ? { status: 502 } : undefined;
    };
    const { reload } = renderCard(account);
    await submit(OLD_PASSWORD, NEW_PASSWORD);
    await screen.findByText('2 items are not re-encrypted yet');
    expect(screen.getByRole('button', { name: 'Retry' })).toBeEnabled();
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem(RESCUE_STORAGE_KEY)).not.toBeNull();

    // The page goes; the user unlocks with the new password and the vault is repaired.
    cleanup();
    clearChangeOverlay();
    proxy.rule = null;
    const unlocked = await signIn(account.session.email, NEW_PASSWORD);
    const context: RouteContext = unlocked;
    render(
      <RouteContextContext.Provider value={context}>
        <MasterPasswordBackground />
      </RouteContextContext.Provider>,
    );
    await waitFor(() => expect(localStorage.getItem(RESCUE_STORAGE_KEY)).toBeNull());
    await expectReadable(seeded, unlocked);
  });

  it('re-seals an item another device adds while the change is on its way', async () => {
    const account = await newAccount();
    const seeded = await seed(account, 3);
    const other = await signIn(account.session.email, OLD_PASSWORD);
    let changes = 0;
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    let hold!: () => void;
    const held = new Promise<void>((resolve) => (hold = resolve));
    proxy.rule = ({ method, path }) => {
      if (method !== 'POST' || path !== '/auth/change-password' || ++changes > 1) return;
      hold();
      return released.then(() => undefined);
    };
    const { reload } = renderCard(account);
    await submit(OLD_PASSWORD, NEW_PASSWORD);
    await held;
    // The other device adds an item under the old key after this one listed the vault.
    const text = JSON.stringify({ name: 'Added on the phone', password: 'late' });
    const late = (await createItem(other.session.token, {
      type: 'login',
      ...(await sealText(text, other.encKey)),
    })) as { data: { id: string } };
    seeded.payloads.set(late.data.id, text);
    release();

    await waitFor(() => expect(reload).toHaveBeenCalled());
    // The first change was refused for the vault it named; the second re-sealed the new item.
    expect(changes).toBe(2);
    expect(localStorage.getItem(RESCUE_STORAGE_KEY)).toBeNull();
    const fresh = await signIn(account.session.email, NEW_PASSWORD);
    await expectReadable(seeded, fresh);
    // Nothing is left that the new key does not open, but the one stranger's record.
    const unopened = [];
    for (const record of Object.values(await records(fresh.session.token))) {
      const opens = await openText(record.ciphertext as string, record.iv as string, fresh.encKey)
        .then(() => true)
        .catch(() => false);
      if (!opens) unopened.push(String(record.id));
    }
    expect(unopened).toEqual([seeded.foreign.id]);
  });

  it("keeps the rescue record until this device's own sealed keys are re-sealed too", async () => {
    const account = await newAccount();
    const seeded = await seed(account, 2);
    const cached = JSON.stringify(await sealText('collection key', account.encKey));
    localStorage.setItem(
      'orvelle.collections',
      JSON.stringify([{ collectionId: 7, keyB64: cached, keyVersion: 1 }]),
    );
    const setItem = Storage.prototype.setItem;
    const refuse = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
      this: Storage,
      key: string,
      value: string,
    ) {
      if (key === 'orvelle.collections') throw new DOMException('full', 'QuotaExceededError');
      setItem.call(this, key, value);
    });
    try {
      const { reload } = renderCard(account);
      await submit(OLD_PASSWORD, NEW_PASSWORD);
      await waitFor(() => expect(reload).toHaveBeenCalled());
    } finally {
      refuse.mockRestore();
    }
    // Every item is done, but the cached key is still under the old key: the record stays.
    const unlocked = await signIn(account.session.email, NEW_PASSWORD);
    await expectReadable(seeded, unlocked);
    expect(localStorage.getItem(RESCUE_STORAGE_KEY)).not.toBeNull();

    // The next unlock's repair re-seals it and only then lets the record go.
    cleanup();
    clearChangeOverlay();
    render(
      <RouteContextContext.Provider value={unlocked}>
        <MasterPasswordBackground />
      </RouteContextContext.Provider>,
    );
    await waitFor(() => expect(localStorage.getItem(RESCUE_STORAGE_KEY)).toBeNull());
    const [entry] = JSON.parse(localStorage.getItem('orvelle.collections')!) as {
      keyB64: string;
    }[];
    const sealed = JSON.parse(entry!.keyB64) as { ciphertext: string; iv: string };
    expect(await openText(sealed.ciphertext, sealed.iv, unlocked.encKey)).toBe('collection key');
  });

  it('gives up with nothing changed when the vault keeps changing', async () => {
    const account = await newAccount();
    await seed(account, 2);
    let changes = 0;
    proxy.rule = ({ method, path }) => {
      if (method !== 'POST' || path !== '/auth/change-password') return;
      changes++;
      return {
        status: 409,
        body: {
          message: 'Your vault changed while the password was being changed.',
          vault_revision: 99,
        },
      };
    };
    const { reload } = renderCard(account);
    await submit(OLD_PASSWORD, NEW_PASSWORD);
    await screen.findByText(VAULT_KEPT_CHANGING);
    expect(changes).toBe(1 + VAULT_CHANGED_RETRIES);
    expect(reload).not.toHaveBeenCalled();
    expect(localStorage.getItem(RESCUE_STORAGE_KEY)).toBeNull();
    proxy.rule = null;
    await signIn(account.session.email, OLD_PASSWORD);
  });
});

describe.skipIf(!binary)('recovery key', { timeout: 60_000 }, () => {
  let service: ReferenceService;
  let bridge: FakeBridge;
  let account: Account;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    service.createAccount('recovery@example.com', OLD_PASSWORD, { verified: true });
  }, 30_000);
  afterAll(() => service?.stop());

  it('is shown once, confirmed with spaces around it but not in another case, and opens the key', async () => {
    bridge = createFakeBridge({ apiUrl: service.apiUrl });
    installBridge(bridge);
    const params = (await kdfParams('recovery@example.com')) as {
      salt: string;
      kdf_iterations: number;
    };
    const keys = await deriveKeys(OLD_PASSWORD, params.salt, params.kdf_iterations);
    const answer = (await login({
      email: 'recovery@example.com',
      auth_key_hash: keys.authKey,
    })) as {
      token: string;
    };
    account = {
      session: {
        token: answer.token,
        email: 'recovery@example.com',
        salt: params.salt,
        kdfIterations: params.kdf_iterations,
      },
      encKey: keys.encKey,
    };
    const onChanged = vi.fn();
    const user = userEvent.setup({ delay: null });
    render(
      <ToastArea>
        <RecoveryKeyCard
          session={account.session}
          encKey={account.encKey}
          hasRecoveryKey={false}
          onChanged={onChanged}
        />
      </ToastArea>,
    );
    expect(screen.getByText('Not set up yet.')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Regenerate recovery key' }));
    const key = screen.getByLabelText('Recovery key').textContent!;
    expect(key).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    const field = screen.getByPlaceholderText('Type the recovery key to confirm');
    expect(screen.getByRole('button', { name: 'Confirm & save' })).toBeDisabled();

    const otherCase = key.replace(/[a-z]/, (c) => c.toUpperCase());
    await user.type(field, otherCase === key ? `${key}x` : otherCase);
    await user.click(screen.getByRole('button', { name: 'Confirm & save' }));
    expect(screen.getByText("That doesn't match — check for typos.")).toBeInTheDocument();
    await user.clear(field);
    expect(screen.queryByText("That doesn't match — check for typos.")).toBeNull();
    await user.type(field, `  ${key} `);
    await user.click(screen.getByRole('button', { name: 'Confirm & save' }));
    await screen.findByText('Recovery key regenerated.');
    expect(onChanged).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Regenerate recovery key' })).toBeInTheDocument();
    expect(
      ((await me(account.session.token)) as { has_recovery_key: boolean }).has_recovery_key,
    ).toBe(true);

    // What the service was given opens, under the key derived from the recovery key, to the
    // encryption key.
    const sentBody = bridge.calls.flatMap((call) =>
      call.op === 'http_send' && call.url.endsWith('/auth/recovery/regenerate') && call.body
        ? [JSON.parse(new TextDecoder().decode(decodeBase64(call.body))) as Record<string, string>]
        : [],
    )[0]!;
    const recovery = await deriveKeys(key, params.salt, params.kdf_iterations);
    expect(sentBody.new_recovery_key_hash).toBe(recovery.authKey);
    expect(
      await openText(
        sentBody.new_recovery_wrapped_key!,
        sentBody.new_recovery_wrapped_key_iv!,
        recovery.encKey,
      ),
    ).toBe(await exportKeyB64(account.encKey));
  });
});
