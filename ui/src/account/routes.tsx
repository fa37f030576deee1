import { SessionsScreen } from './SessionsScreen';
import { SettingsScreen } from './SettingsScreen';

/** The account's paths. */
export const accountRoutes = [
  { path: 'settings', element: <SettingsScreen /> },
  { path: 'sessions', element: <SessionsScreen /> },
];
