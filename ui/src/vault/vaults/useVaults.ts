import { useEffect, useState } from 'react';
import { useRouteContext } from '@/shell';
import { errorMessage } from '../items';
import { loadVaults, type VaultRecord } from './vaultRecords';

export type VaultsState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; vaults: VaultRecord[] };

/** The vault list, loaded again whenever `reloadKey` changes; late answers are dropped. */
export function useVaults(reloadKey: number, fallback: string): VaultsState {
  const { session } = useRouteContext();
  const [result, setResult] = useState<{ key: string; state: VaultsState } | null>(null);
  const requestKey = `${session.token}:${reloadKey}`;
  useEffect(() => {
    let current = true;
    loadVaults(session.token).then(
      (vaults) => current && setResult({ key: requestKey, state: { status: 'ready', vaults } }),
      (error: unknown) =>
        current &&
        setResult({
          key: requestKey,
          state: { status: 'error', message: errorMessage(error, fallback) },
        }),
    );
    return () => {
      current = false;
    };
  }, [session.token, requestKey, fallback]);
  return result && result.key === requestKey ? result.state : { status: 'loading' };
}
