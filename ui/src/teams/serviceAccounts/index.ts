// Service accounts and OAuth clients of an organization: their screens and the client-made
// service-account credentials.
export { serviceAccountRoutes } from './routes';
export { createServiceAccount, redirectUris, shortKey } from './serviceAccountKeys';
export type { CreatedServiceAccount } from './serviceAccountKeys';
