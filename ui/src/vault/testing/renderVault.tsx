// Test support: the vault's routes with a route context and a toast area, as the shell mounts
// them, plus a probe that shows the current path.
import { render } from '@testing-library/react';
import type { ReactNode } from 'react';
import { MemoryRouter, useLocation, useRoutes, type RouteObject } from 'react-router-dom';
import { ToastArea } from '@/kit';
import type { RouteContext } from '@/shell';
// The provider is the shell's; tests mount the vault without the whole unlocked layout.
import { RouteContextContext } from '@/shell';
import { vaultRoutes } from '../routes';

function LocationProbe() {
  const location = useLocation();
  return <output data-testid="location">{location.pathname}</output>;
}

function Routes({ extra }: { extra?: ReactNode }) {
  const routes: RouteObject[] = [
    ...(vaultRoutes as RouteObject[]),
    { path: '*', element: <p>elsewhere</p> },
  ];
  return (
    <>
      {useRoutes(routes)}
      <LocationProbe />
      {extra}
    </>
  );
}

/** Renders the vault at `path`; `changeContext` swaps the route context in place, as the shell does. */
export function renderVault(path: string, context: RouteContext, extra?: ReactNode) {
  const tree = (value: RouteContext) => (
    <ToastArea>
      <RouteContextContext.Provider value={value}>
        <MemoryRouter initialEntries={[path]}>
          <Routes extra={extra} />
        </MemoryRouter>
      </RouteContextContext.Provider>
    </ToastArea>
  );
  const result = render(tree(context));
  return { ...result, changeContext: (next: RouteContext) => result.rerender(tree(next)) };
}
