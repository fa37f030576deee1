// The service-account and OAuth-client screens against the reference service: each creates,
// shows the one-time credentials, lists the new row and revokes it; a revocation the service
// refuses keeps the row and shows the service's sentence.
import { cleanup, configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  deleteOAuthClient,
  deleteServiceAccount,
  listOAuthClients,
  listServiceAccounts,
} from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { loadUserRecord } from '@/keys';
import { ToastArea } from '@/kit';
// The providers are the shell's; tests mount the screens without the whole unlocked layout.
import { RouteContextContext, ShellActionsContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from '@/testing/referenceService';
import { signInTestAccount, type TestAccount } from '@/testing/serviceAccount';
import { idleShellActions } from '@/testing/shellActions';
import { createOrganization } from '../orgKeys/organizationKeys';
import { OAuthClientsScreen } from './OAuthClientsScreen';
import { ServiceAccountsScreen } from './ServiceAccountsScreen';

const binary = referenceServiceBinary();
if (!binary) noticeServiceMissing('the credential screens against the reference service');

const PASSWORD = 'correct horse battery staple';
configure({ asyncUtilTimeout: 15_000 });

function idOf(answer: unknown, name: string): string {
  const rows = (answer as { data: { id: unknown; name: string }[] }).data;
  return String(rows.find((r) => r.name === name)?.id);
}

const screens: {
  name: string;
  path: string;
  element: ReactElement;
  fill(user: ReturnType<typeof userEvent.setup>): Promise<void>;
  dialog: string;
  revoked: string;
  gone: string;
  revokeElsewhere(token: string, orgId: string, name: string): Promise<unknown>;
}[] = [
  {
    name: 'service accounts',
    path: 'developer',
    element: <ServiceAccountsScreen />,
    fill: async () => undefined,
    dialog: 'Service account created',
    revoked: 'Service account revoked.',
    gone: "This service account doesn't exist.",
    revokeElsewhere: async (token, orgId, name) =>
      deleteServiceAccount(
        token,
        orgId,
        Number(idOf(await listServiceAccounts(token, orgId), name)),
      ),
  },
  {
    name: 'OAuth clients',
    path: 'oauth-clients',
    element: <OAuthClientsScreen />,
    fill: (user) => user.type(screen.getByLabelText('Redirect URIs'), 'https://app.example/cb'),
    dialog: 'OAuth client created',
    revoked: 'OAuth client revoked.',
    gone: "This OAuth client doesn't exist.",
    revokeElsewhere: async (token, orgId, name) =>
      deleteOAuthClient(token, orgId, idOf(await listOAuthClients(token, orgId), name)),
  },
];

describe.skipIf(!binary)('credential screens', { timeout: 120_000 }, () => {
  let service: ReferenceService;
  let owner: TestAccount;
  let orgId: string;

  beforeAll(async () => {
    service = await startReferenceService(binary!);
    service.createAccount('owner@example.com', PASSWORD, { verified: true });
    owner = await signInTestAccount(service.apiUrl, 'owner@example.com', PASSWORD);
    const org = await createOrganization(
      owner.token,
      'Acme',
      owner.encKey,
      await loadUserRecord(owner.token),
    );
    orgId = org.orgId;
  }, 120_000);
  afterAll(() => service?.stop());

  beforeEach(() => {
    cleanup();
    installBridge(createFakeBridge({ apiUrl: service.apiUrl }));
  });

  it.each(screens)('$name: create, list and revoke', async (kind) => {
    const user = userEvent.setup();
    const context = {
      session: { token: owner.token, email: owner.email, salt: '', kdfIterations: 0 },
      encKey: owner.encKey,
    };
    render(
      <ToastArea>
        <ShellActionsContext.Provider value={idleShellActions()}>
          <RouteContextContext.Provider value={context}>
            <MemoryRouter initialEntries={[`/team/${orgId}/${kind.path}`]}>
              <Routes>
                <Route path={`team/:orgId/${kind.path}`} element={kind.element} />
              </Routes>
            </MemoryRouter>
          </RouteContextContext.Provider>
        </ShellActionsContext.Provider>
      </ToastArea>,
    );
    const table = await screen.findByRole('table');
    await waitFor(() => expect(within(table).queryByText('Loading…')).toBeNull());

    for (const name of ['Kept', 'Gone']) {
      await user.type(screen.getByLabelText('Name'), name);
      await kind.fill(user);
      await user.click(screen.getByRole('button', { name: 'Create' }));
      const dialog = await screen.findByRole('dialog', { name: kind.dialog });
      await user.click(within(dialog).getByRole('button', { name: 'Done' }));
      await within(table).findByText(name);
    }

    await user.click(screen.getByRole('button', { name: 'Revoke Kept' }));
    await screen.findByText(kind.revoked);
    await waitFor(() => expect(within(table).queryByText('Kept')).toBeNull());

    // Revoked on another device meanwhile: the service's refusal is shown and the row stays.
    await kind.revokeElsewhere(owner.token, orgId, 'Gone');
    await user.click(screen.getByRole('button', { name: 'Revoke Gone' }));
    await screen.findByText(kind.gone);
    const button = screen.getByRole('button', { name: 'Revoke Gone' });
    await waitFor(() => expect(button).toBeEnabled());
    expect(button).toHaveTextContent('Revoke');
  });
});
