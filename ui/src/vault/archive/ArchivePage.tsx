import { useState } from 'react';
import { Button, Card, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  errorMessage,
  ItemChangedError,
  ItemSummary,
  openItemRecord,
  loadArchivedItems,
  refreshQuickSearchIndex,
  setItemArchived,
  useWriteControl,
  type VaultItem,
} from '../items';
import { TypeBadge } from '../list';
import { usePartialList } from './usePartialList';
import '../vault.css';

const loadArchive = async (token: string, encKey: CryptoKey) => ({
  items: await loadArchivedItems(token, encKey),
});

function ArchivedRow({
  item,
  onRestored,
  onChangedElsewhere,
}: {
  item: VaultItem;
  onRestored: () => void;
  onChangedElsewhere: (current: VaultItem) => void;
}) {
  const { session, encKey } = useRouteContext();
  const [restoring, setRestoring] = useState(false);
  const writeControl = useWriteControl();
  const restore = async () => {
    setRestoring(true);
    try {
      // Asks for "active" against the revision shown: a row that is out of date is refused and
      // shows the item as it is now, and never archives it again.
      if (await setItemArchived(session.token, item, false)) {
        showToast('Item restored to your vault.', 'success');
        onRestored();
        void refreshQuickSearchIndex(session.token, encKey);
        return;
      }
      showToast('Could not restore this item.', 'danger');
    } catch (error) {
      showToast(errorMessage(error, 'Could not restore this item.'), 'danger');
      if (error instanceof ItemChangedError) {
        const current = await openItemRecord(error.current, encKey);
        if (current) onChangedElsewhere(current);
      }
    }
    setRestoring(false);
  };
  return (
    <div className="vault-row" data-testid="archive-row">
      <span className="vault-row__open">
        <ItemSummary item={item} size={34} />
      </span>
      <TypeBadge type={item.type} />
      <Button
        variant="secondary"
        size="sm"
        {...writeControl(restoring)}
        onClick={() => void restore()}
      >
        {restoring ? 'Restoring…' : 'Restore'}
      </Button>
    </div>
  );
}

/** Archived items, each brought back with "Restore". */
export function ArchivePage() {
  const { state, dropItem, showCurrent } = usePartialList(
    loadArchive,
    'Could not load archived items.',
  );
  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <h1 className="vault-page__title">Archive</h1>
      </div>
      <Card className="vault-list">
        {state.status === 'loading' && <p className="vault-muted">Loading…</p>}
        {state.status === 'error' && <p className="vault-error">{state.message}</p>}
        {state.status === 'ready' && state.value.items.length === 0 && (
          <p className="vault-muted">Nothing is archived.</p>
        )}
        {state.status === 'ready' &&
          state.value.items.map((item) => (
            <ArchivedRow
              key={String(item.id)}
              item={item}
              onRestored={() => dropItem(item.id)}
              onChangedElsewhere={(current) =>
                showCurrent(current, current.archivedAt !== null && current.deletedAt === null)
              }
            />
          ))}
      </Card>
    </div>
  );
}
