import { useEffect, useState } from 'react';
import { apiErrorMessage } from '@/api';
import { clipboardWriteText } from '@/bridge';
import { Button, Card, DataTable, Dialog, showToast, type DataColumn } from '@/kit';
import { useRouteContext } from '@/shell';
import { loadVaultItems, type VaultItem } from '@/vault';
import { linkDate } from './linkDates';
import { listRecords, openLink, withOpenedNames, type ShareLinkRecord } from './linkStore';
import { ShareForm } from './ShareForm';
import {
  createShareLink,
  revokeShareLink,
  UnrecordedShareLinkError,
  type ShareOptions,
} from './shareLinks';
import './sharing.css';

type ItemsState =
  | { status: 'loading' }
  | { status: 'error'; message: string }
  | { status: 'ready'; items: VaultItem[] };

/** Route `shared`: make links to single items, copy them again and revoke them. */
export function SharedLinksScreen() {
  const { session, encKey } = useRouteContext();
  const [itemsState, setItemsState] = useState<ItemsState>({ status: 'loading' });
  const [records, setRecords] = useState<ShareLinkRecord[] | null>(null);
  const [latest, setLatest] = useState<ShareLinkRecord | null>(null);
  const [revoking, setRevoking] = useState<ShareLinkRecord | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let current = true;
    // Stored names are sealed: the table appears once they are open.
    void withOpenedNames(listRecords(session.email), encKey).then((opened) => {
      if (!current) return;
      const stored = new Set(opened.map((record) => record.uuid));
      // A link made while the names were opening is in both lists: keep one.
      setRecords((shown) => [
        ...(shown ?? []).filter((record) => !stored.has(record.uuid)),
        ...opened,
      ]);
    });
    return () => {
      current = false;
    };
  }, [session.email, encKey]);

  useEffect(() => {
    let current = true;
    loadVaultItems(session.token, encKey).then(
      (items) => current && setItemsState({ status: 'ready', items }),
      (error: unknown) =>
        current &&
        setItemsState({
          status: 'error',
          message: apiErrorMessage(error, 'Could not load your vault items.'),
        }),
    );
    return () => {
      current = false;
    };
  }, [session.token, encKey]);

  async function create(item: VaultItem, options: ShareOptions) {
    let record: ShareLinkRecord;
    try {
      record = await createShareLink(session.token, session.email, encKey, item, options);
    } catch (failure) {
      // A link that is live without a record is listed for this visit, so it can be revoked.
      const live = failure instanceof UnrecordedShareLinkError ? failure.live : null;
      if (live) setRecords((list) => [live, ...(list ?? [])]);
      throw failure;
    }
    setRecords((list) => [record, ...(list ?? [])]);
    setLatest(record);
    showToast('Share link created.', 'success');
  }

  async function copy(record: ShareLinkRecord) {
    try {
      // Records made in this visit hold the link itself; stored ones hold it sealed.
      const link = record === latest ? record.viewUrl : await openLink(record.viewUrl, encKey);
      if (link === '') throw new Error('No link to copy.');
      await clipboardWriteText(link);
      showToast('Link copied to clipboard.', 'success');
    } catch {
      showToast('Could not copy the link.', 'danger');
    }
  }

  async function revoke() {
    if (!revoking) return;
    setBusy(true);
    try {
      await revokeShareLink(session.token, revoking.uuid);
      setRecords((list) => (list ?? []).filter((record) => record.uuid !== revoking.uuid));
      if (latest?.uuid === revoking.uuid) setLatest(null);
      setRevoking(null);
      showToast('Share link revoked.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, 'Could not revoke the share link.'), 'danger');
    } finally {
      setBusy(false);
    }
  }

  const columns: DataColumn<ShareLinkRecord>[] = [
    { key: 'item', header: 'Item', cell: (r) => r.itemName },
    { key: 'created', header: 'Created', cell: (r) => linkDate(r.createdAt) },
    { key: 'expires', header: 'Expires', cell: (r) => linkDate(r.expiresAt) },
    { key: 'pin', header: 'PIN', cell: (r) => (r.hasPin ? 'Yes' : 'No') },
    { key: 'once', header: 'One-time', cell: (r) => (r.oneTime ? 'Yes' : 'No') },
    {
      key: 'actions',
      header: <span className="sharing-visually-hidden">Actions</span>,
      className: 'sharing-actions',
      cell: (r) => (
        <>
          <Button size="sm" variant="secondary" onClick={() => void copy(r)}>
            Copy link
          </Button>
          <Button size="sm" variant="danger" onClick={() => setRevoking(r)}>
            Revoke
          </Button>
        </>
      ),
    },
  ];

  return (
    <div className="sharing-page">
      <h1 className="sharing-title">Shared links</h1>
      <p className="sharing-subtitle">
        Create a link that lets anyone with it view a single vault item, without giving them access
        to the rest of your vault.
      </p>
      <Card className="sharing-card">
        {itemsState.status === 'loading' && <p>Loading…</p>}
        {itemsState.status === 'error' && <p className="sharing-error">{itemsState.message}</p>}
        {itemsState.status === 'ready' &&
          (itemsState.items.length === 0 ? (
            <p>Add a vault item before creating a share link.</p>
          ) : (
            <ShareForm items={itemsState.items} onCreate={create} />
          ))}
      </Card>
      {latest && (
        <Card className="sharing-card sharing-latest">
          <p className="sharing-latest__title">
            Share this link — it won&apos;t be shown again here.
          </p>
          <p className="sharing-latest__link">{latest.viewUrl}</p>
          <Button variant="secondary" onClick={() => void copy(latest)}>
            Copy
          </Button>
        </Card>
      )}
      {records === null ? (
        <p>Loading…</p>
      ) : (
        <DataTable
          aria-label="Share links"
          columns={columns}
          rows={records}
          rowKey={(r) => r.uuid}
          emptyMessage="You haven't created any share links yet."
        />
      )}
      <Dialog
        open={revoking !== null}
        onClose={() => !busy && setRevoking(null)}
        title="Revoke this share link?"
        size="sm"
        footer={
          <>
            <Button variant="secondary" disabled={busy} onClick={() => setRevoking(null)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={busy} onClick={() => void revoke()}>
              {busy ? 'Revoking…' : 'Revoke link'}
            </Button>
          </>
        }
      >
        <p>
          Anyone with this link will immediately lose access to{' '}
          <strong>{revoking?.itemName}</strong>. This can&apos;t be undone.
        </p>
      </Dialog>
    </div>
  );
}
