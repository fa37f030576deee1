import { sharingRoutes } from '@/sharing';
import { HostLockListener, MasterPasswordBackground, accountRoutes } from '@/account';
import type { ReactNode } from 'react';
import { emergencyRoutes, openCollectionItem, organizationRoutes } from '@/teams';
import {
  CollectionItemOpenerContext,
  openVaultStore,
  QuickSearchBridge,
  VaultSync,
  vaultRoutes,
} from '@/vault';
import type { Session } from './session';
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

/**
 * Readies what the features keep for an unlock before any screen renders: the vault store, which
 * starts from the copy of the vault on this device when there is one.
 */
export function prepareUnlock(session: Session, encKey: CryptoKey): void {
  openVaultStore(session, encKey);
}

/** Invisible parts of features that live as long as the vault is unlocked. */
export function FeatureBackground() {
  return (
    <>
      <QuickSearchBridge />
      <VaultSync />
      <HostLockListener />
      <MasterPasswordBackground />
    </>
  );
}

/**
 * What a feature hands down to one below it. Features import only features below them, so the
 * vault's item detail gets the teams' collection-item opener from here rather than by import.
 */
export function FeatureProviders({ children }: { children: ReactNode }) {
  return (
    <CollectionItemOpenerContext.Provider value={openCollectionItem}>
      {children}
    </CollectionItemOpenerContext.Provider>
  );
}
