import { lazy, type ComponentType } from 'react';
import type { OfflineState, Session } from './session';

// The unlocked window (every feature's screens) is most of the page's code, and none of it is
// needed to sign in: it is a chunk of its own, fetched while the user types the password, so the
// first screen comes up sooner and unlocking does not wait for it.

interface LayoutProps {
  session: Session;
  encKey: CryptoKey;
  offline?: OfflineState | null;
}

let loaded: ComponentType<LayoutProps> | undefined;
let loading: Promise<ComponentType<LayoutProps>> | undefined;

/** Starts loading the unlocked window's code once; resolves when it can be shown. */
export function preloadUnlockedLayout(): Promise<ComponentType<LayoutProps>> {
  loading ??= import('./MainLayout').then(
    (module) => (loaded = module.MainLayout),
    (error: unknown) => {
      // A later call tries again.
      loading = undefined;
      throw error;
    },
  );
  return loading;
}

const LazyLayout = lazy(() =>
  preloadUnlockedLayout().then((component) => ({ default: component })),
);

/** The unlocked window: at once when its code is there, else once it has loaded. */
export function UnlockedLayout(props: LayoutProps) {
  const Layout = loaded ?? LazyLayout;
  return <Layout {...props} />;
}
