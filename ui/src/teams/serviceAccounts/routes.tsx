import type { AppRoute } from '@/shell';
import { OAuthClientsScreen } from './OAuthClientsScreen';
import { ServiceAccountsScreen } from './ServiceAccountsScreen';

/** The service-account and OAuth-client paths of an organization. */
export const serviceAccountRoutes: readonly AppRoute[] = [
  { path: 'team/:orgId/developer', element: <ServiceAccountsScreen /> },
  { path: 'team/:orgId/oauth-clients', element: <OAuthClientsScreen /> },
];
