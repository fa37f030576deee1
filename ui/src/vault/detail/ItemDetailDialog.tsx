import { useCallback, useContext, useState } from 'react';
import { useNavigate, useOutletContext, useParams } from 'react-router-dom';
import { BinIcon, Button, CopyIcon, Dialog, showToast, StatusBadge } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  copyWithToast,
  errorMessage,
  type FieldDefinition,
  fieldText,
  ItemIcon,
  itemTypeInfo,
  splitCode,
  CollectionItemOpenerContext,
  ItemChangedError,
  loadItemForDetail,
  openRecordForDetail,
  setItemArchived,
  useTotpTicker,
  useVaultItem,
  useWriteControl,
  type VaultItem,
} from '../items';
import { HiddenValue } from './HiddenValue';
import { useMayChangeItem } from './itemAccess';
import type { VaultListOutletContext } from '../list';

function CopyButton({ label, value, name }: { label: string; value: string; name?: string }) {
  const text = name ?? `Copy ${label}`;
  return (
    <button
      type="button"
      className="vault-icon-button"
      title={text}
      aria-label={text}
      onClick={() => void copyWithToast(value, label)}
    >
      <CopyIcon size={16} />
    </button>
  );
}

function FieldRow({
  field,
  value,
  revealed,
}: {
  field: FieldDefinition;
  value: string;
  revealed: boolean;
}) {
  return (
    <div className="vault-field">
      <div className="vault-field__body">
        <div className="vault-field__label">{field.label}</div>
        <div className="vault-field__value">
          {field.kind === 'password' ? <HiddenValue value={value} revealed={revealed} /> : value}
        </div>
      </div>
      <CopyButton label={field.label} value={value} />
    </div>
  );
}

function CodeRow({ code, revealed }: { code: string; revealed: boolean }) {
  return (
    <div className="vault-field">
      <div className="vault-field__body">
        <div className="vault-field__label">Current code</div>
        <div className="vault-field__value">
          <HiddenValue value={splitCode(code)} revealed={revealed} large />
        </div>
      </div>
      <CopyButton label="Code" value={code} name="Copy code" />
    </div>
  );
}

const VIEW_ONLY =
  "You can view this item. Only the collection's editors and managers can change it.";

function ItemBody({
  item,
  onDeleted,
  onChangedElsewhere,
}: {
  item: VaultItem;
  onDeleted: () => void;
  /** A write was refused: the item as the service holds it now replaces the one shown. */
  onChangedElsewhere: (current: VaultItem) => void;
}) {
  const { session, encKey } = useRouteContext();
  const openCollectionItem = useContext(CollectionItemOpenerContext);
  const navigate = useNavigate();
  const [revealed, setRevealed] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const secret = fieldText(item.data, 'totpSecret');
  const ticker = useTotpTicker(secret);
  const info = itemTypeInfo(item.type);
  const mayChange = useMayChangeItem(session.token, item);
  const writeControl = useWriteControl();

  const archived = item.archivedAt !== null;

  const remove = async () => {
    setDeleting(true);
    setNotice(null);
    try {
      if (await setItemArchived(session.token, item, true)) {
        showToast('Item moved to archive.', 'success');
        onDeleted();
        return;
      }
      showToast('Could not delete this item.', 'danger');
    } catch (error) {
      if (error instanceof ItemChangedError) {
        setNotice(error.message);
        const current = await openRecordForDetail(
          session.token,
          encKey,
          error.current,
          openCollectionItem,
        ).catch(() => null);
        if (current) onChangedElsewhere(current);
      } else {
        showToast(errorMessage(error, 'Could not delete this item.'), 'danger');
      }
    }
    setDeleting(false);
  };

  return (
    <div className="vault-detail">
      <div className="vault-detail__type">{info.label}</div>
      <div className="vault-detail__status">
        <StatusBadge status={revealed ? 'unlocked' : 'locked'} />
        {archived && <StatusBadge label="Archived" tone="warning" />}
        <Button variant="secondary" size="sm" onClick={() => setRevealed((r) => !r)}>
          {revealed ? 'Hide' : 'Reveal'}
        </Button>
      </div>
      <div>
        {info.fields
          .filter((field) => field.key !== 'name')
          .map((field) => {
            const value = fieldText(item.data, field.key);
            const codeRow =
              field.key === 'totpSecret' && secret !== '' && ticker.code ? (
                <CodeRow key="code" code={ticker.code} revealed={revealed} />
              ) : null;
            return [
              codeRow,
              value !== '' ? (
                <FieldRow key={field.key} field={field} value={value} revealed={revealed} />
              ) : null,
            ];
          })}
      </div>
      {mayChange === false && <p className="vault-muted">{VIEW_ONLY}</p>}
      {notice && (
        <p className="vault-error" role="alert">
          {notice}
        </p>
      )}
      <div className="vault-detail__actions">
        {/* A collection item is sealed under its own key, which the editor does not use. */}
        {item.collections.length === 0 && (
          <Button
            variant="secondary"
            {...writeControl()}
            onClick={() => navigate(`/vault/items/${encodeURIComponent(String(item.id))}/edit`)}
          >
            Edit
          </Button>
        )}
        {/* An archived item is brought back from the archive page, never toggled from here. */}
        {!archived && mayChange === true && (
          <Button
            variant="ghost"
            icon={<BinIcon size={16} />}
            {...writeControl(deleting)}
            onClick={() => void remove()}
          >
            {deleting ? 'Deleting…' : 'Delete'}
          </Button>
        )}
      </div>
    </div>
  );
}

/** One item over the vault list: values hidden until revealed, copy, edit and delete. */
export function ItemDetailDialog() {
  const { id = '' } = useParams();
  const navigate = useNavigate();
  const outlet = useOutletContext<VaultListOutletContext | undefined>();
  const openCollectionItem = useContext(CollectionItemOpenerContext);
  const load = useCallback(
    (token: string, encKey: CryptoKey, itemId: string | number) =>
      loadItemForDetail(token, encKey, itemId, openCollectionItem),
    [openCollectionItem],
  );
  const loaded = useVaultItem(id, 'Could not open this item.', load);
  // The record as a refused write said it is now, shown instead of the one loaded.
  const [current, setCurrent] = useState<{ id: string; item: VaultItem } | null>(null);
  const state =
    loaded && 'item' in loaded && current && current.id === id
      ? { id, item: current.item }
      : loaded;
  const close = () => navigate('/vault');
  const title = !state
    ? 'Loading…'
    : 'error' in state
      ? 'Item'
      : fieldText(state.item.data, 'name') || 'Untitled';
  return (
    <Dialog
      open
      onClose={close}
      title={title}
      size="md"
      accessory={
        state && 'item' in state ? (
          <ItemIcon type={state.item.type} data={state.item.data} size={30} />
        ) : undefined
      }
    >
      {!state && <p className="vault-muted">Loading…</p>}
      {state && 'error' in state && <p className="vault-error">{state.error}</p>}
      {state && 'item' in state && (
        <ItemBody
          key={id}
          item={state.item}
          onDeleted={() => {
            outlet?.reload();
            close();
          }}
          onChangedElsewhere={(item) => {
            setCurrent({ id, item });
            outlet?.reload();
          }}
        />
      )}
    </Dialog>
  );
}
