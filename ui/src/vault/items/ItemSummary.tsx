import { ItemIcon } from './ItemIcon';
import { fieldText, type VaultItem } from './vaultItem';

/** The second line of the short lists: the username, else the website, else nothing. */
export function summaryLine(item: Pick<VaultItem, 'data'>): string {
  return fieldText(item.data, 'username') || fieldText(item.data, 'domain');
}

/** Icon, name and second line of an item in the short lists (vault, archive, trash, security). */
export function ItemSummary({
  item,
  size,
  untitled = 'Untitled',
}: {
  item: VaultItem;
  size: number;
  untitled?: string;
}) {
  const line = summaryLine(item);
  return (
    <>
      <ItemIcon type={item.type} data={item.data} size={size} />
      <span className="vault-row__main">
        <span className="vault-row__name">{fieldText(item.data, 'name') || untitled}</span>
        {line !== '' && <span className="vault-row__sub">{line}</span>}
      </span>
    </>
  );
}
