import { sharingRoutes } from '@/sharing';
import { HostLockListener, MasterPasswordBackground, accountRoutes } from '@/account';
import { emergencyRoutes, organizationRoutes } from '@/teams';
import { QuickSearchBridge, vaultRoutes } from '@/vault';
import type { AppRoute } from './routes';

// Features import '@/shell' themselves, so their exports are read only when the layout renders,
// never while modules are still being evaluated.

/** Screens the features offer for the route table. */
export function featureRoutes(): readonly AppRoute[] {
  return [
    ...vaultRoutes,
    ...sharingRoutes,
    ...accountRoutes,
    ...organizationRoutes,
    ...emergencyRoutes,
  ];
}

/** Invisible parts of features that live as long as the vault is unlocked. */
export function FeatureBackground() {
  return (
    <>
      <QuickSearchBridge />
      <HostLockListener />
      <MasterPasswordBackground />
    </>
  );
}
