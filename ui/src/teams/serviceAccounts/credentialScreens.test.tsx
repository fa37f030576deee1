// The service-account and OAuth-client screens against the reference service: each creates,
// shows the one-time credentials, lists the new row and revokes it; a revocation the service
// refuses keeps the row and shows the service's sentence.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactElement } from 'react';
import { Route, Routes } from 'react-router-dom';
import { beforeAll, expect, it } from 'vitest';
import {
  deleteOAuthClient,
  deleteServiceAccount,
  listOAuthClients,
  listServiceAccounts,
} from '@/api';
import { loadUserRecord } from '@/keys';
import { ShellActionsContext } from '@/shell';
import { describeWithService } from '@/testing/serviceFixture';
import { idleShellActions } from '@/testing/shellActions';
import { createOrganization } from '../orgKeys/organizationKeys';
import { OAuthClientsScreen } from './OAuthClientsScreen';
import { ServiceAccountsScreen } from './ServiceAccountsScreen';

const OWNER = 'owner@example.com';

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

describeWithService('credential screens', { accounts: [OWNER] }, (fixture) => {
  let orgId: string;

  beforeAll(async () => {
    const owner = fixture.account(OWNER);
    const org = await createOrganization(
      owner.token,
      'Acme',
      owner.encKey,
      await loadUserRecord(owner.token),
    );
    orgId = org.orgId;
  });

  it.each(screens)('$name: create, list and revoke', async (kind) => {
    const user = userEvent.setup();
    fixture.renderScreen(
      <ShellActionsContext.Provider value={idleShellActions()}>
        <Routes>
          <Route path={`team/:orgId/${kind.path}`} element={kind.element} />
        </Routes>
      </ShellActionsContext.Provider>,
      { route: `/team/${orgId}/${kind.path}` },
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
    await kind.revokeElsewhere(fixture.account(OWNER).token, orgId, 'Gone');
    await user.click(screen.getByRole('button', { name: 'Revoke Gone' }));
    await screen.findByText(kind.gone);
    const button = screen.getByRole('button', { name: 'Revoke Gone' });
    await waitFor(() => expect(button).toBeEnabled());
    expect(button).toHaveTextContent('Revoke');
  });
});
