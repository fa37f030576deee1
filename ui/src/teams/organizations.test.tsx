// Organizations against the reference service with real WebCrypto, as two people use two
// devices: Alice creates an organization and invites Bob; Bob's app opens the invite link and
// joins; Alice changes Bob's role, hands him the organization and leaves. The invite key never
// reaches the service, and each device keeps the organization key sealed.
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { listCollections, listOrganizationMembers } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { decodeBase64 } from '@/crypto';
import { ensureKeyPair, loadUserRecord } from '@/keys';
import { App } from '@/shell/App';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import { addMemberToCollection, removeMemberFromCollection } from './collections';
import { inviteKey } from './orgKeys/inviteLinks';
import { ORGANIZATION_CACHE_KEY, cachedOrganizationKey } from './orgKeys/organizationCache';
import { getOrganizationKey } from './orgKeys/organizationKeys';
import { readMembers } from './orgKeys/records';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('organizations against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 20_000 });

interface Sent {
  method: string;
  path: string;
  text: string;
}

/** What a window handed to the host for the network, below the API base. */
function sentRequests(bridge: FakeBridge): Sent[] {
  return bridge.calls.flatMap((m) => {
    if (m.op !== 'http_send') return [];
    const text = m.body ? new TextDecoder().decode(decodeBase64(m.body)) : '';
    return [{ method: m.method, path: m.url.replace(/^.*\/api/, ''), text: `${m.url}\n${text}` }];
  });
}

/** Each person's device: its own local storage, swapped in while that person's app runs. */
const devices = new Map<string, Record<string, string>>();
let currentDevice: string | null = null;
function useDevice(name: string) {
  if (currentDevice !== null) devices.set(currentDevice, { ...localStorage });
  localStorage.clear();
  for (const [key, value] of Object.entries(devices.get(name) ?? {})) {
    localStorage.setItem(key, value);
  }
  currentDevice = name;
}

/** A link of the organization's own navigation (the sidebar has a "Settings" too). */
function orgLink(name: string): HTMLElement {
  return within(screen.getByRole('navigation', { name: 'Organization' })).getByRole('link', {
    name,
  });
}

describe.skipIf(!binary)('organizations and members', { timeout: 180_000 }, () => {
  let service: ReferenceService;
  let alice: TestAccount;
  let bob: TestAccount;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    for (const who of ['alice', 'bob', 'carol']) {
      service.createAccount(`${who}@example.com`, PASSWORD, { verified: true });
    }
    alice = await signInTestAccount(service.apiUrl, 'alice@example.com', PASSWORD);
    bob = await signInTestAccount(service.apiUrl, 'bob@example.com', PASSWORD);
  }, 120_000);
  afterAll(() => service?.stop());
  beforeEach(() => {
    devices.clear();
    currentDevice = null;
    localStorage.clear();
  });

  /** Starts the app on the current device and signs in; the links are those it was opened with. */
  async function openApp(email: string, startLinks?: string[]): Promise<FakeBridge> {
    cleanup();
    window.history.replaceState(null, '', '/');
    const bridge = createFakeBridge({ apiUrl: service.apiUrl, startLinks: startLinks ?? null });
    installBridge(bridge);
    render(<App />);
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Email'), email);
    await user.type(screen.getByLabelText('Master password'), PASSWORD);
    await user.click(screen.getByRole('button', { name: 'Log in' }));
    await screen.findByRole('button', { name: 'Lock vault' });
    return bridge;
  }

  it('Alice creates and invites, Bob joins from the link, Alice hands over and leaves', async () => {
    const user = userEvent.setup();

    // Alice, on her device, creates the organization from the Team screen.
    useDevice('alice');
    const aliceApp = await openApp('alice@example.com');
    await user.click(screen.getByRole('link', { name: 'Team' }));
    await screen.findByText("You don't belong to any organizations yet.");
    await user.type(screen.getByLabelText('Organization name'), '  Smith & Sons  ');
    await user.click(screen.getByRole('button', { name: 'Create organization' }));
    await screen.findByText('Organization created.');
    await screen.findByRole('heading', { name: 'Smith & Sons' });
    const orgId = decodeURIComponent(window.location.pathname.split('/')[2]!);
    const members = await screen.findByRole('table', { name: 'Members' });
    await within(members).findByText('alice@example.com (you)');
    expect(within(members).getByText('Owner')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Leave' })).toBeNull();

    // She invites Bob; the link carries the key, the service gets the link without it.
    const invite = screen.getByRole('region', { name: 'Invite a member' });
    await user.type(within(invite).getByLabelText('Email address'), 'bob@example.com');
    await user.click(within(invite).getByRole('button', { name: 'Invite' }));
    await screen.findByText('Invitation sent.');
    const link = within(invite).getByLabelText('Invite link').textContent!;
    expect(link).toMatch(new RegExp(`^orvelle://join-org/${orgId}\\?name=Smith\\+%26\\+Sons#key=`));
    const key = inviteKey(new URL(link).hash)!;
    expect(key).toHaveLength(44);
    await within(members).findByText('bob@example.com');

    const added = sentRequests(aliceApp).filter(
      (r) => r.method === 'POST' && r.path === `/organizations/${orgId}/members`,
    );
    expect(added).toHaveLength(1);
    const body = JSON.parse(added[0]!.text.split('\n')[1]!) as Record<string, string>;
    expect(body.invite_url).toBe(`orvelle://join-org/${orgId}?name=Smith+%26+Sons`);
    expect(body.role).toBe('member');
    const aliceTraffic = sentRequests(aliceApp)
      .map((r) => r.text)
      .join('\n');
    for (const form of [key, encodeURIComponent(key), key.replace(/=+$/, '')]) {
      expect(aliceTraffic).not.toContain(form);
    }
    const aliceOrgKey = await cachedOrganizationKey(orgId, alice.encKey);
    expect(aliceOrgKey).toHaveLength(44);
    expect(localStorage.getItem(ORGANIZATION_CACHE_KEY)).not.toContain(aliceOrgKey!);

    // Bob's app is opened with the link and joins after he signs in on his own device.
    useDevice('bob');
    const bobApp = await openApp('bob@example.com', [link]);
    await screen.findByText("You've joined Smith & Sons as Member.");
    expect(screen.getByRole('link', { name: 'View Smith & Sons' })).toHaveAttribute(
      'href',
      `/team/${orgId}`,
    );
    // The key is gone from the address, so it does not stay in the window's history.
    expect(window.location.pathname).toBe(`/join-org/${orgId}`);
    expect(window.location.search).toBe('?name=Smith+%26+Sons');
    expect(window.location.hash).toBe('');
    // Joining only read: no request carried the key or changed anything.
    const signIn = ['/auth/kdf-params', '/auth/login'];
    const bobRequests = sentRequests(bobApp).filter((r) => !signIn.includes(r.path));
    expect(bobRequests.filter((r) => r.method !== 'GET')).toEqual([]);
    for (const form of [key, encodeURIComponent(key)]) {
      expect(bobRequests.map((r) => r.text).join('\n')).not.toContain(form);
    }
    expect(await cachedOrganizationKey(orgId, bob.encKey)).toBe(aliceOrgKey);
    expect(localStorage.getItem(ORGANIZATION_CACHE_KEY)).not.toContain(aliceOrgKey!);
    // Only the device that opened the link holds Bob's key; his member record is not his own.
    useDevice('bob-laptop');
    expect(
      await getOrganizationKey(
        bob.token,
        bob.encKey,
        orgId,
        'Smith & Sons',
        (await loadUserRecord(bob.token)).id,
      ),
    ).toBeNull();

    // Alice makes Bob an admin, then hands him the organization.
    useDevice('alice');
    const aliceAgain = await openApp('alice@example.com');
    await user.click(screen.getByRole('link', { name: 'Team' }));
    await screen.findByText('Owner · 2 members');
    await user.click(screen.getByRole('link', { name: 'View' }));
    await user.selectOptions(await screen.findByLabelText('Role of bob@example.com'), 'admin');
    await screen.findByText('Role updated.');

    await user.click(orgLink('Settings'));
    await screen.findByRole('heading', { name: 'Organization settings' });
    // A rename reaches this device's cache: the title and later invite links carry it.
    const nameField = screen.getByLabelText('Organization name');
    await user.clear(nameField);
    await user.type(nameField, 'Smith & Daughters');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('Organization renamed.');
    await user.click(screen.getByRole('link', { name: 'Back to organization' }));
    await screen.findByRole('heading', { name: 'Smith & Daughters' });
    await user.click(orgLink('Settings'));
    await screen.findByRole('heading', { name: 'Organization settings' });
    const transfer = screen.getByRole('button', { name: 'Transfer' });
    expect(transfer).toBeDisabled();
    await user.selectOptions(screen.getByLabelText('New owner'), 'bob@example.com');
    await user.click(transfer);
    await screen.findByText('Ownership transferred.');
    await screen.findByRole('heading', { name: 'Smith & Daughters' });
    // Bob's id goes back exactly as the service gave it, never converted to a number.
    const transfers = sentRequests(aliceAgain).filter((r) =>
      r.path.endsWith('/transfer-ownership'),
    );
    expect(transfers.map((r) => JSON.parse(r.text.split('\n')[1]!) as unknown)).toEqual([
      { new_owner_user_id: (await loadUserRecord(bob.token)).id },
    ]);

    // As an admin now, she may leave; the owner's row offers no changes.
    const table = await screen.findByRole('table', { name: 'Members' });
    await waitFor(() => expect(within(table).getByText('Owner')).toBeInTheDocument());
    expect(screen.queryByLabelText('Role of bob@example.com')).toBeNull();
    expect(within(table).getByRole('button', { name: 'Remove bob@example.com' })).toBeDisabled();
    // An admin renames but neither hands over nor deletes.
    await user.click(orgLink('Settings'));
    await screen.findByRole('heading', { name: 'Organization settings' });
    expect(screen.getByLabelText('Organization name')).toBeEnabled();
    expect(screen.queryByRole('region', { name: 'Transfer ownership' })).toBeNull();
    expect(screen.queryByRole('region', { name: 'Danger zone' })).toBeNull();
    await user.click(screen.getByRole('link', { name: 'Back to organization' }));
    // She still holds the default collection's key as its only manager: she hands it over first.
    await user.click(await screen.findByRole('button', { name: 'Leave' }));
    await screen.findByText(
      'You still have access to General. Remove yourself from that collection first, so its key is rotated.',
    );
    const aliceMe = await loadUserRecord(alice.token);
    await ensureKeyPair(bob.token, await loadUserRecord(bob.token), bob.encKey);
    const general = (
      (await listCollections(alice.token, orgId)) as { data: { id: number; is_default: boolean }[] }
    ).data.find((c) => c.is_default)!.id;
    await addMemberToCollection(alice.token, alice.encKey, aliceMe, general, bob.email, 'manager');
    await removeMemberFromCollection(
      alice.token,
      alice.encKey,
      aliceMe,
      general,
      orgId,
      aliceMe.id,
    );
    await user.click(screen.getByRole('button', { name: 'Leave' }));
    await screen.findByText('You left the organization.');
    await screen.findByRole('heading', { name: 'Team' });

    const after = readMembers(await listOrganizationMembers(bob.token, orgId));
    expect(after.map((m) => [m.email, m.role])).toEqual([['bob@example.com', 'owner']]);
    // Leaving keeps this device's entry.
    expect(await cachedOrganizationKey(orgId, alice.encKey)).toBe(aliceOrgKey);
  });

  it('finishes setting up organizations made for the user, keys made on this device', async () => {
    const user = userEvent.setup();
    const first = service.createPendingOrganization('North Office', 'carol@example.com');
    service.createPendingOrganization('South Office', 'carol@example.com');
    useDevice('carol');
    await openApp('carol@example.com');
    await user.click(screen.getByRole('link', { name: 'Team' }));
    const card = await screen.findByRole('region', { name: 'Ready to set up' });
    expect(card).toHaveTextContent(/^Ready to set upOrganizations were created for you\./);
    await user.click(
      within(within(card).getByText('North Office').closest('li')!).getByRole('button', {
        name: 'Finish setting up',
      }),
    );
    await screen.findByText('North Office is ready.');
    await screen.findByRole('heading', { name: 'North Office' });
    expect(window.location.pathname).toBe(`/team/${first}`);

    // The organization key opens from the own member record on any device; the default
    // collection's key is kept here too.
    const carol = await signInTestAccount(service.apiUrl, 'carol@example.com', PASSWORD);
    installBridge(createFakeBridge({ apiUrl: service.apiUrl }));
    const here = await cachedOrganizationKey(first, carol.encKey);
    expect(here).toHaveLength(44);
    const collections = JSON.parse(localStorage.getItem('orvelle.collections') ?? '[]') as {
      organizationId: string;
    }[];
    expect(collections.map((c) => c.organizationId)).toEqual([first]);
    useDevice('carol-laptop');
    const me = await loadUserRecord(carol.token);
    expect(await getOrganizationKey(carol.token, carol.encKey, first, 'North Office', me.id)).toBe(
      here,
    );

    useDevice('carol');
    await user.click(screen.getByRole('link', { name: 'Back to team' }));
    const rest = await screen.findByRole('region', { name: 'Ready to set up' });
    expect(rest).toHaveTextContent('An organization was created for you.');
    expect(within(rest).getByText('South Office')).toBeInTheDocument();
    const list = screen.getByRole('region', { name: 'Your organizations' });
    expect(within(list).getByText('North Office')).toBeInTheDocument();
    expect(within(list).getByText('Owner · 1 member')).toBeInTheDocument();
  });
});
