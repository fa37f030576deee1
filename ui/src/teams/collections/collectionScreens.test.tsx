// The collection screens against the reference service: creating a collection, granting and
// removing access (removal rotates the key), deleting only after a confirmation, and the
// service's refusal to leave a collection without a manager.
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ApiError, getCollection, listCollectionMembers } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { ensureKeyPair, loadUserRecord, type UserRecord } from '@/keys';
import { ToastArea } from '@/kit';
// The providers are the shell's; tests mount the screens without the whole unlocked layout.
import { offlineNotice, RouteContextContext, ShellActionsContext } from '@/shell';
// What the layout hands down to the features (the collection-item opener for the vault's detail).
import { FeatureProviders } from '@/shell/features';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { idleShellActions } from '@/testing/shellActions';
import { vaultRoutes } from '@/vault';
import { createOrganization, inviteMember } from '../orgKeys/organizationKeys';
import { AddCollectionItemDialog } from './AddCollectionItemDialog';
import { addCollectionItem } from './collectionItems';
import { addMemberToCollection, createCollection } from './collectionKeys';
import { CollectionScreen } from './CollectionScreen';
import { CollectionsScreen } from './CollectionsScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the collection screens against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

const VIEW_ONLY =
  "You can view this item. Only the collection's editors and managers can change it.";

// The vault's list with its item detail, where a collection item's "View" leads.
const vaultList = vaultRoutes.find((route) => route.path === 'vault')!;

function Location() {
  const location = useLocation();
  return <output aria-label="Location">{location.pathname}</output>;
}

interface Person extends TestAccount {
  me: UserRecord;
}

describe.skipIf(!binary)('collection screens', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let proxy: ServiceProxy;
  let owner: Person;
  let alice: Person;
  let orgId: string;

  async function person(email: string): Promise<Person> {
    service.createAccount(email, PASSWORD, { verified: true });
    const account = await signInTestAccount(service.apiUrl, email, PASSWORD);
    await ensureKeyPair(account.token, await loadUserRecord(account.token), account.encKey);
    return { ...account, me: await loadUserRecord(account.token) };
  }

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    proxy = await startServiceProxy(service.apiUrl);
    owner = await person('owner@example.com');
    alice = await person('alice@example.com');
    const org = await createOrganization(owner.token, 'Acme', owner.encKey, owner.me);
    orgId = org.orgId;
    await inviteMember(owner.token, orgId, 'Acme', org.orgVaultKeyB64, alice.email, 'member');
  }, 120_000);
  afterAll(async () => {
    await proxy?.stop();
    await service?.stop();
  });

  beforeEach(() => {
    cleanup();
    proxy.rule = null;
    installBridge(createFakeBridge({ apiUrl: proxy.apiUrl }));
  });

  /** `offline`: the vault is open from the copy on this device, so every write is paused. */
  function open(entry: string, as: Person = owner, offline: { syncedAt: number } | null = null) {
    const context = {
      session: { token: as.token, email: as.email, salt: '', kdfIterations: 0 },
      encKey: as.encKey,
      offline,
    };
    render(
      <ToastArea>
        <ShellActionsContext.Provider value={idleShellActions()}>
          <RouteContextContext.Provider value={context}>
            <MemoryRouter initialEntries={[entry]}>
              <FeatureProviders>
                <Routes>
                  <Route path="team/:orgId/collections" element={<CollectionsScreen />} />
                  <Route
                    path="team/:orgId/collections/:collectionId"
                    element={<CollectionScreen />}
                  />
                  <Route
                    path="team/:orgId/collections/:collectionId/new-item"
                    element={<AddCollectionItemDialog />}
                  />
                  <Route path="vault" element={vaultList.element}>
                    {vaultList.children!.map((child) => (
                      <Route key={child.path} path={child.path} element={child.element} />
                    ))}
                  </Route>
                </Routes>
              </FeatureProviders>
              <Location />
            </MemoryRouter>
          </RouteContextContext.Provider>
        </ShellActionsContext.Provider>
      </ToastArea>,
    );
  }

  async function newCollection(name: string, members: [Person, string][] = []): Promise<number> {
    const id = Number(
      (await createCollection(owner.token, owner.encKey, owner.me, orgId, name)).id,
    );
    for (const [who, level] of members) {
      await addMemberToCollection(owner.token, owner.encKey, owner.me, id, who.email, level);
    }
    return id;
  }

  const members = () => screen.findByRole('table', { name: 'Members' });

  it('creates a collection from the list', async () => {
    const user = userEvent.setup();
    open(`/team/${orgId}/collections`);
    const create = await screen.findByRole('button', { name: 'Create' });
    expect(create).toBeDisabled();
    await user.type(screen.getByLabelText('Name'), '  Engineering ');
    await user.type(screen.getByLabelText('Description'), 'Build and deploy');
    await user.click(create);
    await screen.findByText('Collection created.');
    expect(await screen.findByRole('link', { name: 'View Engineering' })).toBeTruthy();
    expect(screen.getByText('Build and deploy')).toBeTruthy();
    expect(screen.getByLabelText('Name')).toHaveValue('');
  });

  it('adds a member with an access level; removing them rotates the key', async () => {
    const user = userEvent.setup();
    const id = await newCollection('Operations');
    open(`/team/${orgId}/collections/${id}`);
    await members();
    const card = screen.getByRole('heading', { name: 'Add a member' }).parentElement!;
    await user.type(within(card).getByLabelText('Email address'), alice.email);
    await user.selectOptions(within(card).getByLabelText('Access'), 'editor');
    await user.click(within(card).getByRole('button', { name: 'Add' }));
    await screen.findByText('Member added.');
    const level = await screen.findByLabelText<HTMLSelectElement>(`Access of ${alice.email}`);
    expect(level.value).toBe('editor');
    expect(within(await members()).getByText(`${owner.email} (you)`)).toBeTruthy();

    await user.click(screen.getByRole('button', { name: `Remove ${alice.email}` }));
    await screen.findByText('Member removed and the collection key rotated.');
    await waitFor(() => expect(screen.queryByText(alice.email)).toBeNull());
    const detail = (await getCollection(owner.token, id)) as { data: { key_version: number } };
    expect(detail.data.key_version).toBe(2);
    await expect(getCollection(alice.token, id)).rejects.toMatchObject({ status: 404 });
  });

  it.each([
    {
      status: 429,
      message: 'Too many lookups of unknown addresses. Wait 15 minutes and try again.',
    },
    { status: 404, message: 'No account with a key pair uses this email address.' },
  ])(
    'a rotation whose key lookup the service refuses ($status) shows its sentence and changes nothing',
    async ({ status, message }) => {
      const user = userEvent.setup();
      const id = await newCollection(`Refused ${status}`, [[alice, 'viewer']]);
      proxy.rule = ({ method, path }) =>
        method === 'GET' &&
        path === `/users/lookup-public-key?email=${encodeURIComponent(alice.email)}`
          ? { status, body: { message } }
          : undefined;
      open(`/team/${orgId}/collections/${id}`);
      await members();
      await user.click(screen.getByRole('button', { name: 'Rotate key now' }));
      expect(
        await screen.findByText(
          `Could not wrap the new key for ${alice.email}, so nothing was changed. ${message}`,
        ),
      ).toBeTruthy();
      expect(screen.queryByText('Could not rotate this collection key.')).toBeNull();
      const detail = (await getCollection(owner.token, id)) as { data: { key_version: number } };
      expect(detail.data.key_version).toBe(1);
    },
  );

  it("opens a collection's item in the vault's detail with the key layer the shell hands down", async () => {
    const user = userEvent.setup();
    const id = await newCollection('Build');
    await addCollectionItem(owner.token, owner.encKey, owner.me, orgId, id, {
      type: 'login',
      payload: { name: 'Build server', username: 'ci-bot', password: 'not in the clear' },
    });
    open(`/team/${orgId}/collections/${id}`);
    await user.click(await screen.findByRole('link', { name: 'View' }));
    const detail = await screen.findByRole('dialog', { name: 'Build server' });
    expect(await within(detail).findByText('ci-bot')).toBeTruthy();
  });

  it.each([
    ['viewer', false],
    ['editor', true],
  ])("offers a collection item's Delete to an editor, not to a viewer (%s)", async (level, may) => {
    const id = await newCollection(`Shared as ${level}`, [[alice, level]]);
    const added = (await addCollectionItem(owner.token, owner.encKey, owner.me, orgId, id, {
      type: 'login',
      payload: { name: `Deploy key ${level}`, username: 'deployer' },
    })) as { data: { id: string } };
    open(`/vault/items/${added.data.id}`, alice);
    const detail = await screen.findByRole('dialog', { name: `Deploy key ${level}` });
    await within(detail).findByText('deployer');
    if (may) {
      await within(detail).findByRole('button', { name: 'Delete' });
      expect(within(detail).queryByText(VIEW_ONLY)).toBeNull();
    } else {
      await within(detail).findByText(VIEW_ONLY);
      expect(within(detail).queryByRole('button', { name: 'Delete' })).toBeNull();
    }
    expect(within(detail).queryByRole('button', { name: 'Edit' })).toBeNull();
  });

  it("pauses adding a collection's items while the vault is offline", async () => {
    const user = userEvent.setup();
    const offline = { syncedAt: Date.UTC(2026, 11, 1, 9, 30) };
    const reason = offlineNotice(offline.syncedAt);
    const pausedWithReason = (control: HTMLElement) => {
      expect(control).toBeDisabled();
      expect(control).toHaveAttribute('title', reason);
    };
    const id = await newCollection('Paused');

    open(`/team/${orgId}/collections/${id}`, owner, offline);
    await members();
    pausedWithReason(screen.getByRole('button', { name: 'Add item' }));
    expect(screen.queryByRole('link', { name: 'Add item' })).toBeNull();
    cleanup();

    open(`/team/${orgId}/collections/${id}/new-item`, owner, offline);
    const dialog = await screen.findByRole('dialog', { name: 'Add item to collection' });
    await user.click(within(dialog).getByRole('button', { name: 'Login' }));
    pausedWithReason(await within(dialog).findByRole('button', { name: 'Save item' }));
  });

  it('deletes a collection only after the confirmation', async () => {
    const user = userEvent.setup();
    const id = await newCollection('Short-lived');
    open(`/team/${orgId}/collections/${id}`);
    await user.click(await screen.findByRole('button', { name: 'Delete collection' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete this collection?' });
    expect(dialog.textContent).toContain('“Short-lived”');
    await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await getCollection(owner.token, id)).toBeTruthy();

    await user.click(screen.getByRole('button', { name: 'Delete collection' }));
    const again = await screen.findByRole('dialog', { name: 'Delete this collection?' });
    await user.click(within(again).getByRole('button', { name: 'Delete collection' }));
    await screen.findByText('Collection deleted.');
    await waitFor(() =>
      expect(screen.getByLabelText('Location').textContent).toBe(`/team/${orgId}/collections`),
    );
    await expect(getCollection(owner.token, id)).rejects.toBeInstanceOf(ApiError);
  });

  const levelChanges: {
    name: string;
    row: () => Person;
    level: string;
    says: string;
    shows: string;
  }[] = [
    {
      name: 'the last manager cannot be demoted',
      row: () => owner,
      level: 'viewer',
      says: 'A collection needs at least one manager. Make someone else a manager first.',
      shows: 'manager',
    },
    {
      name: 'a member is promoted',
      row: () => alice,
      level: 'manager',
      says: 'Access updated.',
      shows: 'manager',
    },
  ];

  it.each(levelChanges)('$name', async ({ row, level, says, shows }) => {
    const user = userEvent.setup();
    const id = await newCollection(`Levels ${level}`, [[alice, 'viewer']]);
    open(`/team/${orgId}/collections/${id}`);
    const select = await screen.findByLabelText<HTMLSelectElement>(`Access of ${row().email}`);
    await user.selectOptions(select, level);
    await screen.findByText(says);
    await waitFor(() => expect(select).toBeEnabled());
    expect(select.value).toBe(shows);
    const listed = (await listCollectionMembers(owner.token, id)) as {
      data: { id: string; access_level: string }[];
    };
    expect(listed.data.find((m) => String(m.id) === String(row().me.id))?.access_level).toBe(shows);
  });
});
