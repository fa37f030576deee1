// The request function over the real bridge client and the fake host's real HTTP stack,
// against a local server that answers each path with a scripted status and body.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge } from '@/bridge/fake';
import { ApiError } from './errors';
import { startLocalServer, type LocalServer, type Reply } from './localServer';
import { request } from './request';

const replies: Record<string, Reply> = {
  '/api/ok': { status: 200, body: '{"data":[1,2]}' },
  '/api/created-empty': { status: 201, body: '' },
  '/api/not-json': { status: 200, body: 'hello', contentType: 'text/plain' },
  '/api/no-content': { status: 204 },
  '/api/html-error': {
    status: 502,
    body: '<html><body>Bad gateway</body></html>',
    contentType: 'text/html',
  },
  '/api/errors': {
    status: 422,
    body: '{"message":"The data is invalid.","errors":{"email":["This email is taken."]}}',
  },
  '/api/message': { status: 401, body: '{"message":"Your session has ended."}' },
  '/api/empty-errors': { status: 403, body: '{"message":"Not allowed.","errors":{}}' },
};

let server: LocalServer;

beforeAll(async () => {
  server = await startLocalServer((r) => replies[r.url] ?? { status: 404, body: '' });
});
afterAll(() => server.close());
beforeEach(() => installBridge(createFakeBridge({ apiUrl: server.apiUrl })));

describe('request', () => {
  it.each([
    ['/ok', { data: [1, 2] }],
    ['/created-empty', null],
    ['/not-json', null],
    ['/no-content', null],
  ])('returns the parsed body of a success (%s)', async (path, value) => {
    expect(await request(path)).toEqual(value);
  });

  it.each([
    ['/html-error', 502, 'Something went wrong.'],
    ['/errors', 422, 'This email is taken.'],
    ['/message', 401, 'Your session has ended.'],
    ['/empty-errors', 403, 'Not allowed.'],
    ['/missing', 404, 'Something went wrong.'],
  ])('turns a failing answer into an ApiError (%s)', async (path, status, message) => {
    const error = await request(path).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status, message, name: 'ApiError' });
  });

  it('keeps the parsed answer of a refusal for the callers that read more than its message', async () => {
    const error = await request('/errors').catch((e: unknown) => e);
    expect((error as ApiError).body).toMatchObject({ errors: { email: ['This email is taken.'] } });
    expect(((await request('/html-error').catch((e: unknown) => e)) as ApiError).body).toBeNull();
  });

  it('neither retries nor does anything else after a 401', async () => {
    server.requests.length = 0;
    await expect(request('/message')).rejects.toMatchObject({ status: 401 });
    expect(server.requests).toHaveLength(1);
  });

  it('sends JSON headers first, lets the caller win, and sends the body as UTF-8', async () => {
    server.requests.length = 0;
    await request('/ok', {
      method: 'POST',
      headers: { accept: 'text/plain', Authorization: 'Bearer t' },
      body: '{"name":"Zoë"}',
    });
    await request('/ok');
    const [post, get] = server.requests;
    expect(post!.method).toBe('POST');
    const ours = new Set(['content-type', 'accept', 'authorization']);
    expect(post!.headers.filter(([n]) => ours.has(n.toLowerCase()))).toEqual([
      ['Content-Type', 'application/json'],
      ['accept', 'text/plain'],
      ['Authorization', 'Bearer t'],
    ]);
    expect(post!.body).toBe('{"name":"Zoë"}');
    expect(get!.method).toBe('GET');
    expect(get!.body).toBe('');
  });

  it('reports an unreachable service with status 0', async () => {
    installBridge(createFakeBridge({ apiUrl: 'http://127.0.0.1:1/api' }));
    const error = await request('/auth/login', { method: 'POST', body: '{}' }).catch(
      (e: unknown) => e,
    );
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({
      status: 0,
      message: 'Could not reach Orvelle. Check your connection.',
    });
  });
});
