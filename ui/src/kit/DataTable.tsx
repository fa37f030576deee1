import type { Key, ReactNode } from 'react';
import { classNames } from './classNames';

export interface DataColumn<Row> {
  key: string;
  header: ReactNode;
  cell: (row: Row) => ReactNode;
  /** Class of this column's body cells. */
  className?: string;
}

export interface DataTableProps<Row> {
  columns: readonly DataColumn<Row>[];
  rows: readonly Row[];
  rowKey: (row: Row) => Key;
  /** Shown across all columns when there are no rows. */
  emptyMessage: ReactNode;
  className?: string;
  /** Names the table for assistive technology. */
  'aria-label'?: string;
}

/** A plain table that scrolls sideways when it is wider than its container. */
export function DataTable<Row>({
  columns,
  rows,
  rowKey,
  emptyMessage,
  className,
  'aria-label': ariaLabel,
}: DataTableProps<Row>) {
  return (
    <div className={classNames('kit-table-wrap', className)}>
      <table className="kit-table" aria-label={ariaLabel}>
        <thead>
          <tr>
            {columns.map((column) => (
              <th key={column.key} scope="col">
                {column.header}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 ? (
            <tr>
              <td className="kit-table__empty" colSpan={Math.max(columns.length, 1)}>
                {emptyMessage}
              </td>
            </tr>
          ) : (
            rows.map((row) => (
              <tr key={rowKey(row)}>
                {columns.map((column) => (
                  <td key={column.key} className={column.className}>
                    {column.cell(row)}
                  </td>
                ))}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
