// Vaults and the archive against the reference vault service: what a user does on those pages,
// and what happens when another device changed an item behind the page's back.
import { cleanup, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { listVaults } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import type { RouteContext } from '@/shell';
import {
  createVaultItem,
  enableQuickSearchFeed,
  loadVaultItem,
  loadVaultItems,
  ARCHIVE_STATE_UNKNOWN,
  ITEM_CHANGED,
  toggleItemArchived,
  updateVaultItem,
  vaultStoreFor,
} from './items';
import { startServiceProxy, type ServiceProxy } from '@/testing/serviceProxy';
import { renderVault } from './testing/renderVault';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from './testing/vaultService';

const setup = await serviceWithAccount('vaults@example.com');
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

configure({ asyncUtilTimeout: 15_000 });

const count = (n: number) => `${n} item${n === 1 ? '' : 's'}`;

describe.skipIf(!setup)(
  'vaults and archive against the vault service',
  { timeout: 120_000 },
  () => {
    let bridge: FakeBridge;
    let context: RouteContext;
    const token = () => setup!.account.token;

    let proxy: ServiceProxy;

    beforeAll(async () => {
      proxy = await startServiceProxy(setup!.service.apiUrl);
      bridge = createFakeBridge({ apiUrl: proxy.apiUrl });
      installBridge(bridge);
      const { email, salt, kdfIterations, encKey } = setup!.account;
      context = { session: { token: token(), email, salt, kdfIterations }, encKey };
    });
    afterEach(() => {
      cleanup();
      proxy.rule = null;
    });
    afterAll(async () => {
      await proxy?.stop();
      await setup?.service.stop();
    });

    const add = (name: string, extra: Record<string, string> = {}) =>
      createVaultItem(token(), context.encKey, 'login', { name, ...extra });
    const vaultNames = async () =>
      ((await listVaults(token())) as { data: Array<{ name: string }> }).data.map((v) => v.name);
    const entry = (name: string) =>
      screen.getAllByTestId('vault-entry').find((row) => within(row).queryByText(name))!;

    it('creates, renames and deletes a vault; items stay in the account', async () => {
      const user = userEvent.setup({ delay: null });
      await add('Filed login', { username: 'jane' });
      renderVault('/vaults', context);
      await waitFor(() =>
        expect(within(entry('Personal')).getByText('1 item')).toBeInTheDocument(),
      );
      // The default vault offers neither rename nor delete here.
      expect(within(entry('Personal')).getByText('Default')).toBeInTheDocument();
      expect(within(entry('Personal')).queryByRole('button', { name: /Rename|Delete/ })).toBeNull();

      await user.click(screen.getByRole('button', { name: 'New vault' }));
      let dialog = await screen.findByRole('dialog', { name: 'New vault' });
      expect(within(dialog).getByRole('button', { name: 'Create' })).toBeDisabled();
      await user.type(within(dialog).getByLabelText('Vault name'), '  Travel  ');
      await user.click(within(dialog).getByRole('button', { name: 'Create' }));
      await screen.findByText('Vault created.');
      await screen.findByText('Travel');
      expect(await vaultNames()).toContain('Travel');

      await user.click(screen.getByRole('button', { name: 'Rename Travel' }));
      dialog = await screen.findByRole('dialog', { name: 'Rename vault' });
      const field = within(dialog).getByLabelText('Vault name');
      expect(field).toHaveValue('Travel');
      await user.clear(field);
      await user.type(field, ' Trips ');
      await user.click(within(dialog).getByRole('button', { name: 'Save' }));
      await screen.findByText('Vault renamed.');
      await screen.findByText('Trips');
      expect(await vaultNames()).toEqual(['Personal', 'Trips']);

      await user.click(screen.getByRole('button', { name: 'Delete Trips' }));
      dialog = await screen.findByRole('dialog', { name: 'Delete vault?' });
      expect(dialog).toHaveTextContent('Delete Trips? Items filed in it keep their other vault');
      await user.click(within(dialog).getByRole('button', { name: 'Delete' }));
      await screen.findByText('Vault deleted.');
      await waitFor(() => expect(screen.queryByText('Trips')).toBeNull());
      expect((await loadVaultItems(token(), context.encKey)).map((i) => i.data.name)).toContain(
        'Filed login',
      );
    });

    it('takes a vault name of 34 CJK characters', async () => {
      const user = userEvent.setup({ delay: null });
      const name = '金'.repeat(34);
      renderVault('/vaults', context);
      await user.click(await screen.findByRole('button', { name: 'New vault' }));
      const dialog = await screen.findByRole('dialog', { name: 'New vault' });
      await user.type(within(dialog).getByLabelText('Vault name'), name);
      await user.click(within(dialog).getByRole('button', { name: 'Create' }));
      await screen.findByText('Vault created.');
      expect(await vaultNames()).toContain(name);
    });

    it('shows the items of a vault, archived ones included, and takes one out', async () => {
      const user = userEvent.setup({ delay: null });
      const archived = await add('Archived login', { domain: 'example.org' });
      await toggleItemArchived(token(), archived.id);
      const before = await loadVaultItems(token(), context.encKey);
      const vaultId = String(archived.vaultIds[0]);
      renderVault(`/vaults/${vaultId}`, context);
      await screen.findByRole('heading', { name: `Personal ${count(before.length)}` });
      const row = screen
        .getAllByTestId('vault-item')
        .find((r) => within(r).queryByText('Archived login'))!;
      expect(within(row).getByText('example.org')).toBeInTheDocument();
      // The default vault's own page renames it but offers no danger zone.
      const save = screen.getByRole('button', { name: 'Save' });
      await user.type(screen.getByLabelText('Vault name'), '  ');
      expect(save).toBeDisabled();
      expect(screen.queryByText('Danger zone')).toBeNull();

      // Removing an item updates the list in place: the page never goes back to loading, so a
      // name being typed stays in its field.
      const nameField = screen.getByLabelText('Vault name');
      await user.clear(nameField);
      await user.type(nameField, 'Half-typed name');
      const shownLoading = vi.fn();
      const watch = new MutationObserver(() => {
        if (screen.queryByText('Loading vault…')) shownLoading();
      });
      watch.observe(document.body, { childList: true, subtree: true, characterData: true });
      await user.click(within(row).getByRole('button', { name: 'Remove from this vault' }));
      await screen.findByText('Removed from vault.');
      // The heading follows the list on the page; no reload is needed.
      await screen.findByRole('heading', { name: `Personal ${count(before.length - 1)}` });
      expect(screen.queryByText('Archived login')).toBeNull();
      // The store's own load after the change comes and goes without the page noticing.
      await waitFor(() =>
        expect(vaultStoreFor(token(), context.encKey).getSnapshot()).toMatchObject({
          status: 'ready',
          stale: false,
        }),
      );
      watch.disconnect();
      expect(shownLoading).not.toHaveBeenCalled();
      expect(screen.getByLabelText('Vault name')).toBe(nameField);
      expect(nameField).toHaveValue('Half-typed name');
      expect(screen.queryByText('Archived login')).toBeNull();
      expect((await loadVaultItem(token(), context.encKey, archived.id)).vaultIds).toEqual([]);
    });

    it('says so for a vault that does not exist', async () => {
      renderVault('/vaults/no-such-vault', context);
      await screen.findByText('This vault could not be found.');
    });

    it('archives from the detail, lists it in the archive and restores it', async () => {
      const user = userEvent.setup({ delay: null });
      const item = await add('Round trip');
      renderVault(`/vault/items/${item.id}`, context);
      await user.click(await screen.findByRole('button', { name: 'Delete' }));
      await screen.findByText('Item moved to archive.');
      cleanup();

      // An archived item opened in the detail offers no archive toggle.
      renderVault(`/vault/items/${item.id}`, context);
      await screen.findByText('Archived');
      expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
      cleanup();

      const stopFeed = enableQuickSearchFeed();
      const fedBefore = bridge.commandCalls('quicksearch_set_index').length;
      renderVault('/archive', context);
      const row = (await screen.findAllByTestId('archive-row')).find((r) =>
        within(r).queryByText('Round trip'),
      )!;
      // A partial list never feeds the index.
      expect(bridge.commandCalls('quicksearch_set_index')).toHaveLength(fedBefore);
      await user.click(within(row).getByRole('button', { name: 'Restore' }));
      await screen.findByText('Item restored to your vault.');
      await waitFor(() => expect(screen.queryByText('Round trip')).toBeNull());
      expect((await loadVaultItem(token(), context.encKey, item.id)).archivedAt).toBeNull();
      // After the restore the index is fed from a full load: the item is back in it.
      await waitFor(() =>
        expect(bridge.commandCalls('quicksearch_set_index').length).toBeGreaterThan(fedBefore),
      );
      const entries = bridge.commandCalls('quicksearch_set_index').at(-1)!.entries as Array<{
        name: string;
      }>;
      expect(entries.map((e) => e.name)).toEqual(
        expect.arrayContaining(['Round trip', 'Filed login']),
      );
      stopFeed();
    });

    it('refuses a stale restore, says so and shows the row as it is now', async () => {
      const user = userEvent.setup({ delay: null });
      const item = await add('Restored elsewhere');
      await toggleItemArchived(token(), item.id);
      renderVault('/archive', context);
      const row = (await screen.findAllByTestId('archive-row')).find((r) =>
        within(r).queryByText('Restored elsewhere'),
      )!;
      // Another device restores it while the page still lists it.
      expect(await toggleItemArchived(token(), item.id)).toBe(false);
      await user.click(within(row).getByRole('button', { name: 'Restore' }));
      await screen.findByText(ITEM_CHANGED);
      expect(screen.queryByText('Item restored to your vault.')).toBeNull();
      // It is active now, so the archive no longer lists it; nothing flipped it back.
      await waitFor(() => expect(screen.queryByText('Restored elsewhere')).toBeNull());
      expect((await loadVaultItem(token(), context.encKey, item.id)).archivedAt).toBeNull();
    });

    it('refuses to archive from a stale detail and shows the item as it is now', async () => {
      const user = userEvent.setup({ delay: null });
      const item = await add('Archived elsewhere');
      renderVault(`/vault/items/${item.id}`, context);
      const remove = await screen.findByRole('button', { name: 'Delete' });
      expect(await toggleItemArchived(token(), item.id)).toBe(true);
      await user.click(remove);
      expect(await screen.findByRole('alert')).toHaveTextContent(ITEM_CHANGED);
      // The detail now shows the archived record, which offers no archive toggle.
      await screen.findByText('Archived');
      expect(screen.queryByRole('button', { name: 'Delete' })).toBeNull();
      expect(screen.queryByText('Item moved to archive.')).toBeNull();
      expect((await loadVaultItem(token(), context.encKey, item.id)).archivedAt).not.toBeNull();
    });

    it('refuses a stale removal from a vault and shows the row as it is now', async () => {
      const user = userEvent.setup({ delay: null });
      const item = await add('Renamed elsewhere');
      const vaultId = String(item.vaultIds[0]);
      renderVault(`/vaults/${vaultId}`, context);
      const row = () =>
        screen.getAllByTestId('vault-item').find((r) => within(r).queryByText(/elsewhere/))!;
      await screen.findByText('Renamed elsewhere');
      await updateVaultItem(token(), context.encKey, item, { name: 'Renamed on a phone' });
      await user.click(within(row()).getByRole('button', { name: 'Remove from this vault' }));
      await screen.findByText(ITEM_CHANGED);
      await screen.findByText('Renamed on a phone');
      expect((await loadVaultItem(token(), context.encKey, item.id)).vaultIds).toEqual(
        item.vaultIds,
      );
    });

    it.each([
      { where: 'the archive', archived: true, path: '/archive', button: 'Restore' },
      { where: 'the detail', archived: false, path: '/vault/items/', button: 'Delete' },
    ])(
      'a toggle answer without its state is a failure in $where, not a success',
      async ({ archived, path, button }) => {
        const user = userEvent.setup({ delay: null });
        const item = await add(`Unclear from ${button}`);
        if (archived) await toggleItemArchived(token(), item.id);
        renderVault(path.endsWith('/') ? `${path}${item.id}` : path, context);
        const row = archived
          ? (await screen.findAllByTestId('archive-row')).find((r) =>
              within(r).queryByText(`Unclear from ${button}`),
            )!
          : document.body;
        const action = await within(row).findByRole('button', { name: button });
        proxy.rule = ({ method, path: called }) =>
          method === 'PATCH' && called === `/vault/items/${item.id}/archive`
            ? { status: 200, body: { data: { id: item.id } } }
            : undefined;
        await user.click(action);
        await screen.findByText(ARCHIVE_STATE_UNKNOWN);
        expect(screen.queryByText('Item restored to your vault.')).toBeNull();
        expect(screen.queryByText('Item moved to archive.')).toBeNull();
        // Nothing is shown as done: the row or the detail stays, its button usable again.
        await waitFor(() =>
          expect(within(row).getByRole('button', { name: button })).toBeEnabled(),
        );
        expect(within(row).getAllByText(`Unclear from ${button}`).length).toBeGreaterThan(0);
      },
    );
  },
);
