// Every endpoint operation against a recording server: method, path, token and body.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import * as api from './index';
import { startLocalServer, type LocalServer } from './localServer';

// Optional fields without a value are left out, whether undefined or null.
const BODY = { keep: 'v', none: undefined, nothing: null };

type Row = [
  name: string,
  run: () => Promise<unknown>,
  method: string,
  url: string,
  token: boolean,
  body: string,
];

const ENDPOINTS: Row[] = [
  [
    'kdfParams',
    () => api.kdfParams('zoë@example.com'),
    'POST',
    '/api/auth/kdf-params',
    false,
    '{"email":"zoë@example.com"}',
  ],
  ['login', () => api.login(BODY), 'POST', '/api/auth/login', false, '{"keep":"v"}'],
  ['me', () => api.me('tok'), 'GET', '/api/auth/me', true, ''],
  [
    'resendVerification',
    () => api.resendVerification('tok'),
    'POST',
    '/api/auth/resend-verification',
    true,
    '',
  ],
  ['logout', () => api.logout('tok'), 'POST', '/api/auth/logout', true, ''],
  [
    'changePassword',
    () => api.changePassword('tok', BODY),
    'POST',
    '/api/auth/change-password',
    true,
    '{"keep":"v"}',
  ],
  [
    'regenerateRecoveryKey',
    () => api.regenerateRecoveryKey('tok', BODY),
    'POST',
    '/api/auth/recovery/regenerate',
    true,
    '{"keep":"v"}',
  ],
  [
    'setTravelMode',
    () => api.setTravelMode('tok', BODY),
    'POST',
    '/api/auth/travel-mode',
    true,
    '{"keep":"v"}',
  ],
  [
    'saveKeyPair',
    () => api.saveKeyPair('tok', BODY),
    'POST',
    '/api/auth/keypair',
    true,
    '{"keep":"v"}',
  ],
  [
    'lookupPublicKey',
    () => api.lookupPublicKey('tok', 'a+b@example.com'),
    'GET',
    '/api/users/lookup-public-key?email=a%2Bb%40example.com',
    true,
    '',
  ],
  [
    'passkeyRegistrationOptions',
    () => api.passkeyRegistrationOptions('tok'),
    'POST',
    '/api/passkeys/register/options',
    true,
    '',
  ],
  [
    'registerPasskey',
    () => api.registerPasskey('tok', BODY),
    'POST',
    '/api/passkeys/register',
    true,
    '{"keep":"v"}',
  ],
  ['listPasskeys', () => api.listPasskeys('tok'), 'GET', '/api/passkeys', true, ''],
  ['deletePasskey', () => api.deletePasskey('tok', 7), 'DELETE', '/api/passkeys/7', true, ''],
  ['listItems', () => api.listItems('tok'), 'GET', '/api/vault/items', true, ''],
  ['getItem', () => api.getItem('tok', 7), 'GET', '/api/vault/items/7', true, ''],
  [
    'createItem',
    () => api.createItem('tok', BODY),
    'POST',
    '/api/vault/items',
    true,
    '{"keep":"v"}',
  ],
  [
    'updateItem',
    () => api.updateItem('tok', 7, BODY),
    'PUT',
    '/api/vault/items/7',
    true,
    '{"keep":"v"}',
  ],
  [
    'toggleArchiveItem',
    () => api.toggleArchiveItem('tok', 7),
    'PATCH',
    '/api/vault/items/7/archive',
    true,
    '',
  ],
  ['restoreItem', () => api.restoreItem('tok', 7), 'POST', '/api/vault/items/7/restore', true, ''],
  [
    'deleteItemForever',
    () => api.deleteItemForever('tok', 7),
    'DELETE',
    '/api/vault/items/7/force',
    true,
    '',
  ],
  [
    'removeItemFromVault',
    () => api.removeItemFromVault('tok', 7, 'x-9'),
    'DELETE',
    '/api/vault/items/7/vaults/x-9',
    true,
    '',
  ],
  ['listVaults', () => api.listVaults('tok'), 'GET', '/api/vaults', true, ''],
  ['createVault', () => api.createVault('tok', BODY), 'POST', '/api/vaults', true, '{"keep":"v"}'],
  [
    'renameVault',
    () => api.renameVault('tok', 7, BODY),
    'PUT',
    '/api/vaults/7',
    true,
    '{"keep":"v"}',
  ],
  ['deleteVault', () => api.deleteVault('tok', 7), 'DELETE', '/api/vaults/7', true, ''],
  [
    'getHealthPlan',
    () => api.getHealthPlan('tok'),
    'GET',
    '/api/vault/password-health/ai-plan',
    true,
    '',
  ],
  [
    'generateHealthPlan',
    () => api.generateHealthPlan('tok'),
    'POST',
    '/api/vault/password-health/ai-plan/generate',
    true,
    '',
  ],
  ['listSessions', () => api.listSessions('tok'), 'GET', '/api/sessions', true, ''],
  [
    'listPreviousSessions',
    () => api.listPreviousSessions('tok'),
    'GET',
    '/api/sessions/previous',
    true,
    '',
  ],
  ['revokeSession', () => api.revokeSession('tok', 7), 'DELETE', '/api/sessions/7', true, ''],
  [
    'revokeOtherSessions',
    () => api.revokeOtherSessions('tok'),
    'DELETE',
    '/api/sessions/other',
    true,
    '',
  ],
  [
    'createShare',
    () => api.createShare('tok', 7, BODY),
    'POST',
    '/api/vault/items/7/share',
    true,
    '{"keep":"v"}',
  ],
  ['revokeShare', () => api.revokeShare('tok', 7), 'DELETE', '/api/share/7', true, ''],
  [
    'createOrganization',
    () => api.createOrganization('tok', BODY),
    'POST',
    '/api/organizations',
    true,
    '{"keep":"v"}',
  ],
  ['listOrganizations', () => api.listOrganizations('tok'), 'GET', '/api/organizations', true, ''],
  [
    'claimOrganization',
    () => api.claimOrganization('tok', 7, BODY),
    'POST',
    '/api/organizations/7/claim',
    true,
    '{"keep":"v"}',
  ],
  ['getOrganization', () => api.getOrganization('tok', 7), 'GET', '/api/organizations/7', true, ''],
  [
    'updateOrganization',
    () => api.updateOrganization('tok', 7, BODY),
    'PATCH',
    '/api/organizations/7',
    true,
    '{"keep":"v"}',
  ],
  [
    'deleteOrganization',
    () => api.deleteOrganization('tok', 7),
    'DELETE',
    '/api/organizations/7',
    true,
    '',
  ],
  [
    'listOrganizationMembers',
    () => api.listOrganizationMembers('tok', 7),
    'GET',
    '/api/organizations/7/members',
    true,
    '',
  ],
  [
    'addOrganizationMember',
    () => api.addOrganizationMember('tok', 7, BODY),
    'POST',
    '/api/organizations/7/members',
    true,
    '{"keep":"v"}',
  ],
  [
    'updateOrganizationMember',
    () => api.updateOrganizationMember('tok', 7, 'x-9', BODY),
    'PATCH',
    '/api/organizations/7/members/x-9',
    true,
    '{"keep":"v"}',
  ],
  [
    'removeOrganizationMember',
    () => api.removeOrganizationMember('tok', 7, 'x-9'),
    'DELETE',
    '/api/organizations/7/members/x-9',
    true,
    '',
  ],
  [
    'leaveOrganization',
    () => api.leaveOrganization('tok', 7),
    'POST',
    '/api/organizations/7/leave',
    true,
    '',
  ],
  [
    'transferOwnership',
    () => api.transferOwnership('tok', 7, BODY),
    'POST',
    '/api/organizations/7/transfer-ownership',
    true,
    '{"keep":"v"}',
  ],
  [
    'listCollections',
    () => api.listCollections('tok', 7),
    'GET',
    '/api/organizations/7/collections',
    true,
    '',
  ],
  [
    'createCollection',
    () => api.createCollection('tok', 7, BODY),
    'POST',
    '/api/organizations/7/collections',
    true,
    '{"keep":"v"}',
  ],
  ['getCollection', () => api.getCollection('tok', 7), 'GET', '/api/collections/7', true, ''],
  [
    'updateCollection',
    () => api.updateCollection('tok', 7, BODY),
    'PATCH',
    '/api/collections/7',
    true,
    '{"keep":"v"}',
  ],
  [
    'deleteCollection',
    () => api.deleteCollection('tok', 7),
    'DELETE',
    '/api/collections/7',
    true,
    '',
  ],
  [
    'listCollectionMembers',
    () => api.listCollectionMembers('tok', 7),
    'GET',
    '/api/collections/7/members',
    true,
    '',
  ],
  [
    'addCollectionMember',
    () => api.addCollectionMember('tok', 7, BODY),
    'POST',
    '/api/collections/7/members',
    true,
    '{"keep":"v"}',
  ],
  [
    'updateCollectionMember',
    () => api.updateCollectionMember('tok', 7, 'x-9', BODY),
    'PATCH',
    '/api/collections/7/members/x-9',
    true,
    '{"keep":"v"}',
  ],
  [
    'removeCollectionMember',
    () => api.removeCollectionMember('tok', 7, 'x-9', BODY),
    'DELETE',
    '/api/collections/7/members/x-9',
    true,
    '{"keep":"v"}',
  ],
  [
    'rotateCollectionKey',
    () => api.rotateCollectionKey('tok', 7, BODY),
    'POST',
    '/api/collections/7/rotate-key',
    true,
    '{"keep":"v"}',
  ],
  [
    'listCollectionItems',
    () => api.listCollectionItems('tok', 7),
    'GET',
    '/api/collections/7/items',
    true,
    '',
  ],
  [
    'listServiceAccounts',
    () => api.listServiceAccounts('tok', 7),
    'GET',
    '/api/organizations/7/service-accounts',
    true,
    '',
  ],
  [
    'createServiceAccount',
    () => api.createServiceAccount('tok', 7, BODY),
    'POST',
    '/api/organizations/7/service-accounts',
    true,
    '{"keep":"v"}',
  ],
  [
    'deleteServiceAccount',
    () => api.deleteServiceAccount('tok', 7, 'x-9'),
    'DELETE',
    '/api/organizations/7/service-accounts/x-9',
    true,
    '',
  ],
  [
    'listCollectionServiceAccounts',
    () => api.listCollectionServiceAccounts('tok', 7),
    'GET',
    '/api/collections/7/service-accounts',
    true,
    '',
  ],
  [
    'addCollectionServiceAccount',
    () => api.addCollectionServiceAccount('tok', 7, BODY),
    'POST',
    '/api/collections/7/service-accounts',
    true,
    '{"keep":"v"}',
  ],
  [
    'updateCollectionServiceAccount',
    () => api.updateCollectionServiceAccount('tok', 7, 'x-9', BODY),
    'PATCH',
    '/api/collections/7/service-accounts/x-9',
    true,
    '{"keep":"v"}',
  ],
  [
    'removeCollectionServiceAccount',
    () => api.removeCollectionServiceAccount('tok', 7, 'x-9', BODY),
    'DELETE',
    '/api/collections/7/service-accounts/x-9',
    true,
    '{"keep":"v"}',
  ],
  [
    'listOAuthClients',
    () => api.listOAuthClients('tok', 7),
    'GET',
    '/api/organizations/7/oauth-clients',
    true,
    '',
  ],
  [
    'createOAuthClient',
    () => api.createOAuthClient('tok', 7, BODY),
    'POST',
    '/api/organizations/7/oauth-clients',
    true,
    '{"keep":"v"}',
  ],
  [
    'deleteOAuthClient',
    () => api.deleteOAuthClient('tok', 7, 'x-9'),
    'DELETE',
    '/api/organizations/7/oauth-clients/x-9',
    true,
    '',
  ],
  ['listReferrals', () => api.listReferrals('tok'), 'GET', '/api/referrals', true, ''],
  [
    'sendInvitation',
    () => api.sendInvitation('tok', BODY),
    'POST',
    '/api/invitations',
    true,
    '{"keep":"v"}',
  ],
  ['listInvitations', () => api.listInvitations('tok'), 'GET', '/api/invitations', true, ''],
  [
    'listEmergencyAccess',
    () => api.listEmergencyAccess('tok'),
    'GET',
    '/api/emergency-access',
    true,
    '',
  ],
  [
    'grantEmergencyAccess',
    () => api.grantEmergencyAccess('tok', BODY),
    'POST',
    '/api/emergency-access',
    true,
    '{"keep":"v"}',
  ],
  [
    'revokeEmergencyAccess',
    () => api.revokeEmergencyAccess('tok', 7),
    'DELETE',
    '/api/emergency-access/7',
    true,
    '',
  ],
  [
    'requestEmergencyAccess',
    () => api.requestEmergencyAccess('tok', 7),
    'POST',
    '/api/emergency-access/7/request',
    true,
    '',
  ],
  [
    'getEmergencyAccess',
    () => api.getEmergencyAccess('tok', 7),
    'GET',
    '/api/emergency-access/7',
    true,
    '',
  ],
  [
    'listEmergencyAccessItems',
    () => api.listEmergencyAccessItems('tok', 7),
    'GET',
    '/api/emergency-access/7/items',
    true,
    '',
  ],
  ['getPreferences', () => api.getPreferences('tok'), 'GET', '/api/preferences', true, ''],
  [
    'updatePreferences',
    () => api.updatePreferences('tok', BODY),
    'PUT',
    '/api/preferences',
    true,
    '{"keep":"v"}',
  ],
  [
    'getDeletionRequest',
    () => api.getDeletionRequest('tok'),
    'GET',
    '/api/account/deletion-request',
    true,
    '',
  ],
  [
    'requestAccountDeletion',
    () => api.requestAccountDeletion('tok', BODY),
    'POST',
    '/api/account/deletion-request',
    true,
    '{"keep":"v"}',
  ],
  [
    'cancelDeletionRequest',
    () => api.cancelDeletionRequest('tok'),
    'DELETE',
    '/api/account/deletion-request',
    true,
    '',
  ],
];

let server: LocalServer;

beforeAll(async () => {
  server = await startLocalServer(() => ({ status: 200, body: '{"data":{"ok":true}}' }));
});
afterAll(() => server.close());
beforeEach(() => {
  installBridge(createFakeBridge({ apiUrl: server.apiUrl }));
  server.requests.length = 0;
});

describe('endpoint operations', () => {
  it('cover all 81 endpoints, each once', () => {
    expect(ENDPOINTS).toHaveLength(81);
    expect(new Set(ENDPOINTS.map(([, , method, url]) => `${method} ${url}`)).size).toBe(81);
  });

  it.each(ENDPOINTS)('%s', async (_name, run, method, url, token, body) => {
    expect(await run()).toEqual({ data: { ok: true } });
    const [sent] = server.requests;
    expect(sent).toMatchObject({ method, url, body });
    const auth = sent!.headers.find(([n]) => n.toLowerCase() === 'authorization');
    expect(auth?.[1]).toBe(token ? 'Bearer tok' : undefined);
  });

  it.each([
    ['updateItem', (r?: number) => api.updateItem('tok', 7, BODY, r)],
    ['toggleArchiveItem', (r?: number) => api.toggleArchiveItem('tok', 7, r)],
    ['restoreItem', (r?: number) => api.restoreItem('tok', 7, r)],
    ['deleteItemForever', (r?: number) => api.deleteItemForever('tok', 7, r)],
    ['removeItemFromVault', (r?: number) => api.removeItemFromVault('tok', 7, 'x-9', r)],
  ])('%s names the revision it was made against, and only when it has one', async (_n, run) => {
    const ifMatch = () =>
      server.requests.at(-1)!.headers.find(([n]) => n.toLowerCase() === 'if-match')?.[1];
    await run(12);
    expect(ifMatch()).toBe('12');
    await run(undefined);
    expect(ifMatch()).toBeUndefined();
  });

  it('report an unreachable service with status 0, sign-in included', async () => {
    installBridge(createFakeBridge({ apiUrl: 'http://127.0.0.1:1/api' }));
    const errors = await Promise.all(ENDPOINTS.map(([, run]) => run().catch((e: unknown) => e)));
    for (const error of errors) {
      expect(error).toBeInstanceOf(api.ApiError);
      expect(error).toMatchObject({
        status: 0,
        message: 'Could not reach Orvelle. Check your connection.',
      });
    }
  });

  it('keeps any identifier from changing the path', async () => {
    await api.getItem('tok', '../auth/me?x=1');
    expect(server.requests[0]!.url).toBe('/api/vault/items/..%2Fauth%2Fme%3Fx%3D1');
  });
});
