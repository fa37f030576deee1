// The list search at keystroke speed over a large vault. Each item's search text is made once
// per load; a query that contains an earlier one looks only through that one's matches (typing
// narrows), and a query seen moments ago is answered from memory (deleting back widens).
import { filterItems, sameItems, searchText, type VaultItem } from '../items';

interface Answer {
  typeFilter: string;
  query: string;
  items: VaultItem[];
}

// Answers kept for deleting back: about the length of a typed query, twice over.
const REMEMBERED = 32;

export class ListSearch {
  private readonly texts = new Map<VaultItem, string>();
  private readonly answers: Answer[] = [];
  private last: VaultItem[] | null = null;

  constructor(private readonly items: readonly VaultItem[]) {
    for (const item of items) this.texts.set(item, searchText(item));
  }

  /**
   * What `filterItems` answers, in the same order. An answer with the same items as the one
   * before is that same array, so the list sees no change.
   */
  results(typeFilter: string, search: string): VaultItem[] {
    const query = search.trim().toLowerCase();
    const known = this.answers.find((a) => a.typeFilter === typeFilter && a.query === query);
    if (known) return this.answer(known.items);

    // The longest earlier query inside this one already holds every match.
    let base: Answer | null = null;
    for (const a of this.answers)
      if (a.typeFilter === typeFilter && query.includes(a.query))
        if (!base || a.query.length > base.query.length) base = a;
    const found = filterItems(
      base ? base.items : this.items,
      typeFilter,
      query,
      (item) => this.texts.get(item) ?? '',
    );
    const items = base && sameItems(base.items, found) ? base.items : found;
    this.answers.unshift({ typeFilter, query, items });
    if (this.answers.length > REMEMBERED) this.answers.pop();
    return this.answer(items);
  }

  /** Keeps the array of the answer before when the items are the same. */
  private answer(items: VaultItem[]): VaultItem[] {
    if (this.last && this.last !== items && sameItems(this.last, items)) return this.last;
    this.last = items;
    return items;
  }
}
