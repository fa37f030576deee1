import { useMemo, useState } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import {
  BinIcon,
  Button,
  Card,
  ChevronRightIcon,
  LockIcon,
  PlusIcon,
  showToast,
  StatusBadge,
} from '@/kit';
import { useRouteContext } from '@/shell';
import { ConfirmDialog, errorMessage, useVaultItems, useWriteControl } from '../items';
import { NameDialog } from './NameDialog';
import { useVaults } from './useVaults';
import {
  createNamedVault,
  deleteVaultById,
  itemCountLabel,
  itemsInVault,
  renameVaultTo,
  sortVaults,
  type VaultRecord,
} from './vaultRecords';
import '../vault.css';

type Open =
  | { kind: 'create' }
  | { kind: 'rename'; vault: VaultRecord }
  | { kind: 'delete'; vault: VaultRecord }
  | null;

/** Every vault of the account: create, rename and delete them, open one. */
export function VaultsPage() {
  const { session } = useRouteContext();
  const navigate = useNavigate();
  const [reloadKey, setReloadKey] = useState(0);
  const [open, setOpen] = useState<Open>(null);
  const writeControl = useWriteControl();
  const vaults = useVaults(reloadKey, 'Could not load vaults.');
  // Counts come from the item list; when it cannot be loaded the rows show no count at all
  // rather than a "0 items" that would be false.
  const items = useVaultItems(reloadKey);
  const sorted = useMemo(
    () => (vaults.status === 'ready' ? sortVaults(vaults.vaults) : []),
    [vaults],
  );

  const done = (message: string) => {
    setOpen(null);
    showToast(message, 'success');
    setReloadKey((key) => key + 1);
  };

  const create = async (name: string) => {
    try {
      await createNamedVault(session.token, name);
      done('Vault created.');
    } catch (error) {
      showToast(errorMessage(error, 'Could not create vault.'), 'danger');
    }
  };
  const rename = async (vault: VaultRecord, name: string) => {
    try {
      await renameVaultTo(session.token, vault.id, name);
      done('Vault renamed.');
    } catch (error) {
      showToast(errorMessage(error, 'Could not rename vault.'), 'danger');
    }
  };
  const remove = async (vault: VaultRecord) => {
    try {
      await deleteVaultById(session.token, vault.id);
      done('Vault deleted.');
    } catch (error) {
      showToast(errorMessage(error, 'Could not delete vault.'), 'danger');
    }
  };

  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <h1 className="vault-page__title">Vaults</h1>
        <Button
          size="sm"
          icon={<PlusIcon size={16} />}
          {...writeControl()}
          onClick={() => setOpen({ kind: 'create' })}
        >
          New vault
        </Button>
      </div>
      <Card className="vault-list">
        {vaults.status === 'loading' && <p className="vault-muted">Loading vaults…</p>}
        {vaults.status === 'error' && <p className="vault-error">{vaults.message}</p>}
        {vaults.status === 'ready' && sorted.length === 0 && (
          <p className="vault-muted">You don&apos;t have any vaults yet.</p>
        )}
        {sorted.map((vault) => (
          <div
            key={vault.id}
            className="vault-row vault-row--clickable"
            data-testid="vault-entry"
            onClick={() => navigate(`/vaults/${encodeURIComponent(vault.id)}`)}
          >
            <span className="vault-tile vault-tile--vault" aria-hidden="true">
              <LockIcon size={18} />
            </span>
            <span className="vault-row__main">
              <Link
                className="vault-row__name vault-row__link"
                to={`/vaults/${encodeURIComponent(vault.id)}`}
                onClick={(event) => event.stopPropagation()}
              >
                {vault.name}
              </Link>
              {items.status === 'ready' && (
                <span className="vault-row__sub">
                  {itemCountLabel(itemsInVault(items.items, vault.id).length)}
                </span>
              )}
            </span>
            {vault.isDefault ? (
              <StatusBadge label="Default" tone="accent" />
            ) : (
              <span className="vault-row__actions" onClick={(event) => event.stopPropagation()}>
                <Button
                  variant="secondary"
                  size="sm"
                  aria-label={`Rename ${vault.name}`}
                  {...writeControl()}
                  onClick={() => setOpen({ kind: 'rename', vault })}
                >
                  Rename
                </Button>
                <button
                  type="button"
                  className="vault-icon-button"
                  aria-label={`Delete ${vault.name}`}
                  {...writeControl(false, `Delete ${vault.name}`)}
                  onClick={() => setOpen({ kind: 'delete', vault })}
                >
                  <BinIcon size={16} />
                </button>
              </span>
            )}
            <ChevronRightIcon size={16} />
          </div>
        ))}
      </Card>
      {open?.kind === 'create' && (
        <NameDialog
          title="New vault"
          submitLabel="Create"
          initialName=""
          onSubmit={create}
          onClose={() => setOpen(null)}
        />
      )}
      {open?.kind === 'rename' && (
        <NameDialog
          title="Rename vault"
          submitLabel="Save"
          initialName={open.vault.name}
          onSubmit={(name) => rename(open.vault, name)}
          onClose={() => setOpen(null)}
        />
      )}
      {open?.kind === 'delete' && (
        <ConfirmDialog
          title="Delete vault?"
          confirmLabel="Delete"
          busyLabel="Deleting…"
          onConfirm={() => remove(open.vault)}
          onClose={() => setOpen(null)}
        >
          Delete <strong>{open.vault.name}</strong>? Items filed in it keep their other vault
          memberships and stay in your account — only this vault container is removed.
        </ConfirmDialog>
      )}
    </div>
  );
}
