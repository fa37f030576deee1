export type { OfflineState, Session, RouteContext } from './session';
export { offlineNotice, useWritesPaused } from './offline';
export { isSession } from './session';
export { readStartStateEarly } from './startState';
export {
  RouteContextContext,
  ShellActionsContext,
  useShell,
  useRouteContext,
  type ShellActions,
} from './ShellContext';
export { routePaths, buildRoutes, type AppRoute } from './routes';
export { navEntries, isNavEntryActive } from './navigation';
export { initialsFor } from './initials';
export { deepLinkPath } from './deepLinks';
export type { VaultSearchState } from './Header';
