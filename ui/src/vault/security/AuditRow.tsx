import { useNavigate } from 'react-router-dom';
import { ItemSummary, type VaultItem } from '../items';
import { relativeAge } from './passwordAudit';

/** A login in the security lists: opens the item. */
export function AuditRow({ item, now }: { item: VaultItem; now: number }) {
  const navigate = useNavigate();
  return (
    <button
      type="button"
      className="vault-row vault-row--button"
      data-testid="security-row"
      onClick={() => navigate(`/vault/items/${encodeURIComponent(String(item.id))}`)}
    >
      <ItemSummary item={item} size={32} untitled="Untitled item" />
      <span className="vault-row__date">{relativeAge(item.updatedAt, now)}</span>
    </button>
  );
}
