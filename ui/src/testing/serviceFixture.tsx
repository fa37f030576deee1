// Test support for screens against the reference service: one service (and, when asked, the test
// proxy in front of it) per test file, accounts signed in once, a fresh fake host bridge and a clean
// page before every test, and a way to mount a screen as one of the accounts. A file that used to
// repeat that set-up now says only what differs: the service's options and who signs in.
import { cleanup, configure, render, type RenderResult } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterAll, beforeAll, beforeEach, describe } from 'vitest';
import { installBridge } from '@/bridge';
import { createFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ToastArea } from '@/kit';
// The provider is the shell's; tests mount a screen without the whole unlocked layout.
import { RouteContextContext, type RouteContext } from '@/shell';
import {
  noticeServiceMissing,
  referenceServiceBinary,
  startReferenceService,
  type ReferenceService,
} from './referenceService';
import { signInTestAccount, type TestAccount } from './serviceAccount';
import { startServiceProxy, type ServiceProxy } from './serviceProxy';

/** The master password of every account a fixture makes. */
export const FIXTURE_PASSWORD = 'correct horse battery staple';

export interface ServiceFixtureOptions {
  /** Extra start options of the service; a function is called once the test page exists. */
  serviceArgs?: readonly string[] | (() => readonly string[]);
  /** Puts the test proxy between the page and the service (`fixture.proxy`). */
  proxy?: boolean;
  /** Verified accounts made and signed in before the first test, by e-mail address. */
  accounts?: readonly string[];
  /** How long a test (and the set-up) may take; 120 s by default. */
  timeout?: number;
  /** How long `findBy…` and `waitFor` wait; 15 s by default. */
  asyncUtilTimeout?: number;
}

export interface ServiceFixture {
  readonly service: ReferenceService;
  /** The test proxy; only with `proxy: true`. Its rule is cleared before every test. */
  readonly proxy: ServiceProxy;
  /** The API base the page uses: the proxy's when there is one. */
  readonly apiUrl: string;
  /** The fake host bridge of the current test, installed before it starts. */
  readonly bridge: FakeBridge;
  /** An account made by the fixture, signed in once for the whole file. */
  account(email: string): TestAccount;
  /** What the shell would hand a screen for that account. */
  contextOf(email: string): RouteContext;
  /** Mounts a screen as that account (the first by default), with toasts and a router. */
  renderScreen(element: ReactElement, options?: { as?: string; route?: string }): RenderResult;
}

/**
 * A `describe` block whose tests run against their own reference service. Without a built
 * service the block is skipped with a visible notice naming `title`.
 */
export function describeWithService(
  title: string,
  options: ServiceFixtureOptions,
  body: (fixture: ServiceFixture) => void,
): void {
  const binary = referenceServiceBinary();
  if (!binary) noticeServiceMissing(title);
  const timeout = options.timeout ?? 120_000;

  describe.skipIf(!binary)(title, { timeout }, () => {
    let service: ReferenceService | undefined;
    let proxy: ServiceProxy | undefined;
    let bridge: FakeBridge | undefined;
    const accounts = new Map<string, TestAccount>();

    const fixture: ServiceFixture = {
      get service() {
        return required(service, 'service');
      },
      get proxy() {
        return required(proxy, 'proxy (ask for it with proxy: true)');
      },
      get apiUrl() {
        return proxy?.apiUrl ?? required(service, 'service').apiUrl;
      },
      get bridge() {
        return required(bridge, 'bridge');
      },
      account(email) {
        return required(accounts.get(email), `account ${email}`);
      },
      contextOf(email) {
        const account = fixture.account(email);
        return {
          session: { token: account.token, email: account.email, salt: '', kdfIterations: 0 },
          encKey: account.encKey,
        };
      },
      renderScreen(element, { as, route } = {}) {
        const email = as ?? options.accounts?.[0];
        if (!email) throw new Error('The fixture has no account to render the screen as.');
        return render(
          <ToastArea>
            <RouteContextContext.Provider value={fixture.contextOf(email)}>
              <MemoryRouter initialEntries={route ? [route] : undefined}>{element}</MemoryRouter>
            </RouteContextContext.Provider>
          </ToastArea>,
        );
      },
    };

    beforeAll(async () => {
      configure({ asyncUtilTimeout: options.asyncUtilTimeout ?? 15_000 });
      const args =
        typeof options.serviceArgs === 'function' ? options.serviceArgs() : options.serviceArgs;
      service = await startReferenceService(binary!, args ?? []);
      if (options.proxy) proxy = await startServiceProxy(service.apiUrl);
      for (const email of options.accounts ?? []) {
        service.createAccount(email, FIXTURE_PASSWORD, { verified: true });
        accounts.set(email, await signInTestAccount(service.apiUrl, email, FIXTURE_PASSWORD));
      }
    }, timeout);
    afterAll(async () => {
      await proxy?.stop();
      await service?.stop();
    });
    beforeEach(() => {
      cleanup();
      if (proxy) proxy.rule = null;
      bridge = createFakeBridge({ apiUrl: fixture.apiUrl });
      installBridge(bridge);
    });

    body(fixture);
  });
}

function required<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`The test fixture's ${what} is not ready.`);
  return value;
}
