import { useState } from 'react';
import { Button, Card, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  errorMessage,
  ItemSummary,
  loadArchivedItems,
  refreshQuickSearchIndex,
  setItemArchived,
  type VaultItem,
} from '../items';
import { TypeBadge } from '../list';
import { usePartialList } from './usePartialList';
import '../vault.css';

const loadArchive = async (token: string, encKey: CryptoKey) => ({
  items: await loadArchivedItems(token, encKey),
});

function ArchivedRow({ item, onRestored }: { item: VaultItem; onRestored: () => void }) {
  const { session, encKey } = useRouteContext();
  const [restoring, setRestoring] = useState(false);
  const restore = async () => {
    setRestoring(true);
    try {
      // Asks for "active", not for a flip: a row that is out of date must not archive again.
      if (await setItemArchived(session.token, item.id, false)) {
        showToast('Item restored to your vault.', 'success');
        onRestored();
        void refreshQuickSearchIndex(session.token, encKey);
        return;
      }
      showToast('Could not restore this item.', 'danger');
    } catch (error) {
      showToast(errorMessage(error, 'Could not restore this item.'), 'danger');
    }
    setRestoring(false);
  };
  return (
    <div className="vault-row" data-testid="archive-row">
      <span className="vault-row__open">
        <ItemSummary item={item} size={34} />
      </span>
      <TypeBadge type={item.type} />
      <Button variant="secondary" size="sm" disabled={restoring} onClick={() => void restore()}>
        {restoring ? 'Restoring…' : 'Restore'}
      </Button>
    </div>
  );
}

/** Archived items, each brought back with "Restore". */
export function ArchivePage() {
  const { state, dropItem } = usePartialList(loadArchive, 'Could not load archived items.');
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
            <ArchivedRow key={String(item.id)} item={item} onRestored={() => dropItem(item.id)} />
          ))}
      </Card>
    </div>
  );
}
