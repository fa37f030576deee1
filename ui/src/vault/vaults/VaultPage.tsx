import { useMemo, useState, type FormEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { ArrowLeftIcon, Button, Card, CloseIcon, showToast, TextField } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  ConfirmDialog,
  errorMessage,
  ItemChangedError,
  ItemSummary,
  removeItemFromVault,
  useVaultItems,
  useWriteControl,
  type VaultItem,
} from '../items';
import { TypeBadge } from '../list';
import { useVaults } from './useVaults';
import {
  deleteVaultById,
  itemCountLabel,
  itemsInVault,
  renameVaultTo,
  type VaultRecord,
} from './vaultRecords';
import '../vault.css';

function RenameCard({ vault, onRenamed }: { vault: VaultRecord; onRenamed: () => void }) {
  const { session } = useRouteContext();
  const [name, setName] = useState(vault.name);
  const [saving, setSaving] = useState(false);
  const writeControl = useWriteControl();
  const trimmed = name.trim();
  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '' || trimmed === vault.name || writeControl(saving).disabled) return;
    setSaving(true);
    try {
      await renameVaultTo(session.token, vault.id, trimmed);
      showToast('Vault renamed.', 'success');
      onRenamed();
    } catch (error) {
      showToast(errorMessage(error, 'Could not rename vault.'), 'danger');
    }
    setSaving(false);
  };
  return (
    <Card className="vault-section">
      <form className="vault-rename" onSubmit={(event) => void save(event)}>
        <TextField label="Vault name" value={name} onChange={(e) => setName(e.target.value)} />
        <Button type="submit" {...writeControl(saving || trimmed === '' || trimmed === vault.name)}>
          {saving ? 'Saving…' : 'Save'}
        </Button>
      </form>
    </Card>
  );
}

function FiledItemRow({
  item,
  onRemoved,
  onChangedElsewhere,
}: {
  item: VaultItem;
  onRemoved: () => void;
  /** Nothing was removed: the page loads the items again to show this one as it is now. */
  onChangedElsewhere: () => void;
}) {
  const { session } = useRouteContext();
  const { vaultId = '' } = useParams();
  const [removing, setRemoving] = useState(false);
  const writeControl = useWriteControl();
  const remove = async () => {
    setRemoving(true);
    try {
      await removeItemFromVault(session.token, item, vaultId);
      showToast('Removed from vault.', 'success');
      onRemoved();
    } catch (error) {
      showToast(errorMessage(error, 'Could not remove this item from the vault.'), 'danger');
      setRemoving(false);
      if (error instanceof ItemChangedError) onChangedElsewhere();
    }
  };
  return (
    <div className="vault-row" data-testid="vault-item">
      <Link className="vault-row__open" to={`/vault/items/${encodeURIComponent(String(item.id))}`}>
        <ItemSummary item={item} size={34} />
      </Link>
      <TypeBadge type={item.type} />
      <button
        type="button"
        className="vault-icon-button"
        aria-label="Remove from this vault"
        {...writeControl(removing, 'Remove from this vault')}
        onClick={() => void remove()}
      >
        <CloseIcon size={16} />
      </button>
    </div>
  );
}

const OWN_CHANGES = { ownChanges: true } as const;

/** One vault: its name, the items filed in it, and its deletion. */
export function VaultPage() {
  const { vaultId = '' } = useParams();
  const { session } = useRouteContext();
  const navigate = useNavigate();
  const [reloadKey, setReloadKey] = useState(0);
  const [removed, setRemoved] = useState<{ key: number; ids: Set<string> }>({
    key: 0,
    ids: new Set(),
  });
  const [confirming, setConfirming] = useState(false);
  const writeControl = useWriteControl();
  const vaults = useVaults(reloadKey, 'Could not load this vault.');
  // A removal hides its row here at once; the load it causes must not blank the page.
  const items = useVaultItems(reloadKey, 'Could not load this vault.', OWN_CHANGES);

  const vault =
    vaults.status === 'ready' ? vaults.vaults.find((record) => record.id === vaultId) : undefined;
  // A removal changes the list here only; a reload starts from the service's answer again.
  const gone = useMemo(
    () => (removed.key === reloadKey ? removed.ids : new Set<string>()),
    [removed, reloadKey],
  );
  const filed = useMemo(
    () =>
      items.status === 'ready'
        ? itemsInVault(items.items, vaultId).filter((item) => !gone.has(String(item.id)))
        : [],
    [items, vaultId, gone],
  );

  const reload = () => setReloadKey((key) => key + 1);
  const deleteVault = async () => {
    try {
      await deleteVaultById(session.token, vaultId);
      showToast('Vault deleted.', 'success');
      navigate('/vaults');
    } catch (error) {
      showToast(errorMessage(error, 'Could not delete vault.'), 'danger');
    }
  };

  let body;
  if (vaults.status === 'loading' || items.status === 'loading') {
    body = <p className="vault-muted">Loading vault…</p>;
  } else if (vaults.status === 'error') {
    body = <p className="vault-error">{vaults.message}</p>;
  } else if (items.status === 'error') {
    body = <p className="vault-error">{items.message}</p>;
  } else if (!vault) {
    body = <p className="vault-error">This vault could not be found.</p>;
  } else {
    body = (
      <>
        <div className="vault-page__header">
          <h1 className="vault-page__title">
            {vault.name} <span className="vault-page__count">{itemCountLabel(filed.length)}</span>
          </h1>
        </div>
        <RenameCard key={`${vault.id}:${vault.name}`} vault={vault} onRenamed={reload} />
        <Card className="vault-section">
          <h2>Items</h2>
          {filed.length === 0 ? (
            <p className="vault-muted">
              No items are filed in this vault yet. Add items to it from the vault list.
            </p>
          ) : (
            filed.map((item) => (
              <FiledItemRow
                key={String(item.id)}
                item={item}
                onRemoved={() =>
                  setRemoved({ key: reloadKey, ids: new Set([...gone, String(item.id)]) })
                }
                onChangedElsewhere={reload}
              />
            ))
          )}
        </Card>
        {!vault.isDefault && (
          <Card className="vault-section vault-danger">
            <h2>Danger zone</h2>
            <p className="vault-muted">
              Deleting this vault won&apos;t delete its items — they&apos;ll keep any other vault
              memberships.
            </p>
            <Button variant="danger" {...writeControl()} onClick={() => setConfirming(true)}>
              Delete vault
            </Button>
          </Card>
        )}
        {confirming && (
          <ConfirmDialog
            title="Delete vault?"
            confirmLabel="Delete"
            busyLabel="Deleting…"
            onConfirm={deleteVault}
            onClose={() => setConfirming(false)}
          >
            Delete {vault.name}? Items filed in it stay in your account.
          </ConfirmDialog>
        )}
      </>
    );
  }

  return (
    <div className="vault-page">
      <Link className="vault-back" to="/vaults">
        <ArrowLeftIcon size={16} /> Back to vaults
      </Link>
      {body}
    </div>
  );
}
