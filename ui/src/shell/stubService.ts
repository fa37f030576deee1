// A tiny vault service on loopback for the shell's unit tests: it answers the sign-in exchange
// and records logouts. Tests of sign-in itself run against the real reference service.
import http from 'node:http';
import type { AddressInfo } from 'node:net';

export interface StubService {
  apiUrl: string;
  /** Tokens the service was asked to end. */
  loggedOut: string[];
  /** Status of every logout answer (default 204). */
  logoutStatus: number;
  /** While set, login answers wait until `releaseLogins` is called. */
  holdLogins: boolean;
  /** How many login answers are waiting. */
  heldLogins(): number;
  releaseLogins(): void;
  close(): Promise<void>;
}

/** Every login succeeds with a fresh token; the count is the lowest the client accepts (quick to derive). */
export async function startStubService(email = 'Ann.Lee@Example.com'): Promise<StubService> {
  let issued = 0;
  let held: (() => void)[] = [];
  const stub: StubService = {
    apiUrl: '',
    loggedOut: [],
    logoutStatus: 204,
    holdLogins: false,
    heldLogins: () => held.length,
    releaseLogins: () => {
      const waiting = held;
      held = [];
      waiting.forEach((answer) => answer());
    },
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
  const server = http.createServer((request, response) => {
    const send = (status: number, body?: unknown) => {
      response.writeHead(status, { 'Content-Type': 'application/json' });
      response.end(body === undefined ? undefined : JSON.stringify(body));
    };
    request.resume();
    request.on('end', () => {
      switch (`${request.method} ${request.url}`) {
        case 'POST /api/auth/kdf-params':
          return send(200, { salt: 'stub-salt', kdf_iterations: 100000 });
        case 'POST /api/auth/login': {
          issued += 1;
          const answer = () =>
            send(200, {
              token: `token-${issued}`,
              user: { email, email_verified: true, salt: 'stub-salt', kdf_iterations: 100000 },
            });
          if (stub.holdLogins) held.push(answer);
          else answer();
          return;
        }
        case 'POST /api/auth/logout':
          stub.loggedOut.push(String(request.headers.authorization ?? ''));
          return stub.logoutStatus === 204
            ? send(204)
            : send(stub.logoutStatus, { message: 'Logout failed.' });
        default:
          return send(404, { message: 'Not found.' });
      }
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  stub.apiUrl = `http://127.0.0.1:${(server.address() as AddressInfo).port}/api`;
  return stub;
}
