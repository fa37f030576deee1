import { useState } from 'react';
import { Button, Card, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  ConfirmDialog,
  deleteItemForever,
  errorMessage,
  fieldText,
  ItemChangedError,
  ItemSummary,
  openItemRecord,
  loadTrash,
  refreshQuickSearchIndex,
  restoreTrashedItem,
  useWriteControl,
  type VaultItem,
} from '../items';
import { TypeBadge } from '../list';
import { usePartialList } from './usePartialList';
import '../vault.css';

function TrashedRow({
  item,
  onGone,
  onChangedElsewhere,
}: {
  item: VaultItem;
  onGone: () => void;
  onChangedElsewhere: (current: VaultItem) => void;
}) {
  const { session, encKey } = useRouteContext();
  const [restoring, setRestoring] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const writeControl = useWriteControl();
  const name = fieldText(item.data, 'name');

  /** A refused write: the sentence, and the row as the item is now. True when it was one. */
  const changedElsewhere = async (error: unknown): Promise<boolean> => {
    if (!(error instanceof ItemChangedError)) return false;
    const current = await openItemRecord(error.current, encKey);
    if (current) onChangedElsewhere(current);
    return current !== null;
  };
  const restore = async () => {
    setRestoring(true);
    try {
      await restoreTrashedItem(session.token, item);
      showToast('Item restored.', 'success');
      onGone();
      void refreshQuickSearchIndex(session.token, encKey);
    } catch (error) {
      showToast(errorMessage(error, 'Could not restore this item.'), 'danger');
      await changedElsewhere(error);
      setRestoring(false);
    }
  };
  const deleteForever = async () => {
    try {
      await deleteItemForever(session.token, item);
      setConfirming(false);
      showToast('Item permanently deleted.', 'success');
      onGone();
    } catch (error) {
      showToast(errorMessage(error, 'Could not delete this item.'), 'danger');
      // Nothing was deleted: the user sees the item as it is now before deciding again.
      if (await changedElsewhere(error)) setConfirming(false);
    }
  };

  return (
    <div className="vault-row" data-testid="trash-row">
      <span className="vault-row__open">
        <ItemSummary item={item} size={34} />
      </span>
      <TypeBadge type={item.type} />
      <span className="vault-row__actions">
        <Button
          variant="secondary"
          size="sm"
          {...writeControl(restoring)}
          onClick={() => void restore()}
        >
          {restoring ? 'Restoring…' : 'Restore'}
        </Button>
        <Button
          variant="danger"
          size="sm"
          {...writeControl(restoring)}
          onClick={() => setConfirming(true)}
        >
          Delete forever
        </Button>
      </span>
      {confirming && (
        <ConfirmDialog
          title="Delete forever?"
          confirmLabel="Delete forever"
          busyLabel="Deleting…"
          onConfirm={deleteForever}
          onClose={() => setConfirming(false)}
        >
          Permanently delete <strong>{name || 'this item'}</strong>? This can&apos;t be undone.
        </ConfirmDialog>
      )}
    </div>
  );
}

/** "N items could not be opened with your key." */
export function unopenedText(count: number): string {
  return count === 1
    ? '1 item could not be opened with your key.'
    : `${count} items could not be opened with your key.`;
}

/** Items the service put in the trash: bring them back, or delete them for good. */
export function TrashPage() {
  const { state, dropItem, showCurrent } = usePartialList(loadTrash, 'Could not load the trash.');
  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <h1 className="vault-page__title">Trash</h1>
      </div>
      <Card className="vault-list">
        {state.status === 'loading' && <p className="vault-muted">Loading…</p>}
        {state.status === 'error' && <p className="vault-error">{state.message}</p>}
        {state.status === 'ready' && state.value.items.length === 0 && (
          <p className="vault-muted">Trash is empty.</p>
        )}
        {state.status === 'ready' &&
          state.value.items.map((item) => (
            <TrashedRow
              key={String(item.id)}
              item={item}
              onGone={() => dropItem(item.id)}
              onChangedElsewhere={(current) => showCurrent(current, current.deletedAt !== null)}
            />
          ))}
      </Card>
      {state.status === 'ready' && state.value.unopened > 0 && (
        <p className="vault-muted">{unopenedText(state.value.unopened)}</p>
      )}
    </div>
  );
}
