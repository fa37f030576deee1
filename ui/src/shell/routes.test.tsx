import { render, screen } from '@testing-library/react';
import { MemoryRouter, useParams, useRoutes } from 'react-router-dom';
import { describe, expect, it } from 'vitest';
import { buildRoutes, type AppRoute } from './routes';

function ItemScreen() {
  return <p>item {useParams().id}</p>;
}

const screens: AppRoute[] = [
  { path: '/', element: <p>home screen</p> },
  { path: 'vault', element: <p>vault list</p> },
  { path: 'vault/items/:id', element: <ItemScreen /> },
  { path: 'team/*', element: <p>team screens</p> },
];

function Table() {
  return useRoutes(buildRoutes(screens));
}

describe('route table', () => {
  it.each([
    ['/', 'home screen'],
    ['/vault', 'vault list'],
    ['/VAULT/', 'vault list'],
    ['/vault/items/17', 'item 17'],
    ['/vault/items/new', 'This page is not available yet.'],
    ['/vault/items/17/edit', 'This page is not available yet.'],
    ['/team/4/collections/9/new-item', 'team screens'],
    ['/Settings/', 'This page is not available yet.'],
    ['/join-org/5', 'This page is not available yet.'],
    ['/vaults/2', 'This page is not available yet.'],
    ['/vault-x', 'Page not found.'],
    ['/settings/extra', 'Page not found.'],
  ])('%s shows %s', (path, text) => {
    render(
      <MemoryRouter initialEntries={[path]}>
        <Table />
      </MemoryRouter>,
    );
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('offers a way home from a placeholder', () => {
    render(
      <MemoryRouter initialEntries={['/nowhere']}>
        <Table />
      </MemoryRouter>,
    );
    expect(screen.getByRole('link', { name: 'Back to Home' })).toHaveAttribute('href', '/');
  });
});
