import { useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { SignOutIcon, SearchIcon } from '@/kit';
import { useShell } from './ShellContext';

/** What the vault list reads from the location's state: text for its own search box. */
export interface VaultSearchState {
  search: string;
}

export function Header() {
  const { lock } = useShell();
  const navigate = useNavigate();
  const [text, setText] = useState('');

  // Enter hands the text to the vault list's search box, which does the searching.
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const state: VaultSearchState = { search: text };
    void navigate('/vault', { state });
    setText('');
  };

  return (
    <header className="shell-header">
      <form className="shell-search" role="search" onSubmit={submit}>
        <SearchIcon size={16} />
        <input
          type="search"
          placeholder="Search vault…"
          aria-label="Search vault"
          value={text}
          onChange={(event) => setText(event.target.value)}
        />
      </form>
      <button
        type="button"
        className="shell-lock"
        title="Lock vault"
        aria-label="Lock vault"
        onClick={() => void lock()}
      >
        <SignOutIcon size={18} />
      </button>
    </header>
  );
}
