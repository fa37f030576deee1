import type { ReactNode } from 'react';
import type { RouteObject } from 'react-router-dom';
import { ArchivePage, TrashPage } from './archive';
import { AddItemDialog, EditItemPage } from './editor';
import { HomeScreen } from './home';
import { ItemDetailDialog } from './detail';
import { VaultListScreen } from './list';
import { SecurityPage } from './security';
import { VaultPage, VaultsPage } from './vaults';

export interface VaultRoute {
  path: string;
  element: ReactNode;
  children?: RouteObject[];
}

/** The vault's paths: the list stays mounted under its dialogs; the editor is a page of its own. */
export const vaultRoutes: VaultRoute[] = [
  { path: '/', element: <HomeScreen /> },
  {
    path: 'vault',
    element: <VaultListScreen />,
    children: [
      { path: 'items/new', element: <AddItemDialog /> },
      { path: 'items/:id', element: <ItemDetailDialog /> },
    ],
  },
  { path: 'vault/items/:id/edit', element: <EditItemPage /> },
  { path: 'vaults', element: <VaultsPage /> },
  { path: 'vaults/:vaultId', element: <VaultPage /> },
  { path: 'archive', element: <ArchivePage /> },
  { path: 'trash', element: <TrashPage /> },
  { path: 'security', element: <SecurityPage /> },
];
