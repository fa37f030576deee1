import type { AppRoute } from '@/shell';
import { CollectionScreen } from './CollectionScreen';
import { CollectionsScreen } from './CollectionsScreen';

/** The collection paths of an organization. */
export const collectionRoutes: readonly AppRoute[] = [
  { path: 'team/:orgId/collections', element: <CollectionsScreen /> },
  { path: 'team/:orgId/collections/:collectionId', element: <CollectionScreen /> },
];
