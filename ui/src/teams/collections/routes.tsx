import type { AppRoute } from '@/shell';
import { AddCollectionItemDialog } from './AddCollectionItemDialog';
import { CollectionScreen } from './CollectionScreen';
import { CollectionsScreen } from './CollectionsScreen';

/** The collection paths of an organization. */
export const collectionRoutes: readonly AppRoute[] = [
  { path: 'team/:orgId/collections', element: <CollectionsScreen /> },
  { path: 'team/:orgId/collections/:collectionId', element: <CollectionScreen /> },
  {
    path: 'team/:orgId/collections/:collectionId/new-item',
    element: <AddCollectionItemDialog />,
  },
];
