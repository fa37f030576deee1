import { useState } from 'react';
import { SearchIcon } from '@/kit';
import { ITEM_TYPES, type ItemTypeInfo, TypeTile } from '../items';

/** Types whose label contains the trimmed, lower-cased query; each group keeps its order. */
export function filterTypes(query: string): { primary: ItemTypeInfo[]; more: ItemTypeInfo[] } {
  const q = query.trim().toLowerCase();
  const matches = ITEM_TYPES.filter((t) => q === '' || t.label.toLowerCase().includes(q));
  return {
    primary: matches.filter((t) => t.group === 'primary'),
    more: matches.filter((t) => t.group === 'more'),
  };
}

export function TypePicker({ onChoose }: { onChoose: (type: string) => void }) {
  const [query, setQuery] = useState('');
  const { primary, more } = filterTypes(query);
  return (
    <div className="vault-picker">
      <div className="vault-search">
        <SearchIcon size={16} className="vault-search__icon" />
        <input
          type="search"
          placeholder="Search item types"
          aria-label="Search item types"
          value={query}
          autoFocus
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setQuery(event.target.value)}
        />
      </div>
      {primary.length === 0 && more.length === 0 && (
        <p className="vault-empty">No matching item types.</p>
      )}
      {primary.length > 0 && (
        <div className="vault-picker__grid">
          {primary.map((type) => (
            <button
              key={type.key}
              type="button"
              className="vault-picker__card"
              onClick={() => onChoose(type.key)}
            >
              <TypeTile type={type.key} size={32} />
              <span>{type.label}</span>
            </button>
          ))}
        </div>
      )}
      {more.length > 0 && (
        <div className="vault-picker__list">
          {more.map((type) => (
            <button
              key={type.key}
              type="button"
              className="vault-picker__row"
              onClick={() => onChoose(type.key)}
            >
              <TypeTile type={type.key} size={28} />
              <span>{type.label}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
