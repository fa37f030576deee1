import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { Button, Dialog, PlusIcon, SearchIcon, SparklesIcon } from '@/kit';
import { useRouteContext, type VaultSearchState, useWritesPaused } from '@/shell';
import { GeneratorPanel } from '../generator';
import { ItemRow, openRowLink } from './ItemRow';
import { isActive, ITEM_TYPES, useVaultItems, type VaultItem } from '../items';
import { ListSearch } from './listSearch';
import '../vault.css';

/** What the dialogs shown over the list use to make it load again. */
export interface VaultListOutletContext {
  reload: () => void;
}

// Rows are added in pages as the user scrolls, so a keystroke never re-renders a huge list.
const PAGE_SIZE = 50;
// The first rows show while the rest of a large vault is still being opened.
const PARTIAL = { partial: true };

/** Every active item with search and type filters; dialogs open over it through the outlet. */
export function VaultListScreen() {
  const { session } = useRouteContext();
  const writesPaused = useWritesPaused();
  const navigate = useNavigate();
  const [reloadKey, setReloadKey] = useState(0);
  const state = useVaultItems(reloadKey, undefined, PARTIAL);
  // The header's search field sends its text here; each new request replaces the box's text.
  const location = useLocation();
  const asked = (location.state as Partial<VaultSearchState> | null)?.search;
  const [search, setSearch] = useState(typeof asked === 'string' ? asked : '');
  const [seenLocation, setSeenLocation] = useState(location.key);
  if (seenLocation !== location.key) {
    setSeenLocation(location.key);
    if (typeof asked === 'string') setSearch(asked);
  }
  const [typeFilter, setTypeFilter] = useState('all');
  const [generatorOpen, setGeneratorOpen] = useState(false);
  const reload = useCallback(() => setReloadKey((k) => k + 1), []);
  const outletContext = useMemo<VaultListOutletContext>(() => ({ reload }), [reload]);

  const active = useMemo(
    () => (state.status === 'ready' ? state.items.filter(isActive) : []),
    [state],
  );
  // Search texts made once per load; typing on looks only through the matches so far. The
  // filter runs in the keystroke's own render: with at most a page of rows to draw, it fits in a
  // frame even at 10,000 items, where deferring it cost a frame or two before rows changed.
  const finder = useMemo(() => new ListSearch(active), [active]);
  const visible = useMemo(() => finder.results(typeFilter, search), [finder, typeFilter, search]);

  return (
    <div className="vault-page">
      <div className="vault-page__header">
        <div>
          <h1 className="vault-page__title">Vault</h1>
          <p className="vault-page__subtitle">{session.email}</p>
        </div>
        <div className="vault-page__actions">
          <Button
            variant="secondary"
            title="Password generator"
            aria-label="Password generator"
            icon={<SparklesIcon size={16} />}
            onClick={() => setGeneratorOpen(true)}
          />
          <Button
            icon={<PlusIcon size={16} />}
            disabled={writesPaused !== null}
            title={writesPaused ?? undefined}
            onClick={() => navigate('/vault/items/new')}
          >
            Add item
          </Button>
        </div>
      </div>
      <div className="vault-search">
        <SearchIcon size={16} className="vault-search__icon" />
        <input
          type="search"
          placeholder="Search vault…"
          aria-label="Search vault"
          value={search}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>
      <div className="vault-chips" role="group" aria-label="Item types">
        {[{ key: 'all', label: 'All' }, ...ITEM_TYPES].map((type) => (
          <button
            key={type.key}
            type="button"
            className="vault-chip"
            aria-pressed={typeFilter === type.key}
            onClick={() => setTypeFilter(type.key)}
          >
            {type.label}
          </button>
        ))}
      </div>
      {(state.status === 'loading' ||
        (state.status === 'ready' && !state.complete && visible.length === 0)) && (
        <p className="vault-muted">Loading vault…</p>
      )}
      {state.status === 'error' && <p className="vault-error">{state.message}</p>}
      {state.status === 'ready' &&
        (state.complete || visible.length > 0) &&
        (visible.length === 0 ? (
          <p className="vault-empty">
            {active.length === 0 ? 'Your vault is empty.' : 'No items match your search.'}
          </p>
        ) : (
          <PagedRows items={visible} />
        ))}
      <Dialog
        open={generatorOpen}
        onClose={() => setGeneratorOpen(false)}
        title="Password generator"
        size="sm"
      >
        <GeneratorPanel />
      </Dialog>
      <Outlet context={outletContext} />
    </div>
  );
}

/** The first rows at once, more as the end of the list scrolls into view. */
function PagedRows({ items }: { items: VaultItem[] }) {
  const navigate = useNavigate();
  const [paging, setPaging] = useState({ items, count: PAGE_SIZE });
  // A new result starts again at the first page; rows that stay keep their rendered form.
  if (paging.items !== items) setPaging({ items, count: PAGE_SIZE });
  const count = paging.count;
  const setCount = (next: (count: number) => number) =>
    setPaging((p) => ({ ...p, count: next(p.count) }));
  const sentinel = useRef<HTMLDivElement>(null);
  const hasMore = count < items.length;
  useEffect(() => {
    const node = sentinel.current;
    if (!node || !hasMore || typeof IntersectionObserver === 'undefined') return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setCount((c) => c + PAGE_SIZE);
    });
    observer.observe(node);
    return () => observer.disconnect();
  }, [hasMore, count]);
  return (
    <>
      <div
        className="vault-list"
        data-testid="vault-list"
        onClick={(event) => openRowLink(event, navigate)}
      >
        {/* Keyed by place: a keystroke that changes the rows fills the rows already drawn with
            other items, instead of taking them all down and building new ones. */}
        {items.slice(0, count).map((item, place) => (
          <ItemRow key={place} item={item} />
        ))}
      </div>
      {hasMore && (
        <div ref={sentinel} className="vault-more">
          <Button variant="ghost" size="sm" onClick={() => setCount((c) => c + PAGE_SIZE)}>
            Show more ({items.length - count} left)
          </Button>
        </div>
      )}
    </>
  );
}
