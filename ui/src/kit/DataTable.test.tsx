import { render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { DataTable, type DataColumn } from './DataTable';

interface Member {
  id: number;
  email: string;
  role: string;
}

const COLUMNS: DataColumn<Member>[] = [
  { key: 'email', header: 'Email', cell: (row) => row.email },
  { key: 'role', header: 'Role', cell: (row) => <strong>{row.role}</strong>, className: 'role' },
  { key: 'actions', header: '', cell: (row) => <button type="button">Remove {row.email}</button> },
];

describe('DataTable', () => {
  it('draws one row per record with each column’s cell', () => {
    const rows = [
      { id: 1, email: 'ada@example.com', role: 'Owner' },
      { id: 2, email: 'bob@example.com', role: 'Member' },
    ];
    render(
      <DataTable columns={COLUMNS} rows={rows} rowKey={(row) => row.id} emptyMessage="None." />,
    );
    const [header, ...body] = screen.getAllByRole('row');
    expect(
      within(header!)
        .getAllByRole('columnheader')
        .map((cell) => cell.textContent),
    ).toEqual(['Email', 'Role', '']);
    expect(
      body.map((row) =>
        within(row)
          .getAllByRole('cell')
          .map((cell) => cell.textContent),
      ),
    ).toEqual([
      ['ada@example.com', 'Owner', 'Remove ada@example.com'],
      ['bob@example.com', 'Member', 'Remove bob@example.com'],
    ]);
    expect(within(body[0]!).getAllByRole('cell')[1]).toHaveClass('role');
    expect(screen.queryByText('None.')).not.toBeInTheDocument();
  });

  it('shows the empty message in one cell across all columns when there are no rows', () => {
    render(
      <DataTable
        columns={COLUMNS}
        rows={[]}
        rowKey={(row) => row.id}
        emptyMessage="No members yet."
      />,
    );
    const cells = within(screen.getAllByRole('rowgroup')[1]!).getAllByRole('cell');
    expect(cells).toHaveLength(1);
    expect(cells[0]).toHaveTextContent('No members yet.');
    expect(cells[0]).toHaveAttribute('colspan', '3');
    expect(screen.getAllByRole('columnheader')).toHaveLength(3);
  });
});
