import { memo } from 'react';
import { Link } from 'react-router-dom';
import {
  CountdownRing,
  displayName,
  fieldText,
  ItemIcon,
  itemTypeInfo,
  secondLine,
  shortDate,
  typeColor,
  typeTint,
  useTotpTicker,
  type VaultItem,
} from '../items';

export function TypeBadge({ type }: { type: string }) {
  return (
    <span className="vault-badge" style={{ color: typeColor(type), background: typeTint(type) }}>
      {itemTypeInfo(type).label}
    </span>
  );
}

function RowBody({ item, icon, line }: { item: VaultItem; icon: React.ReactNode; line: string }) {
  return (
    <Link
      className="vault-row"
      to={`/vault/items/${encodeURIComponent(String(item.id))}`}
      data-testid="vault-row"
    >
      {icon}
      <span className="vault-row__main">
        <span className="vault-row__name">{displayName(item)}</span>
        {line !== '' && <span className="vault-row__sub">{line}</span>}
      </span>
      <TypeBadge type={item.type} />
      <span className="vault-row__date">{shortDate(item.updatedAt)}</span>
    </Link>
  );
}

/** A one-time-code row runs its own ticker, stopped when the row goes away. */
function TotpRow({ item }: { item: VaultItem }) {
  const ticker = useTotpTicker(fieldText(item.data, 'totpSecret'));
  return (
    <RowBody
      item={item}
      icon={
        <CountdownRing
          secondsRemaining={ticker.secondsRemaining}
          periodSeconds={ticker.periodSeconds}
        />
      }
      line={secondLine(item, ticker.code)}
    />
  );
}

export const ItemRow = memo(function ItemRow({ item }: { item: VaultItem }) {
  if (item.type === 'totp') return <TotpRow item={item} />;
  return (
    <RowBody
      item={item}
      icon={<ItemIcon type={item.type} data={item.data} size={36} />}
      line={secondLine(item)}
    />
  );
});
