// Test support: a loopback proxy in front of the reference service that can fail or hold chosen
// requests, for the failures a real service gives only by chance (a save lost on the way, a
// request overtaken by another). Only tests import this file.
import http from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ProxiedRequest {
  method: string;
  /** The path below the API base, e.g. `/preferences`. */
  path: string;
}

export interface ProxyAnswer {
  status: number;
  body?: unknown;
}

export type ProxyRule = (
  request: ProxiedRequest,
) => ProxyAnswer | Promise<ProxyAnswer | undefined | void> | undefined;

export interface ServiceProxy {
  apiUrl: string;
  /**
   * Consulted for each request: an answer to give instead of the service's, or a promise of one
   * (resolving to nothing forwards the request after the wait), or nothing to forward at once.
   */
  rule: ProxyRule | null;
  stop(): Promise<void>;
}

export async function startServiceProxy(targetApiUrl: string): Promise<ServiceProxy> {
  const target = new URL(targetApiUrl);
  const proxy: ServiceProxy = { apiUrl: '', rule: null, stop: async () => undefined };
  const server = http.createServer((req, res) => {
    const chunks: Buffer[] = [];
    req.on('data', (chunk: Buffer) => chunks.push(chunk));
    req.on('end', () => {
      void (async () => {
        const path = (req.url ?? '').replace(/^\/api/, '');
        const answer = await proxy.rule?.({ method: req.method ?? 'GET', path });
        if (answer) {
          res.writeHead(answer.status, { 'content-type': 'application/json' });
          res.end(
            answer.status === 204
              ? undefined
              : JSON.stringify(answer.body ?? { message: 'Injected failure.' }),
          );
          return;
        }
        const forward = http.request(
          {
            host: target.hostname,
            port: target.port,
            method: req.method,
            path: `${target.pathname}${path}`,
            headers: req.headers,
          },
          (answer) => {
            res.writeHead(answer.statusCode ?? 502, answer.headers);
            answer.pipe(res);
          },
        );
        forward.on('error', () => {
          res.writeHead(502);
          res.end();
        });
        forward.end(Buffer.concat(chunks));
      })();
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  proxy.apiUrl = `http://127.0.0.1:${port}/api`;
  proxy.stop = () =>
    new Promise<void>((done) => {
      server.closeAllConnections();
      server.close(() => done());
    });
  return proxy;
}
