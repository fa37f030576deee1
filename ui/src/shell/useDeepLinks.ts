import { useEffect, useLayoutEffect, useRef } from 'react';
import { useNavigate } from 'react-router-dom';
import { getStartLinks, onNewLinks } from '@/bridge';
import { deepLinkPaths } from './deepLinks';

/**
 * While mounted (the unlocked state), opens `orvelle:` links: those the program was started with,
 * and every list handed over later. Each accepted link is navigated to in turn, so the last stays.
 */
export function useDeepLinks(): void {
  // The navigate function changes with every location; the subscription must not.
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  }, [navigate]);

  // Subscribed during the commit that shows the vault, not after it: a link handed over the
  // moment the vault opens would otherwise fall into the gap before a passive effect runs.
  useLayoutEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    const open = (links: readonly unknown[]) => {
      if (!active) return;
      for (const path of deepLinkPaths(links)) void navigateRef.current(path);
    };
    getStartLinks().then((links) => open(links ?? []), reportLinkFailure);
    onNewLinks(open).then((stop) => (active ? (unlisten = stop) : stop()), reportLinkFailure);
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);
}

function reportLinkFailure(error: unknown): void {
  // Links are a convenience: a host that cannot hand them over must not disturb the vault.
  console.warn('Could not read the links Orvelle was opened with.', error);
}
