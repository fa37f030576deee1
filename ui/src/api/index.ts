// The API client: the request function, its error type, and one operation per endpoint.
export { ApiError, apiErrorMessage, failureMessage, GENERIC_FAILURE_MESSAGE } from './errors';
export { request } from './request';
export type { RequestOptions } from './request';
export type { Body, PathId } from './endpoint';
export * from './auth';
export * from './passkeys';
export * from './items';
export * from './vaults';
export * from './health';
export * from './sessions';
export * from './shares';
export * from './organizations';
export * from './collections';
export * from './serviceAccounts';
export * from './oauthClients';
export * from './invitations';
export * from './emergencyAccess';
export * from './account';
