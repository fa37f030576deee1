// Test support: the reference vault service on loopback with a fresh database, and a signed-in
// account on it. Only tests import this file.
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deriveKeys } from '@/crypto';

const UI_ROOT = resolve(__dirname, '../../..');

/** The service binary: $ORVELLE_VAULT_SERVICE, else the usual build folders; null when not built. */
export function findVaultService(): string | null {
  const candidates = [
    process.env.ORVELLE_VAULT_SERVICE,
    join(UI_ROOT, '../build/server/orvelle-vault-service'),
    join(UI_ROOT, '../build-server/server/orvelle-vault-service'),
  ];
  return candidates.find((path): path is string => !!path && existsSync(path)) ?? null;
}

export interface RunningService {
  apiUrl: string;
  dbPath: string;
  stop(): Promise<void>;
}

export async function startVaultService(binary: string): Promise<RunningService> {
  const dir = mkdtempSync(join(tmpdir(), 'orvelle-vault-test-'));
  const dbPath = join(dir, 'vault.db');
  const child = spawn(
    binary,
    ['--listen', '127.0.0.1:0', '--db', dbPath, '--insecure-fast-hashing'],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  const origin = await new Promise<string>((resolvePromise, reject) => {
    let out = '';
    let err = '';
    child.stdout!.on('data', (chunk: Buffer) => {
      out += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (match) resolvePromise(match[1]!);
    });
    child.stderr!.on('data', (chunk: Buffer) => (err += chunk.toString()));
    child.on('exit', (code) => reject(new Error(`vault service exited (${code}): ${err}`)));
  });
  return {
    apiUrl: `${origin}/api`,
    dbPath,
    stop: () => stopChild(child).then(() => rmSync(dir, { recursive: true, force: true })),
  };
}

function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once('exit', () => done());
    child.kill('SIGTERM');
  });
}

export async function createAccount(
  binary: string,
  dbPath: string,
  email: string,
  password: string,
): Promise<void> {
  const child = spawn(
    binary,
    ['create-account', '--email', email, '--password-stdin', '--verified', '--db', dbPath],
    {
      stdio: ['pipe', 'ignore', 'pipe'],
    },
  );
  let err = '';
  child.stderr!.on('data', (chunk: Buffer) => (err += chunk.toString()));
  child.stdin!.end(`${password}\n`);
  const code = await new Promise<number | null>((done) => child.on('exit', done));
  if (code !== 0) throw new Error(`create-account failed (${code}): ${err}`);
}

async function post(apiUrl: string, path: string, body: unknown): Promise<Record<string, unknown>> {
  const response = await fetch(`${apiUrl}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify(body),
  });
  const json = (await response.json()) as Record<string, unknown>;
  if (!response.ok) throw new Error(`${path}: ${response.status} ${JSON.stringify(json)}`);
  return json;
}

export interface SignedIn {
  token: string;
  email: string;
  salt: string;
  kdfIterations: number;
  encKey: CryptoKey;
}

/** Signs in the way the client does: fetch the KDF parameters, derive the keys, log in. */
export async function signIn(apiUrl: string, email: string, password: string): Promise<SignedIn> {
  const params = await post(apiUrl, '/auth/kdf-params', { email });
  const salt = params.salt as string;
  const kdfIterations = params.kdf_iterations as number;
  const { authKey, encKey } = await deriveKeys(password, salt, kdfIterations);
  const login = await post(apiUrl, '/auth/login', { email, auth_key_hash: authKey });
  return { token: login.token as string, email, salt, kdfIterations, encKey };
}

/** One service and one signed-in account for a whole test file (key derivation is slow). */
export async function serviceWithAccount(
  email = 'jane.doe@example.com',
  password = 'correct horse battery staple',
) {
  const binary = findVaultService();
  if (!binary) return null;
  const service = await startVaultService(binary);
  await createAccount(binary, service.dbPath, email, password);
  const account = await signIn(service.apiUrl, email, password);
  return { service, account, binary, password };
}

export const SERVICE_MISSING_NOTICE =
  'SKIPPED: the reference vault service is not built (set ORVELLE_VAULT_SERVICE or build ../build/server/orvelle-vault-service).';
