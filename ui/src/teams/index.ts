// Sharing and teams: organizations and their members, joining from an invite link, referrals,
// and the organization key layer behind them. Each group of screens lives in its own folder.
export { organizationRoutes } from './routes';
export {
  acceptInvitation,
  claimOrganization,
  createOrganization,
  getOrganizationKey,
  inviteMember,
} from './orgKeys/organizationKeys';
export {
  ORGANIZATION_CACHE_KEY,
  cachedOrganizationName,
  listCachedOrganizations,
  type OrganizationCacheEntry,
} from './orgKeys/organizationCache';
export { buildInviteLink } from './orgKeys/inviteLinks';
export { roleLabel, type MemberRecord, type OrganizationSummary } from './orgKeys/records';
export * from './collections';
export { emergencyRoutes, regrantEmergencyContacts } from './emergency';
