// Passkey registration through the web view's Web Authentication service: the service's options
// turned into a creation request, and the new credential turned into the registration body.
import { encodeBase64 } from '@/crypto';

/** True where the web view can create passkeys; WebKitGTK, for one, offers neither part. */
export function webAuthnAvailable(): boolean {
  return (
    typeof window !== 'undefined' &&
    'PublicKeyCredential' in window &&
    typeof navigator.credentials?.create === 'function'
  );
}

/**
 * Base64url text to bytes. Strict: anything outside the base64url alphabet (or a length no
 * encoder produces) is refused, never skipped, so a credential id is never silently altered.
 */
export function decodeBase64Url(text: string): Uint8Array<ArrayBuffer> {
  const bare = text.replace(/=+$/, '');
  if (!/^[A-Za-z0-9_-]*$/.test(bare) || bare.length % 4 === 1) {
    throw new Error('The passkey options are not valid base64url.');
  }
  const standard = bare.replace(/-/g, '+').replace(/_/g, '/');
  const binary = atob(standard + '='.repeat((4 - (standard.length % 4)) % 4));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Bytes to base64url without padding. */
export function encodeBase64Url(bytes: Uint8Array): string {
  return encodeBase64(bytes).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

type Json = Record<string, unknown>;

function object(value: unknown): Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Json)
    : {};
}

function list(value: unknown): Json[] {
  return Array.isArray(value) ? value.map(object) : [];
}

/** The service's registration options as the creation request wants them. */
export function creationOptions(options: unknown): PublicKeyCredentialCreationOptions {
  const o = object(options);
  const user = object(o.user);
  const result: PublicKeyCredentialCreationOptions = {
    rp: o.rp as PublicKeyCredentialRpEntity,
    user: {
      id: decodeBase64Url(String(user.id ?? '')),
      name: String(user.name ?? ''),
      displayName: String(user.displayName ?? ''),
    },
    challenge: decodeBase64Url(String(o.challenge ?? '')),
    pubKeyCredParams: list(o.pubKeyCredParams).map((p) => ({
      type: 'public-key' as const,
      alg: Number(p.alg),
    })),
    excludeCredentials: list(o.excludeCredentials).map((c) => ({
      type: 'public-key' as const,
      id: decodeBase64Url(String(c.id ?? '')),
    })),
  };
  if (o.authenticatorSelection !== undefined && o.authenticatorSelection !== null) {
    const selection = object(o.authenticatorSelection);
    const chosen: AuthenticatorSelectionCriteria = {};
    if (selection.residentKey !== undefined && selection.residentKey !== null)
      chosen.residentKey = selection.residentKey as ResidentKeyRequirement;
    if (selection.userVerification !== undefined && selection.userVerification !== null)
      chosen.userVerification = selection.userVerification as UserVerificationRequirement;
    result.authenticatorSelection = chosen;
  }
  if (typeof o.attestation === 'string') {
    result.attestation = o.attestation as AttestationConveyancePreference;
  }
  if (typeof o.timeout === 'number') result.timeout = o.timeout;
  return result;
}

interface CreatedCredential {
  rawId: ArrayBuffer;
  response: { clientDataJSON: ArrayBuffer; attestationObject: ArrayBuffer };
}

/** The registration body: the raw id twice (base64url, then standard base64), as the service reads it. */
export function registrationBody(credential: CreatedCredential): { credential: Json } {
  const rawId = new Uint8Array(credential.rawId);
  return {
    credential: {
      id: encodeBase64Url(rawId),
      rawId: encodeBase64(rawId),
      type: 'public-key',
      response: {
        clientDataJSON: encodeBase64Url(new Uint8Array(credential.response.clientDataJSON)),
        attestationObject: encodeBase64(new Uint8Array(credential.response.attestationObject)),
      },
    },
  };
}
