import { useMemo } from 'react';
import { useRoutes } from 'react-router-dom';
import { RouteContextContext } from './ShellContext';
import { Header } from './Header';
import { Sidebar } from './Sidebar';
import { FeatureBackground, FeatureProviders, featureRoutes, prepareUnlock } from './features';
import { buildRoutes } from './routes';
import { offlineNotice } from './offline';
import type { OfflineState, RouteContext, Session } from './session';
import { useDeepLinks } from './useDeepLinks';

let routes: ReturnType<typeof buildRoutes> | undefined;
function routeTable() {
  routes ??= buildRoutes(featureRoutes());
  return routes;
}

function Content() {
  return <main className="shell-content">{useRoutes(routeTable())}</main>;
}

/** The unlocked window: sidebar, header and the screen the route table selects. */
export function MainLayout({
  session,
  encKey,
  offline = null,
}: {
  session: Session;
  encKey: CryptoKey;
  offline?: OfflineState | null;
}) {
  useDeepLinks();
  const context = useMemo<RouteContext>(() => {
    // Before the screens below ask for items, so the first of them may paint from the copy.
    prepareUnlock(session, encKey);
    return { session, encKey, offline };
  }, [session, encKey, offline]);
  return (
    <RouteContextContext.Provider value={context}>
      <div className="shell-layout">
        <Sidebar email={session.email} />
        <div className="shell-column">
          {offline && (
            <p className="shell-offline" role="status">
              {offlineNotice(offline.syncedAt)}
            </p>
          )}
          <Header />
          <FeatureProviders>
            <Content />
          </FeatureProviders>
        </div>
      </div>
      <FeatureBackground />
    </RouteContextContext.Provider>
  );
}
