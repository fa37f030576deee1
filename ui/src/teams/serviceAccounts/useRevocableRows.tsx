import { useCallback, useEffect, useState } from 'react';
import { apiErrorMessage } from '@/api';
import { Button, showToast, type DataColumn } from '@/kit';
import { useRouteContext } from '@/shell';

export type RowsState<Row> =
  { status: 'loading' } | { status: 'error'; message: string } | { status: 'ready'; rows: Row[] };

/** What one kind of credential needs; a module constant, so it never changes between renders. */
export interface RevocableKind<Row> {
  list(token: string, orgId: string): Promise<unknown>;
  readRows(answer: unknown): Row[];
  rowId(row: Row): string;
  revoke(token: string, orgId: string, row: Row): Promise<unknown>;
  /** Fixed sentences, shown when the service gives no message of its own. */
  loadFailure: string;
  createFailure: string;
  revokeFailure: string;
  /** The success toast of a revocation. */
  revoked: string;
}

export interface RevocableRows<Row> {
  state: RowsState<Row>;
  creating: boolean;
  /** The create form's error line. */
  error: string;
  showError(message: string): void;
  /** Runs a creation with its busy mark; success reloads the table, failure fills the error line. */
  create(work: () => Promise<void>): Promise<void>;
  revoking(row: Row): boolean;
  revokeRow(row: Row): Promise<void>;
}

/**
 * An organization's credential list (service accounts, OAuth clients): loads it, creates with a
 * busy mark and an error line, and revokes row by row, each row busy while its own runs.
 */
export function useRevocableRows<Row>(kind: RevocableKind<Row>, orgId: string): RevocableRows<Row> {
  const { session } = useRouteContext();
  const [state, setState] = useState<RowsState<Row>>({ status: 'loading' });
  const [reloads, setReloads] = useState(0);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let current = true;
    kind.list(session.token, orgId).then(
      (answer) => current && setState({ status: 'ready', rows: kind.readRows(answer) }),
      (failure: unknown) =>
        current &&
        setState({ status: 'error', message: apiErrorMessage(failure, kind.loadFailure) }),
    );
    return () => {
      current = false;
    };
  }, [kind, session.token, orgId, reloads]);

  async function create(work: () => Promise<void>) {
    if (creating) return;
    setCreating(true);
    setError('');
    try {
      await work();
      setReloads((n) => n + 1);
    } catch (failure) {
      setError(apiErrorMessage(failure, kind.createFailure));
    } finally {
      setCreating(false);
    }
  }

  async function revokeRow(row: Row) {
    const id = kind.rowId(row);
    setBusy((set) => new Set(set).add(id));
    try {
      await kind.revoke(session.token, orgId, row);
      setState((s) =>
        s.status === 'ready' ? { ...s, rows: s.rows.filter((r) => kind.rowId(r) !== id) } : s,
      );
      showToast(kind.revoked, 'success');
    } catch (failure) {
      showToast(apiErrorMessage(failure, kind.revokeFailure), 'danger');
    } finally {
      setBusy((set) => {
        const next = new Set(set);
        next.delete(id);
        return next;
      });
    }
  }

  const revoking = useCallback((row: Row) => busy.has(kind.rowId(row)), [busy, kind]);
  return { state, creating, error, showError: setError, create, revoking, revokeRow };
}

/** The last column of a credential table: a small danger "Revoke" button per row. */
export function revokeColumn<Row>(
  rows: RevocableRows<Row>,
  name: (row: Row) => string,
): DataColumn<Row> {
  return {
    key: 'revoke',
    header: <span className="teams-visually-hidden">Actions</span>,
    className: 'teams-row-actions',
    cell: (r) => (
      <Button
        size="sm"
        variant="danger"
        aria-label={`Revoke ${name(r)}`}
        disabled={rows.revoking(r)}
        onClick={() => void rows.revokeRow(r)}
      >
        {rows.revoking(r) ? 'Revoking…' : 'Revoke'}
      </Button>
    ),
  };
}
