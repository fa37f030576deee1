// Word that the account's items changed here (created, edited, archived, restored, deleted), so
// the vault store loads again and every screen and the quick-search index follow.
type Listener = (token: string) => void;

const listeners = new Set<Listener>();

export function onVaultChanged(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function vaultChanged(token: string): void {
  for (const listener of [...listeners]) listener(token);
}
