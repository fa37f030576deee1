import { useState } from 'react';
import { Dialog } from '@/kit';
import { TypeTile, type ItemPayload, type VaultItem } from '@/vault';

/** `cardNumber` → "Card Number": a space before each capital, the first letter upper-cased. */
export function memberLabel(name: string): string {
  const spaced = name.replace(/([A-Z])/g, ' $1');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

function valueText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (Array.isArray(value) && value.length === 0) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** Every member but the name, in the payload's order, leaving out empty ones. */
export function detailRows(
  data: ItemPayload,
): Array<{ key: string; label: string; value: string }> {
  return Object.entries(data)
    .filter(([key]) => key !== 'name')
    .map(([key, value]) => ({ key, label: memberLabel(key), value: valueText(value) }))
    .filter((row) => row.value !== '');
}

interface EmergencyVaultDialogProps {
  ownerEmail: string;
  /** Null while the vault is being unlocked. */
  items: VaultItem[] | null;
  onClose(): void;
}

/** The owner's items, read-only: names in a list, a row's values shown in full when pressed. */
export function EmergencyVaultDialog({ ownerEmail, items, onClose }: EmergencyVaultDialogProps) {
  const [openId, setOpenId] = useState<VaultItem['id'] | null>(null);
  return (
    <Dialog open onClose={onClose} size="lg" title={`${ownerEmail}'s vault (read-only)`}>
      {items === null && <p>Unlocking…</p>}
      {items?.length === 0 && <p>This vault is empty.</p>}
      {items && items.length > 0 && (
        <ul className="emergency-vault" aria-label="Items">
          {items.map((item) => {
            const expanded = openId === item.id;
            const name = typeof item.data.name === 'string' ? item.data.name : '';
            return (
              <li key={String(item.id)} className="emergency-vault__item">
                <button
                  type="button"
                  className="emergency-vault__row"
                  aria-expanded={expanded}
                  onClick={() => setOpenId(expanded ? null : item.id)}
                >
                  <TypeTile type={item.type} size={32} />
                  <span className="emergency-vault__name">{name}</span>
                </button>
                {expanded && (
                  <dl className="emergency-vault__details">
                    {detailRows(item.data).map((row) => (
                      <div key={row.key} className="emergency-vault__detail">
                        <dt className="emergency-vault__label">{row.label}</dt>
                        <dd className="emergency-vault__value">{row.value}</dd>
                      </div>
                    ))}
                  </dl>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}
