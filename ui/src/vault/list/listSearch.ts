// The list search at keystroke speed over a large vault. Each item's search text is made once
// per load; a query that contains an earlier one looks only through that one's matches (typing
// narrows), and a query seen moments ago is answered from memory (deleting back widens).
import { searchText, type VaultItem } from '../items';

interface Answer {
  typeFilter: string;
  query: string;
  /** Positions in the loaded items, in their order. */
  positions: number[];
  items: VaultItem[];
}

// Answers kept for deleting back: about the length of a typed query, twice over.
const REMEMBERED = 32;

function samePositions(a: readonly number[], b: readonly number[]): boolean {
  return a.length === b.length && a.every((position, index) => position === b[index]);
}

export class ListSearch {
  private readonly texts: string[];
  private readonly answers: Answer[] = [];
  private last: VaultItem[] | null = null;

  constructor(private readonly items: readonly VaultItem[]) {
    this.texts = items.map((item) => searchText(item));
  }

  /**
   * What `filterItems` answers, in the same order. An answer with the same items as the one
   * before is that same array, so the list sees no change.
   */
  results(typeFilter: string, search: string): VaultItem[] {
    const query = search.trim().toLowerCase();
    if (query === '' && typeFilter === 'all') return this.answer(this.items as VaultItem[]);
    const known = this.answers.find((a) => a.typeFilter === typeFilter && a.query === query);
    if (known) return this.answer(known.items);

    // The longest earlier query inside this one already holds every match.
    let base: Answer | null = null;
    for (const a of this.answers)
      if (a.typeFilter === typeFilter && query.includes(a.query))
        if (!base || a.query.length > base.query.length) base = a;
    const matches = (position: number) =>
      (typeFilter === 'all' || this.items[position]!.type === typeFilter) &&
      (query === '' || this.texts[position]!.includes(query));
    const positions: number[] = [];
    if (base) {
      for (const position of base.positions) if (matches(position)) positions.push(position);
    } else {
      for (let position = 0; position < this.items.length; position++)
        if (matches(position)) positions.push(position);
    }
    const items =
      base && samePositions(base.positions, positions)
        ? base.items
        : positions.map((position) => this.items[position]!);
    this.answers.unshift({ typeFilter, query, positions, items });
    if (this.answers.length > REMEMBERED) this.answers.pop();
    return this.answer(items);
  }

  /** Keeps the array of the answer before when the items are the same. */
  private answer(items: VaultItem[]): VaultItem[] {
    const last = this.last;
    if (
      last &&
      last !== items &&
      last.length === items.length &&
      last.every((item, i) => item === items[i])
    )
      return last;
    this.last = items;
    return items;
  }
}
