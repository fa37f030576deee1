// Starts the reference vault service on loopback for API-client tests. The binary comes from
// ORVELLE_VAULT_SERVICE or the default build folder; when it is not built, the tests are skipped
// with a visible notice.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export interface ReferenceService {
  /** Base URL of the API, e.g. http://127.0.0.1:PORT/api */
  apiUrl: string;
  createAccount(email: string, password: string, options?: { verified?: boolean }): void;
  stop(): Promise<void>;
}

export function referenceServiceBinary(): string | null {
  const candidates = [
    process.env.ORVELLE_VAULT_SERVICE,
    resolve(__dirname, '../../../build/server/orvelle-vault-service'),
  ];
  return candidates.find((path): path is string => !!path && existsSync(path)) ?? null;
}

export function noticeServiceMissing(what: string): void {
  console.warn(
    `SKIPPED ${what}: the reference vault service is not built ` +
      '(build it, or point ORVELLE_VAULT_SERVICE at the binary).',
  );
}

export async function startReferenceService(binary: string): Promise<ReferenceService> {
  const dir = mkdtempSync(join(tmpdir(), 'orvelle-api-test-'));
  const db = join(dir, 'vault.sqlite');
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--db', db], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const origin = await new Promise<string>((found, failed) => {
    const read = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(output);
      if (match) found(match[1]!);
    };
    child.stdout.on('data', read);
    child.stderr.on('data', read);
    child.once('error', failed);
    child.once('exit', (code) =>
      failed(new Error(`The reference service exited (${String(code)}): ${output}`)),
    );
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
    stop: () =>
      new Promise<void>((done) => {
        const finish = () => {
          rmSync(dir, { recursive: true, force: true });
          done();
        };
        if (child.exitCode !== null || child.signalCode !== null) return finish();
        child.once('exit', finish);
        child.kill('SIGTERM');
      }),
  };
}
