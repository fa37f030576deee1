import type { AppRoute } from '@/shell';
import { SharedLinksScreen } from './SharedLinksScreen';

export const sharingRoutes: readonly AppRoute[] = [
  { path: 'shared', element: <SharedLinksScreen /> },
];
