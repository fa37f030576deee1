import { SignOutIcon, SearchIcon } from '@/kit';
import { useShell } from './ShellContext';

export function Header() {
  const { lock } = useShell();
  return (
    <header className="shell-header">
      <label className="shell-search">
        <SearchIcon size={16} />
        <input type="search" placeholder="Search vault…" aria-label="Search vault" />
      </label>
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
