// Test support: a Web Authentication authenticator in software, standing in for
// `navigator.credentials.create`. It makes a real P-256 key, client data for the page's origin
// and a "none" attestation object in CBOR, so the vault service's registration checks run for
// real. Only tests import this file.

/** What an authenticator and browser could get wrong, for tests of the service's refusals. */
export interface AuthenticatorFaults {
  origin?: string;
  rpId?: string;
}

export interface CreatedCredential {
  id: string;
  type: 'public-key';
  rawId: ArrayBuffer;
  response: { clientDataJSON: ArrayBuffer; attestationObject: ArrayBuffer };
}

function head(major: number, n: number): number[] {
  const type = major << 5;
  if (n < 24) return [type | n];
  if (n < 0x100) return [type | 24, n];
  if (n < 0x10000) return [type | 25, n >> 8, n & 0xff];
  return [type | 26, (n >>> 24) & 0xff, (n >> 16) & 0xff, (n >> 8) & 0xff, n & 0xff];
}

const cborInt = (v: number) => (v >= 0 ? head(0, v) : head(1, -1 - v));
const cborBytes = (b: Uint8Array) => [...head(2, b.length), ...b];
const cborText = (t: string) => {
  const utf8 = new TextEncoder().encode(t);
  return [...head(3, utf8.length), ...utf8];
};
const cborMap = (pairs: [number[], number[]][]) => [
  ...head(5, pairs.length),
  ...pairs.flatMap(([key, value]) => [...key, ...value]),
];

function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function bufferOf(bytes: number[] | Uint8Array): ArrayBuffer {
  return new Uint8Array(bytes).buffer;
}

function bytesOf(source: BufferSource): Uint8Array {
  return source instanceof ArrayBuffer
    ? new Uint8Array(source)
    : new Uint8Array(source.buffer, source.byteOffset, source.byteLength);
}

function sameBytes(a: BufferSource, b: Uint8Array): boolean {
  const view = bytesOf(a);
  return view.length === b.length && view.every((x, i) => x === b[i]);
}

export class SoftwareAuthenticator {
  /** Credential ids this authenticator holds, as a real one refuses to make a second for an account. */
  readonly made: Uint8Array[] = [];
  faults: AuthenticatorFaults = {};

  /**
   * @param origin the page origin the browser would report
   * @param idPrefix bytes each credential id starts with (the rest is random)
   */
  constructor(
    private readonly origin: string,
    private readonly idPrefix: Uint8Array = new Uint8Array(),
  ) {}

  async create(options: CredentialCreationOptions): Promise<CreatedCredential> {
    const publicKey = options.publicKey!;
    if (publicKey.excludeCredentials?.some((c) => this.made.some((id) => sameBytes(c.id, id)))) {
      throw new DOMException(
        'This authenticator already holds a passkey here.',
        'InvalidStateError',
      );
    }
    const pair = await crypto.subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, true, [
      'sign',
    ]);
    const point = new Uint8Array(await crypto.subtle.exportKey('raw', pair.publicKey));
    const coseKey = cborMap([
      [cborInt(1), cborInt(2)], // kty: EC2
      [cborInt(3), cborInt(-7)], // alg: ES256
      [cborInt(-1), cborInt(1)], // crv: P-256
      [cborInt(-2), cborBytes(point.slice(1, 33))],
      [cborInt(-3), cborBytes(point.slice(33, 65))],
    ]);
    const id = new Uint8Array([...this.idPrefix, ...crypto.getRandomValues(new Uint8Array(12))]);
    const rpId = this.faults.rpId ?? publicKey.rp.id ?? '';
    const rpIdHash = new Uint8Array(
      await crypto.subtle.digest('SHA-256', new TextEncoder().encode(rpId)),
    );
    const flags = 0x45; // user present, user verified, attested credential data
    const authData = new Uint8Array([
      ...rpIdHash,
      flags,
      ...new Uint8Array(4), // signature counter
      ...new Uint8Array(16), // AAGUID
      id.length >> 8,
      id.length & 0xff,
      ...id,
      ...coseKey,
    ]);
    const attestationObject = cborMap([
      [cborText('fmt'), cborText('none')],
      [cborText('attStmt'), cborMap([])],
      [cborText('authData'), cborBytes(authData)],
    ]);
    const clientData = JSON.stringify({
      type: 'webauthn.create',
      challenge: toBase64Url(bytesOf(publicKey.challenge)),
      origin: this.faults.origin ?? this.origin,
      crossOrigin: false,
    });
    this.made.push(id);
    return {
      id: toBase64Url(id),
      type: 'public-key',
      rawId: bufferOf(id),
      response: {
        clientDataJSON: bufferOf(new TextEncoder().encode(clientData)),
        attestationObject: bufferOf(attestationObject),
      },
    };
  }
}
