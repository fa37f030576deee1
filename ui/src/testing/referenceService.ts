// Test support, imported only by tests and benchmarks: the reference vault service on loopback
// with a throwaway database. The binary comes from ORVELLE_VAULT_SERVICE or the usual build
// folders; when it is not built, callers skip their tests with a visible notice.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export interface ReferenceService {
  /** Base URL of the API, e.g. http://127.0.0.1:PORT/api */
  apiUrl: string;
  /** Creates an account the way the service's own tool does; returns nothing. */
  createAccount(email: string, password: string, options?: { verified?: boolean }): void;
  /** Creates an organization awaiting its owner's set-up, as the service's tool does; its id. */
  createPendingOrganization(name: string, ownerEmail: string): string;
  stop(): Promise<void>;
}

export function referenceServiceBinary(): string | null {
  const candidates = [
    process.env.ORVELLE_VAULT_SERVICE,
    resolve(__dirname, '../../../build/server/orvelle-vault-service'),
    resolve(__dirname, '../../../build-server/server/orvelle-vault-service'),
  ];
  return candidates.find((path): path is string => !!path && existsSync(path)) ?? null;
}

/** A visible line in the test output saying why tests did not run. */
export function noticeServiceMissing(what: string): void {
  console.warn(
    `SKIPPED ${what}: the reference vault service is not built ` +
      '(build it, or point ORVELLE_VAULT_SERVICE at the binary).',
  );
}

/** `args`: extra start options, e.g. `['--archive-retention-days', '0']`. */
export async function startReferenceService(
  binary: string,
  args: readonly string[] = [],
): Promise<ReferenceService> {
  const dir = mkdtempSync(join(tmpdir(), 'orvelle-ui-test-'));
  const db = join(dir, 'vault.sqlite');
  const child: ChildProcess = spawn(
    binary,
    ['--listen', '127.0.0.1:0', '--db', db, '--insecure-fast-hashing', ...args],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  const origin = await new Promise<string>((resolveOrigin, reject) => {
    let output = '';
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) resolveOrigin(match[1]!);
    };
    child.stdout?.on('data', onData);
    child.stderr?.on('data', onData);
    child.once('exit', (code) =>
      reject(new Error(`The reference service exited (${String(code)}): ${output}`)),
    );
    child.once('error', reject);
  });
  return {
    apiUrl: `${origin}/api`,
    createAccount(email, password, options = {}) {
      const args = ['create-account', '--email', email, '--password-stdin', '--db', db];
      if (options.verified) args.push('--verified');
      const result = spawnSync(binary, args, { input: `${password}\n`, encoding: 'utf8' });
      if (result.status !== 0) {
        throw new Error(`create-account failed: ${result.stderr || result.stdout}`);
      }
    },
    createPendingOrganization(name, ownerEmail) {
      const args = ['create-organization', '--name', name, '--owner-email', ownerEmail, '--db', db];
      const result = spawnSync(binary, args, { encoding: 'utf8' });
      if (result.status !== 0) {
        throw new Error(`create-organization failed: ${result.stderr || result.stdout}`);
      }
      return result.stdout.trim();
    },
    stop: () =>
      new Promise<void>((done) => {
        const finish = () => {
          rmSync(dir, { recursive: true, force: true });
          done();
        };
        if (child.exitCode !== null) return finish();
        child.once('exit', finish);
        child.kill('SIGTERM');
      }),
  };
}
