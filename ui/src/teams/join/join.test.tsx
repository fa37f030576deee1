// The join screen against the reference service: each way an invite link can arrive, and what
// the screen says and keeps for it.
import { cleanup, configure, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { randomKeyB64 } from '@/crypto';
import { loadUserRecord } from '@/keys';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount the screen without the whole unlocked layout.
import { RouteContextContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import { cachedOrganizationKey } from '../orgKeys/organizationCache';
import {
  INVITE_KEY_DOES_NOT_OPEN,
  createOrganization,
  inviteMember,
} from '../orgKeys/organizationKeys';
import { INVALID_INVITE_LINK, JoinScreen } from './JoinScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the join screen against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

function Location() {
  const location = useLocation();
  return (
    <output aria-label="Location">{`${location.pathname}${location.search}${location.hash}`}</output>
  );
}

describe.skipIf(!binary)('join screen', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let owner: TestAccount;
  let member: TestAccount;
  let stranger: TestAccount;
  let orgId: string;
  let orgKey: string;
  let key: string;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    for (const who of ['owner', 'member', 'stranger']) {
      service.createAccount(`${who}@example.com`, PASSWORD, { verified: true });
    }
    owner = await signInTestAccount(service.apiUrl, 'owner@example.com', PASSWORD);
    member = await signInTestAccount(service.apiUrl, 'member@example.com', PASSWORD);
    stranger = await signInTestAccount(service.apiUrl, 'stranger@example.com', PASSWORD);
    const entry = await createOrganization(
      owner.token,
      'Acme',
      owner.encKey,
      await loadUserRecord(owner.token),
    );
    orgId = entry.orgId;
    orgKey = entry.orgVaultKeyB64;
    const link = await inviteMember(
      owner.token,
      orgId,
      'Acme',
      orgKey,
      'member@example.com',
      'admin',
    );
    key = decodeURIComponent(new URL(link).hash.replace(/^#key=/, ''));
  }, 120_000);
  afterAll(() => service?.stop());

  let bridge: FakeBridge;
  beforeEach(() => {
    cleanup();
    localStorage.clear();
    bridge = createFakeBridge({ apiUrl: service.apiUrl });
    installBridge(bridge);
  });

  function open(account: TestAccount, entry: string) {
    const context = {
      session: { token: account.token, email: account.email, salt: '', kdfIterations: 0 },
      encKey: account.encKey,
    };
    render(
      <ToastArea>
        <RouteContextContext.Provider value={context}>
          <MemoryRouter initialEntries={[entry]}>
            <Routes>
              <Route path="join-org/:orgId" element={<JoinScreen />} />
            </Routes>
            <Location />
          </MemoryRouter>
        </RouteContextContext.Provider>
      </ToastArea>,
    );
  }

  const cases: {
    name: string;
    who: () => TestAccount;
    entry: () => string;
    says: () => string;
    joins: boolean;
  }[] = [
    {
      name: 'no key',
      who: () => member,
      entry: () => `/join-org/${orgId}?name=Acme`,
      says: () => INVALID_INVITE_LINK,
      joins: false,
    },
    {
      name: 'not a member',
      who: () => stranger,
      entry: () => `/join-org/${orgId}?name=Acme#key=${encodeURIComponent(key)}`,
      // The service refuses the member list to a non-member; its sentence is shown.
      says: () => "This organization doesn't exist or you're not a member of it.",
      joins: false,
    },
    {
      name: 'wrong key',
      who: () => member,
      entry: () => `/join-org/${orgId}?name=Acme#key=${encodeURIComponent(randomKeyB64())}`,
      says: () => INVITE_KEY_DOES_NOT_OPEN,
      joins: false,
    },
    {
      name: 'no name',
      who: () => member,
      entry: () => `/join-org/${orgId}#key=${encodeURIComponent(key)}`,
      says: () => `You've joined Organization ${orgId} as Admin.`,
      joins: true,
    },
    {
      name: 'success',
      who: () => member,
      entry: () => `/join-org/${orgId}?name=Acme+%26+Co#key=${encodeURIComponent(key)}`,
      says: () => "You've joined Acme & Co as Admin.",
      joins: true,
    },
  ];

  it.each(cases)('$name', async ({ who, entry, says, joins }) => {
    const account = who();
    open(account, entry());
    expect(await screen.findByText(says())).toBeInTheDocument();
    expect(await cachedOrganizationKey(orgId, account.encKey)).toBe(joins ? orgKey : null);
    const link = screen.queryByRole('link', { name: /^View / });
    if (joins) {
      expect(link).toHaveAttribute('href', `/team/${orgId}`);
      expect(link?.textContent).toBe(
        `View ${says().replace(/^You've joined (.*) as Admin\.$/, '$1')}`,
      );
    } else {
      expect(link).toBeNull();
    }
    const requests = bridge.calls.flatMap((m) => (m.op === 'http_send' ? [m] : []));
    if (entry().includes('#key=')) {
      // Reads only; afterwards the key is gone from the address, whatever the outcome.
      expect(requests.map((m) => m.method)).toEqual(requests.map(() => 'GET'));
      await screen.findByText((text) => text === entry().replace(/#.*$/, ''));
      expect(screen.getByText(says())).toBeInTheDocument();
    } else {
      expect(requests).toEqual([]);
    }
  });
});
