// The trash and the security center against the reference vault service. Archived items move
// to the trash at once here (`--archive-retention-days 0`), which is how items reach the trash.
import { cleanup, configure, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { ApiError, me, restoreItem } from '@/api';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { importKeyB64, randomKeyB64 } from '@/crypto';
import type { RouteContext } from '@/shell';
import {
  createVaultItem,
  deleteItemForever,
  ITEM_CHANGED,
  loadVaultItem,
  toggleItemArchived,
  updateVaultItem,
} from './items';
import { renderVault } from './testing/renderVault';
import { SERVICE_MISSING_NOTICE, serviceWithAccount } from './testing/vaultService';

const setup = await serviceWithAccount('trash@example.com', 'correct horse battery staple', [
  '--archive-retention-days',
  '0',
]);
if (!setup) console.warn(SERVICE_MISSING_NOTICE);

configure({ asyncUtilTimeout: 15_000 });

describe.skipIf(!setup)(
  'trash and security against the vault service',
  { timeout: 120_000 },
  () => {
    let bridge: FakeBridge;
    let context: RouteContext;
    const token = () => setup!.account.token;

    beforeAll(() => {
      bridge = createFakeBridge({
        apiUrl: setup!.service.apiUrl,
        breachUrl: setup!.service.apiUrl.replace(/\/api$/, '/breach'),
      });
      installBridge(bridge);
      const { email, salt, kdfIterations, encKey } = setup!.account;
      context = { session: { token: token(), email, salt, kdfIterations }, encKey };
    });
    afterEach(cleanup);
    afterAll(() => setup?.service.stop());

    async function trashed(name: string, key = context.encKey) {
      const item = await createVaultItem(token(), key, 'note', name === '' ? {} : { name });
      await toggleItemArchived(token(), item.id);
      return item;
    }
    const trashRow = async (name: string) =>
      (await screen.findAllByTestId('trash-row')).find((r) => within(r).queryByText(name))!;

    it('restores from the trash and deletes for good after asking', async () => {
      const user = userEvent.setup({ delay: null });
      const back = await trashed('Coming back');
      const gone = await trashed('Going away');
      renderVault('/trash', context);

      await user.click(
        within(await trashRow('Coming back')).getByRole('button', { name: 'Restore' }),
      );
      await screen.findByText('Item restored.');
      const restored = await loadVaultItem(token(), context.encKey, back.id);
      expect([restored.deletedAt, restored.archivedAt]).toEqual([null, null]);

      const row = await trashRow('Going away');
      await user.click(within(row).getByRole('button', { name: 'Delete forever' }));
      let dialog = await screen.findByRole('dialog', { name: 'Delete forever?' });
      expect(dialog).toHaveTextContent("Permanently delete Going away? This can't be undone.");
      await user.click(within(dialog).getByRole('button', { name: 'Cancel' }));
      expect(screen.queryByRole('dialog')).toBeNull();
      expect((await loadVaultItem(token(), context.encKey, gone.id)).deletedAt).not.toBeNull();

      await user.click(within(row).getByRole('button', { name: 'Delete forever' }));
      dialog = await screen.findByRole('dialog', { name: 'Delete forever?' });
      await user.click(within(dialog).getByRole('button', { name: 'Delete forever' }));
      await screen.findByText('Item permanently deleted.');
      await waitFor(() => expect(screen.queryByText('Going away')).toBeNull());
      await expect(loadVaultItem(token(), context.encKey, gone.id)).rejects.toMatchObject({
        status: 404,
      });
    });

    it('a stale restore or delete forever changes nothing and shows the item as it is now', async () => {
      const user = userEvent.setup({ delay: null });
      const restoredElsewhere = await trashed('Restored on a phone');
      const renamedElsewhere = await trashed('Renamed on a phone');
      renderVault('/trash', context);
      const restoreButton = within(await trashRow('Restored on a phone')).getByRole('button', {
        name: 'Restore',
      });
      const deleteButton = within(await trashRow('Renamed on a phone')).getByRole('button', {
        name: 'Delete forever',
      });
      // Another device acts on both while the page lists them.
      await restoreItem(token(), restoredElsewhere.id);
      const seen = await loadVaultItem(token(), context.encKey, renamedElsewhere.id);
      await updateVaultItem(token(), context.encKey, seen, { name: 'Renamed in the trash' });

      await user.click(restoreButton);
      await screen.findByText(ITEM_CHANGED);
      await waitFor(() => expect(screen.queryByText('Restored on a phone')).toBeNull());

      await user.click(deleteButton);
      const dialog = await screen.findByRole('dialog', { name: 'Delete forever?' });
      await user.click(within(dialog).getByRole('button', { name: 'Delete forever' }));
      await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
      // The row shows the other device's version; nothing was deleted.
      await within(await trashRow('Renamed in the trash')).findByRole('button', {
        name: 'Delete forever',
      });
      expect(screen.queryByText('Item permanently deleted.')).toBeNull();
      expect(await loadVaultItem(token(), context.encKey, renamedElsewhere.id)).toMatchObject({
        data: { name: 'Renamed in the trash' },
        deletedAt: expect.any(String),
      });
    });

    it('calls a nameless item "this item" and counts records that do not open', async () => {
      const user = userEvent.setup({ delay: null });
      await trashed('');
      await trashed('Sealed elsewhere', await importKeyB64(randomKeyB64()));
      renderVault('/trash', context);
      await screen.findByText('1 item could not be opened with your key.');
      await user.click(
        within(await trashRow('Untitled')).getByRole('button', { name: 'Delete forever' }),
      );
      const dialog = await screen.findByRole('dialog', { name: 'Delete forever?' });
      expect(dialog).toHaveTextContent('Permanently delete this item?');
    });

    it('refuses to delete an item for good that is not in the trash', async () => {
      const item = await createVaultItem(token(), context.encKey, 'note', { name: 'Keep me' });
      const refusal = await deleteItemForever(token(), item).catch((error: unknown) => error);
      expect(refusal).toBeInstanceOf(ApiError);
      expect(refusal).toMatchObject({ status: 409 });
      expect((await loadVaultItem(token(), context.encKey, item.id)).data.name).toBe('Keep me');
    });

    it('rates the vault, lists weak and reused logins and finds a breached password', async () => {
      const user = userEvent.setup({ delay: null });
      for (const name of ['Forum', 'Shop'])
        await createVaultItem(token(), context.encKey, 'login', { name, password: 'password' });
      await createVaultItem(token(), context.encKey, 'login', {
        name: 'Bank',
        username: 'jane',
        password: 'Vq7#kLp2!xR9$mWz',
      });
      renderVault('/security', context);

      const weak = await screen.findByRole('region', { name: 'Weak passwords' });
      await within(weak).findByText('Weak passwords (2)');
      const reused = screen.getByRole('region', { name: 'Reused passwords' });
      expect(within(reused).getAllByTestId('security-row')).toHaveLength(2);
      // 1000 − 2 × 80 − 2 × 60, and 100 more without a recovery key.
      const { has_recovery_key } = (await me(token())) as { has_recovery_key: boolean };
      const [score, rating] = has_recovery_key ? [720, 'Good'] : [620, 'Weak'];
      await screen.findByRole('img', { name: `Security score ${score} of 1000, ${rating}` });
      expect(screen.getByText(rating!, { selector: 'strong' })).toBeInTheDocument();

      await user.click(screen.getByRole('button', { name: 'Check for breaches' }));
      await screen.findByText('2 passwords found in known breaches.');
    });

    it('shows the action plan as plain text, names quoted in it included', async () => {
      const user = userEvent.setup({ delay: null });
      for (let i = 0; i < 2; i++) {
        const item = await createVaultItem(token(), context.encKey, 'note', { name: 'x' });
        await updateVaultItem(token(), context.encKey, item, { name: '<b>twin</b>' });
      }
      renderVault('/security', context);
      const card = await screen.findByRole('region', { name: 'AI action plan' });
      const button = await within(card).findByRole('button', { name: /a plan|Regenerate plan/ });
      await waitFor(() => expect(button).toBeEnabled());
      await user.click(button);
      const plan = await within(card).findByTestId('action-plan');
      await waitFor(() => expect(plan.textContent).toContain('<b>twin</b>'));
      expect(plan.querySelector('b')).toBeNull();
      expect(within(card).getByRole('button', { name: 'Regenerate plan' })).toBeInTheDocument();
    });
  },
);
