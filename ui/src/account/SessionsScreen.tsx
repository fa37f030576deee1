import './account.css';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  apiErrorMessage,
  listPreviousSessions,
  listSessions,
  revokeOtherSessions,
  revokeSession,
} from '@/api';
import { Button, Card, DataTable, Dialog, useToast, type DataColumn } from '@/kit';
import { useRouteContext } from '@/shell';
import { readSessions, sessionDate, type SessionRecord } from './sessionRecords';

export const SESSIONS_LOAD_FAILED = 'Could not load sessions.';
export const PREVIOUS_LOAD_FAILED = 'Could not load previous sessions.';
export const REVOKE_FAILED = 'Could not revoke that session.';
export const REVOKE_ALL_FAILED = 'Could not revoke other sessions.';

interface ListState {
  rows: SessionRecord[];
  loading: boolean;
  error: string | null;
}

const EMPTY_LIST: ListState = { rows: [], loading: true, error: null };

/**
 * Loads one of the two lists. Only the answer to the latest load is shown: reloads overlap (a
 * revoke reloads while the first load may still run), and an older answer arriving last would
 * put back rows that have ended. Answers after the screen went away are dropped too.
 */
function useSessionList(token: string, load: (token: string) => Promise<unknown>, failed: string) {
  const [state, setState] = useState<ListState>(EMPTY_LIST);
  const live = useRef(true);
  const latest = useRef(0);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    const mine = ++latest.current;
    const current = () => live.current && mine === latest.current;
    setState((shown) => ({ ...shown, loading: true, error: null }));
    try {
      const rows = readSessions(await load(token));
      if (current()) setState({ rows, loading: false, error: null });
    } catch (error) {
      if (current())
        setState((shown) => ({
          ...shown,
          loading: false,
          error: apiErrorMessage(error, failed),
        }));
    }
  }, [token, load, failed]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // A change made here is newer than any answer still on its way: those are dropped.
  const edit = useCallback((change: (rows: SessionRecord[]) => SessionRecord[]) => {
    latest.current++;
    setState((shown) => ({ ...shown, rows: change(shown.rows), loading: false }));
  }, []);

  return { state, edit, reload };
}

function DeviceCell({ session, muted }: { session: SessionRecord; muted?: boolean }) {
  return (
    <span
      className={
        muted
          ? 'account-sessions__device account-sessions__device--muted'
          : 'account-sessions__device'
      }
      title={session.user_agent || undefined}
    >
      {session.device_name || 'Unknown device'}
    </span>
  );
}

function SessionTable({
  label,
  state,
  columns,
  emptyMessage,
}: {
  label: string;
  state: ListState;
  columns: readonly DataColumn<SessionRecord>[];
  emptyMessage: string;
}) {
  return (
    <Card className="account-sessions__card">
      {state.error !== null ? (
        <p className="account-sessions__error">{state.error}</p>
      ) : (
        <DataTable
          aria-label={label}
          columns={columns}
          rows={state.rows}
          rowKey={(row) => row.id}
          emptyMessage={state.loading ? 'Loading…' : emptyMessage}
        />
      )}
    </Card>
  );
}

/** Devices signed in to the account, signing them out, and the history of ended sessions. */
export function SessionsScreen() {
  const { session } = useRouteContext();
  const token = session.token;
  const { showToast } = useToast();
  const active = useSessionList(token, listSessions, SESSIONS_LOAD_FAILED);
  const previous = useSessionList(token, listPreviousSessions, PREVIOUS_LOAD_FAILED);
  const [chosen, setChosen] = useState<SessionRecord | null>(null);
  const [revoking, setRevoking] = useState(false);
  const [allOpen, setAllOpen] = useState(false);
  const [revokingAll, setRevokingAll] = useState(false);

  const hasOthers = active.state.rows.some((row) => !row.is_current);

  const revokeChosen = async () => {
    if (!chosen) return;
    setRevoking(true);
    try {
      await revokeSession(token, chosen.id);
      active.edit((rows) => rows.filter((row) => row.id !== chosen.id));
      showToast('Session revoked.', 'success');
      setChosen(null);
      void previous.reload();
    } catch (error) {
      showToast(apiErrorMessage(error, REVOKE_FAILED), 'danger');
      // Most often it ended elsewhere meanwhile: show the list as the service has it now.
      void active.reload();
      void previous.reload();
    } finally {
      setRevoking(false);
    }
  };

  const revokeAll = async () => {
    setRevokingAll(true);
    try {
      await revokeOtherSessions(token);
      active.edit((rows) => rows.filter((row) => row.is_current));
      showToast('All other sessions were revoked.', 'success');
      setAllOpen(false);
      void previous.reload();
    } catch (error) {
      showToast(apiErrorMessage(error, REVOKE_ALL_FAILED), 'danger');
    } finally {
      setRevokingAll(false);
    }
  };

  const activeColumns: DataColumn<SessionRecord>[] = [
    { key: 'device', header: 'Device', cell: (row) => <DeviceCell session={row} /> },
    { key: 'ip', header: 'IP address', cell: (row) => row.ip_address || 'None' },
    { key: 'active', header: 'Last active', cell: (row) => sessionDate(row.last_active_at) },
    {
      key: 'current',
      header: '',
      cell: (row) =>
        row.is_current ? <span className="account-sessions__pill">This device</span> : null,
    },
    {
      key: 'revoke',
      header: '',
      className: 'account-sessions__end',
      cell: (row) => (
        <Button variant="danger" size="sm" disabled={row.is_current} onClick={() => setChosen(row)}>
          Revoke
        </Button>
      ),
    },
  ];

  const previousColumns: DataColumn<SessionRecord>[] = [
    { key: 'device', header: 'Device', cell: (row) => <DeviceCell session={row} muted /> },
    { key: 'ip', header: 'IP address', cell: (row) => row.ip_address || 'None' },
    { key: 'active', header: 'Last active', cell: (row) => sessionDate(row.last_active_at) },
    { key: 'ended', header: 'Ended', cell: (row) => sessionDate(row.ended_at) },
  ];

  // The row may have gone with a reload after a failed revoke; the dialog goes with it.
  const shownChosen =
    chosen && active.state.rows.some((row) => row.id === chosen.id) ? chosen : null;

  return (
    <div className="account-screen account-screen--wide">
      <header className="account-sessions__heading">
        <div>
          <h1 className="account-screen__title">Sessions</h1>
          <p className="account-screen__lead">Devices currently signed in to your account.</p>
        </div>
        <Button
          variant="secondary"
          disabled={!hasOthers || revokingAll}
          onClick={() => setAllOpen(true)}
        >
          Revoke all other sessions
        </Button>
      </header>
      <SessionTable
        label="Active sessions"
        state={active.state}
        columns={activeColumns}
        emptyMessage="No active sessions."
      />
      <section className="account-section" aria-labelledby="previous-sessions-title">
        <div>
          <h2 id="previous-sessions-title" className="account-sessions__subtitle">
            Previous sessions
          </h2>
          <p className="account-screen__lead">
            A read-only history of sessions that have since ended.
          </p>
        </div>
        <SessionTable
          label="Previous sessions"
          state={previous.state}
          columns={previousColumns}
          emptyMessage="No previous sessions."
        />
      </section>

      <Dialog
        open={shownChosen !== null}
        onClose={() => !revoking && setChosen(null)}
        size="sm"
        title="Revoke this session?"
        footer={
          <>
            <Button variant="secondary" disabled={revoking} onClick={() => setChosen(null)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={revoking} onClick={() => void revokeChosen()}>
              {revoking ? 'Revoking…' : 'Revoke session'}
            </Button>
          </>
        }
      >
        <p className="account-card__line">
          <span className="account-sessions__name">
            {shownChosen?.device_name || 'This device'}
          </span>
          {' will be signed out immediately.'}
        </p>
      </Dialog>

      <Dialog
        open={allOpen}
        onClose={() => !revokingAll && setAllOpen(false)}
        size="sm"
        title="Revoke all other sessions?"
        footer={
          <>
            <Button variant="secondary" disabled={revokingAll} onClick={() => setAllOpen(false)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={revokingAll} onClick={() => void revokeAll()}>
              {revokingAll ? 'Revoking…' : 'Revoke all others'}
            </Button>
          </>
        }
      >
        <p className="account-card__line">
          Every other device signed in to your account will be signed out immediately. This device
          stays signed in.
        </p>
      </Dialog>
    </div>
  );
}
