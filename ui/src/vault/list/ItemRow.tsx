import { memo, type MouseEvent, type ReactElement } from 'react';
import {
  CountdownRing,
  displayName,
  fieldText,
  itemIconElement,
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

// One badge element per type, which React skips when a row shows another item of its type.
const badges = new Map<string, ReactElement>();

function badgeElement(type: string): ReactElement {
  let badge = badges.get(type);
  if (!badge) {
    if (badges.size >= 500) badges.clear();
    badges.set(type, (badge = <TypeBadge type={type} />));
  }
  return badge;
}

/**
 * A row is a plain link: the list opens it in the app (`openRowLink`). A keystroke redraws a
 * page of rows, and a router link per row cost more than the rest of the row together.
 */
function RowBody({ item, icon, line }: { item: VaultItem; icon: React.ReactNode; line: string }) {
  return (
    <a
      className="vault-row"
      href={`/vault/items/${encodeURIComponent(String(item.id))}`}
      data-testid="vault-row"
    >
      {icon}
      <span className="vault-row__main">
        <span className="vault-row__name">{displayName(item)}</span>
        {line !== '' && <span className="vault-row__sub">{line}</span>}
      </span>
      {badgeElement(item.type)}
      <span className="vault-row__date">{shortDate(item.updatedAt)}</span>
    </a>
  );
}

/**
 * The list's click handler: a plain click on a row opens it through the router, as a router link
 * would; a click with a modifier or another button is left to the web view.
 */
export function openRowLink(event: MouseEvent<HTMLElement>, navigate: (to: string) => void) {
  if (event.defaultPrevented || event.button !== 0) return;
  if (event.metaKey || event.altKey || event.ctrlKey || event.shiftKey) return;
  const row = (event.target as Element).closest?.('a.vault-row');
  if (!row || !event.currentTarget.contains(row)) return;
  const to = row.getAttribute('href');
  if (to === null) return;
  event.preventDefault();
  navigate(to);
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
    <RowBody item={item} icon={itemIconElement(item.type, item.data, 36)} line={secondLine(item)} />
  );
});
