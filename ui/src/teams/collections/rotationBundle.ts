// The rotation bundle: the new collection key wrapped for everyone who keeps access and every
// item key re-wrapped under it. Built from parallel reads; if any lookup or wrap fails the
// whole bundle fails and nothing is sent. Payloads are never touched.
import {
  ApiError,
  listCollectionItems,
  listCollectionMembers,
  listCollectionServiceAccounts,
} from '@/api';
import { importPublicKeyB64, rsaWrapKey, unwrapItemKey, wrapItemKey } from '@/crypto';
import { lookupPublicKey } from '@/keys';
import { readItemRefs, readMemberRefs, readServiceAccountRefs } from './records';

export interface RotationBundle {
  key_version: number;
  members: { user_id: string | number; wrapped_collection_key: string }[];
  service_accounts: { service_account_id: number; wrapped_collection_key: string }[];
  items: {
    vault_item_id: string | number;
    wrapped_item_key: string;
    wrapped_item_key_iv: string;
  }[];
}

export interface BundleKeys {
  oldKey: CryptoKey;
  /** The version of the old key, which the service checks is still current. */
  oldKeyVersion: number;
  newKeyB64: string;
  newKey: CryptoKey;
}

export interface LeftOut {
  userId?: string | number;
  serviceAccountId?: number;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export async function buildRotationBundle(
  token: string,
  collectionId: number,
  keys: BundleKeys,
  leftOut: LeftOut = {},
): Promise<RotationBundle> {
  const [membersAnswer, accountsAnswer, itemsAnswer] = await Promise.all([
    listCollectionMembers(token, collectionId),
    listCollectionServiceAccounts(token, collectionId),
    listCollectionItems(token, collectionId),
  ]);
  const members = readMemberRefs(membersAnswer).filter(
    (m) => leftOut.userId === undefined || String(m.id) !== String(leftOut.userId),
  );
  const accounts = readServiceAccountRefs(accountsAnswer).filter(
    (s) => s.id !== leftOut.serviceAccountId,
  );
  const items = readItemRefs(itemsAnswer);

  const [memberWraps, accountWraps, itemWraps] = await Promise.all([
    Promise.all(
      members.map(async (member) => {
        try {
          const found = await lookupPublicKey(token, member.email);
          const publicKey = await importPublicKeyB64(found.public_key);
          return {
            user_id: member.id,
            wrapped_collection_key: await rsaWrapKey(keys.newKeyB64, publicKey),
          };
        } catch (error) {
          const message = `Could not wrap the new key for ${member.email}, so nothing was changed. ${failureText(error)}`;
          // The service's refusal stays an ApiError, so the screen shows its sentence (a limit
          // reached, an address without a key pair) and callers still see its status.
          if (error instanceof ApiError) throw new ApiError(message, error.status);
          throw new Error(message, { cause: error });
        }
      }),
    ),
    Promise.all(
      accounts.map(async (account) => {
        try {
          const publicKey = await importPublicKeyB64(account.public_key);
          return {
            service_account_id: account.id,
            wrapped_collection_key: await rsaWrapKey(keys.newKeyB64, publicKey),
          };
        } catch (error) {
          throw new Error(
            `Could not wrap the new key for the service account ${account.name}, so nothing was changed. ${failureText(error)}`,
            { cause: error },
          );
        }
      }),
    ),
    Promise.all(
      items.map(async (item) => {
        const itemKey = await unwrapItemKey(
          item.wrapped_item_key,
          item.wrapped_item_key_iv,
          keys.oldKey,
        );
        const wrapped = await wrapItemKey(itemKey, keys.newKey);
        return {
          vault_item_id: item.id,
          wrapped_item_key: wrapped.wrappedItemKey,
          wrapped_item_key_iv: wrapped.wrappedItemKeyIv,
        };
      }),
    ),
  ]);
  return {
    key_version: keys.oldKeyVersion,
    members: memberWraps,
    service_accounts: accountWraps,
    items: itemWraps,
  };
}
