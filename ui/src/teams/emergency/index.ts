// Emergency access: trusted contacts, their requests and the read-only view of a vault.
export { emergencyRoutes } from './routes';
export { EmergencyAccessScreen } from './EmergencyAccessScreen';
export { regrantEmergencyContacts } from './emergencyAccess';
