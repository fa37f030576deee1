// The one place where the UI layer does cryptography, all on WebCrypto.
export { decodeBase32, decodeBase64, encodeBase64 } from './encoding';
export {
  DEFAULT_KDF_ITERATIONS,
  deriveKeys,
  deriveLabelledKey,
  exportKeyB64,
  importKeyB64,
  randomKeyB64,
} from './keys';
export type { DerivedKeys } from './keys';
export { open, openText, resealAll, seal, sealText, unwrapItemKey, wrapItemKey } from './seal';
export type { SealedBytes, SealedText, WrappedItemKey } from './seal';
export { parseSealedJson, sealToJson } from './sealedJson';
export { totpCode } from './totp';
export type { TotpOptions } from './totp';
export {
  exportPrivateKeyB64,
  exportPublicKeyB64,
  generateKeyPair,
  importPrivateKeyB64,
  importPublicKeyB64,
  rsaDecrypt,
  rsaEncryptB64,
  rsaUnwrapKey,
  rsaWrapKey,
} from './rsa';
export {
  openVaultCopy,
  sealVaultCopy,
  VAULT_COPY_LABEL,
  vaultCopyKey,
  type VaultCopyPlain,
} from './vaultCopy';
