import { Button, DataTable, formatDay, parseDate, type DataColumn } from '@/kit';
import { roleLabel, sameUser, type MemberRecord, type UserId } from '../orgKeys/records';

interface MemberTableProps {
  members: readonly MemberRecord[];
  loading: boolean;
  myId: UserId | null;
  /** The viewer is an owner or admin. */
  manager: boolean;
  /** Rows (user ids as text) whose role change or removal runs. */
  changing: ReadonlySet<string>;
  removing: ReadonlySet<string>;
  onChangeRole(member: MemberRecord, role: string): void;
  onRemove(member: MemberRecord): void;
}

function joined(value: string | null): string {
  const date = parseDate(value);
  return date ? formatDay(date) : 'None';
}

/** The members with their roles; managers change roles and remove anyone but the owner. */
export function MemberTable({
  members,
  loading,
  myId,
  manager,
  changing,
  removing,
  onChangeRole,
  onRemove,
}: MemberTableProps) {
  const columns: DataColumn<MemberRecord>[] = [
    {
      key: 'member',
      header: 'Member',
      cell: (m) => (myId !== null && sameUser(m.id, myId) ? `${m.email} (you)` : m.email),
    },
    {
      key: 'role',
      header: 'Role',
      cell: (m) =>
        manager && m.role !== 'owner' ? (
          <select
            className="kit-field__input"
            aria-label={`Role of ${m.email}`}
            value={m.role}
            disabled={changing.has(String(m.id))}
            onChange={(event) => onChangeRole(m, event.target.value)}
          >
            <option value="member">Member</option>
            <option value="admin">Admin</option>
          </select>
        ) : (
          roleLabel(m.role)
        ),
    },
    { key: 'joined', header: 'Joined', cell: (m) => joined(m.joinedAt) },
    {
      key: 'actions',
      header: <span className="teams-visually-hidden">Actions</span>,
      className: 'teams-row-actions',
      cell: (m) => (
        <Button
          size="sm"
          variant="danger"
          aria-label={`Remove ${m.email}`}
          disabled={!manager || m.role === 'owner' || removing.has(String(m.id))}
          onClick={() => onRemove(m)}
        >
          {removing.has(String(m.id)) ? 'Removing…' : 'Remove'}
        </Button>
      ),
    },
  ];
  return (
    <DataTable
      aria-label="Members"
      columns={columns}
      rows={members}
      rowKey={(m) => String(m.id)}
      emptyMessage={loading ? 'Loading…' : 'No members yet.'}
    />
  );
}
