// Vaults, the folders items are filed into.
import { call, type Body, type PathId, seg } from './endpoint';

/** GET /vaults. The user's vaults. */
export function listVaults(token: string): Promise<unknown> {
  return call('GET', '/vaults', { token });
}

/** POST /vaults. Creates a vault. */
export function createVault(token: string, body: Body): Promise<unknown> {
  return call('POST', '/vaults', { token, body });
}

/** PUT /vaults/{vaultId}. Renames a vault. */
export function renameVault(token: string, vaultId: PathId, body: Body): Promise<unknown> {
  return call('PUT', `/vaults/${seg(vaultId)}`, { token, body });
}

/** DELETE /vaults/{vaultId}. Deletes a vault (its items stay). */
export function deleteVault(token: string, vaultId: PathId): Promise<unknown> {
  return call('DELETE', `/vaults/${seg(vaultId)}`, { token });
}
