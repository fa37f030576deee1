import type { AppRoute } from '@/shell';
import { JoinScreen } from './join/JoinScreen';
import { MembersScreen } from './members/MembersScreen';
import { OrganizationSettingsScreen } from './organizations/OrganizationSettingsScreen';
import { TeamScreen } from './organizations/TeamScreen';
import { ReferralsScreen } from './referrals/ReferralsScreen';
import { collectionRoutes } from './collections';
import { serviceAccountRoutes } from './serviceAccounts';

/** The organization, join and referral paths. */
export const organizationRoutes: readonly AppRoute[] = [
  { path: 'team', element: <TeamScreen /> },
  { path: 'team/:orgId', element: <MembersScreen /> },
  { path: 'team/:orgId/settings', element: <OrganizationSettingsScreen /> },
  { path: 'join-org/:orgId', element: <JoinScreen /> },
  { path: 'referrals', element: <ReferralsScreen /> },
  ...collectionRoutes,
  ...serviceAccountRoutes,
];
