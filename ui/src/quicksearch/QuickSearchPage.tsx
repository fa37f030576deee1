import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { currentWindow, emit, invoke, listen } from '@/bridge';
import { CopyIcon, SearchIcon } from '@/kit';
import {
  COPY_ANSWER_TIMEOUT_MS,
  COPY_FAILED_MESSAGE,
  HIDE_AFTER_COPY_MS,
  HIDE_AFTER_FAILED_COPY_MS,
  WINDOW_WIDTH,
  copiedMessage,
  windowHeight,
} from './layout';
import type { QuickSearchEntry } from './types';
import { trimWhiteSpace } from './whiteSpace';
import './quicksearch.css';

const ignore = () => undefined;

/** The page of the floating quick-search window: search the host's index, pick, ask for a copy. */
export function QuickSearchPage() {
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<QuickSearchEntry[]>([]);
  const [selected, setSelected] = useState(0);
  const [status, setStatus] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  // Every change of the query gets a number; an answer is used only if no change came after it.
  const querySeq = useRef(0);
  // Runs out when a copy request got no answer in time.
  const copyDeadline = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const stopWaitingForCopy = () => {
    clearTimeout(copyDeadline.current);
    copyDeadline.current = undefined;
  };

  const reset = useCallback(() => {
    stopWaitingForCopy();
    querySeq.current += 1;
    setQuery('');
    setResults([]);
    setSelected(0);
    setStatus(null);
    inputRef.current?.focus();
  }, []);

  // Showing the window (it gains focus each time) starts from a clean slate.
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let active = true;
    void currentWindow
      .onFocusChanged((focused) => {
        if (focused) reset();
      })
      .then((stop) => (active ? (unlisten = stop) : stop()));
    return () => {
      active = false;
      unlisten?.();
    };
  }, [reset]);

  // Copy answers come from the main window; each schedules its own hide, even after a reset.
  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    let unlisten: (() => void) | undefined;
    let active = true;
    void listen<unknown>('quicksearch-copied', (payload) => {
      stopWaitingForCopy();
      const { text, ok } = copiedMessage(payload);
      setStatus(text);
      const timer = setTimeout(
        () => {
          timers.delete(timer);
          void currentWindow.hide().catch(ignore);
        },
        ok ? HIDE_AFTER_COPY_MS : HIDE_AFTER_FAILED_COPY_MS,
      );
      timers.add(timer);
    }).then((stop) => (active ? (unlisten = stop) : stop()));
    return () => {
      active = false;
      unlisten?.();
      timers.forEach(clearTimeout);
      stopWaitingForCopy();
    };
  }, []);

  useEffect(() => {
    const height = windowHeight({ resultCount: results.length, hasStatus: status !== null, query });
    void currentWindow.setSize(WINDOW_WIDTH, height).catch(ignore);
  }, [results.length, status, query]);

  const search = (next: string) => {
    const seq = ++querySeq.current;
    setQuery(next);
    const trimmed = trimWhiteSpace(next);
    if (trimmed === '') {
      setResults([]);
      setSelected(0);
      return;
    }
    invoke<QuickSearchEntry[]>('quicksearch_search', { query: trimmed }).then((answer) => {
      if (seq !== querySeq.current || !Array.isArray(answer)) return;
      setResults(answer);
      setSelected(0);
    }, ignore); // a failed search leaves what is shown
  };

  const pick = (entry: QuickSearchEntry) => {
    setStatus('Copying…');
    const copyFailed = () => {
      stopWaitingForCopy();
      setStatus(COPY_FAILED_MESSAGE);
      setTimeout(() => void currentWindow.hide().catch(ignore), HIDE_AFTER_FAILED_COPY_MS);
    };
    stopWaitingForCopy();
    copyDeadline.current = setTimeout(copyFailed, COPY_ANSWER_TIMEOUT_MS);
    // Nobody can answer a request that never left: say so at once.
    emit('quicksearch-copy', { id: entry.id }).catch(copyFailed);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    switch (event.key) {
      case 'Escape':
        event.preventDefault();
        void currentWindow.hide().catch(ignore);
        break;
      case 'ArrowDown':
        event.preventDefault();
        setSelected((s) => Math.max(0, Math.min(s + 1, results.length - 1)));
        break;
      case 'ArrowUp':
        event.preventDefault();
        setSelected((s) => Math.max(s - 1, 0));
        break;
      case 'Enter': {
        event.preventDefault();
        const entry = results[selected];
        if (entry) pick(entry);
        break;
      }
    }
  };

  const trimmedEmpty = trimWhiteSpace(query) === '';
  return (
    <div className="qs-panel">
      <div className="qs-search-row">
        <SearchIcon size={16} className="qs-search-icon" />
        <input
          ref={inputRef}
          className="qs-input"
          type="text"
          value={query}
          placeholder="Search your vault…"
          aria-label="Search your vault"
          autoFocus
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => search(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <kbd className="qs-keycap">Esc</kbd>
      </div>
      {status !== null ? (
        <p className="qs-status" role="status">
          {status}
        </p>
      ) : results.length === 0 ? (
        trimmedEmpty ? null : (
          <p className="qs-empty">No matches.</p>
        )
      ) : (
        <ul className="qs-results" role="listbox" aria-label="Matching items">
          {results.map((entry, index) => (
            <li key={entry.id} role="presentation">
              <button
                type="button"
                role="option"
                aria-selected={index === selected}
                className={index === selected ? 'qs-row qs-row-selected' : 'qs-row'}
                tabIndex={-1}
                // Keep the keyboard in the search input: clicking a row must not move focus.
                onMouseDown={(e) => e.preventDefault()}
                onMouseMove={() => setSelected(index)}
                onClick={() => pick(entry)}
              >
                <span className="qs-row-text">
                  <span className="qs-row-name">{entry.name}</span>
                  {entry.subtitle !== '' && (
                    <span className="qs-row-subtitle">{entry.subtitle}</span>
                  )}
                </span>
                <CopyIcon size={16} className="qs-row-copy" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
