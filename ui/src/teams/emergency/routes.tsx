import { EmergencyAccessScreen } from './EmergencyAccessScreen';

/** The emergency-access path. */
export const emergencyRoutes = [{ path: 'emergency-access', element: <EmergencyAccessScreen /> }];
