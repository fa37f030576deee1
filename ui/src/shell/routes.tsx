import type { ReactNode } from 'react';
import type { RouteObject } from 'react-router-dom';
import { NotAvailableScreen, NotFoundScreen } from './PlaceholderScreens';

/** A screen offered by a feature for one path of the table (children for nested screens). */
export interface AppRoute {
  path: string;
  element: ReactNode;
  children?: RouteObject[];
}

/** Every path of the main layout, relative to "/". */
export const routePaths: readonly string[] = [
  '/',
  'vault',
  'vault/items/new',
  'vault/items/:id',
  'vault/items/:id/edit',
  'vaults',
  'vaults/:vaultId',
  'archive',
  'trash',
  'security',
  'shared',
  'sessions',
  'team',
  'team/:orgId',
  'team/:orgId/settings',
  'team/:orgId/developer',
  'team/:orgId/oauth-clients',
  'team/:orgId/collections',
  'team/:orgId/collections/:collectionId',
  'team/:orgId/collections/:collectionId/new-item',
  'join-org/:orgId',
  'referrals',
  'emergency-access',
  'settings',
];

function bare(path: string): string {
  return path.toLowerCase().replace(/^\/+|\/+$/g, '');
}

/** The paths a feature's route serves: its own, its children's, or everything under a splat. */
function servedPatterns(route: { path?: string; children?: RouteObject[] }, parent = ''): string[] {
  const own = [parent, bare(route.path ?? '')].filter((p) => p !== '').join('/');
  const children = (route.children ?? []).flatMap((child) => servedPatterns(child, own));
  return [own, ...children];
}

function isServed(tablePath: string, patterns: readonly string[]): boolean {
  const path = bare(tablePath);
  return patterns.some((pattern) => {
    if (pattern === '*') return true;
    if (pattern.endsWith('/*')) {
      const prefix = pattern.slice(0, -2);
      return path === prefix || path.startsWith(`${prefix}/`);
    }
    return pattern === path;
  });
}

/**
 * The route table: the features' screens, "not available yet" for paths whose screen does not
 * exist yet, and "Page not found." for anything else. Matching ignores case and a trailing slash.
 */
export function buildRoutes(screens: readonly AppRoute[]): RouteObject[] {
  const patterns = screens.flatMap((screen) => servedPatterns(screen));
  const pending = routePaths
    .filter((path) => !isServed(path, patterns))
    .map((path) => ({ path, element: <NotAvailableScreen /> }));
  return [
    ...screens.map((screen) => ({ ...screen })),
    ...pending,
    { path: '*', element: <NotFoundScreen /> },
  ];
}
