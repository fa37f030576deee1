import { SettingsScreen } from './SettingsScreen';

/** The account's paths. */
export const accountRoutes = [{ path: 'settings', element: <SettingsScreen /> }];
