import { useEffect, useId, useRef, useState, type FormEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { ArrowLeftIcon, Button, Card, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  errorMessage,
  ITEM_CHANGED,
  ItemChangedError,
  type ItemPayload,
  itemTypeInfo,
  openItemRecord,
  TypeTile,
  updateVaultItem,
  useVaultItem,
  useWriteControl,
  validateItem,
  type VaultItem,
  type WriteControlProps,
} from '../items';
import { ItemFormFields } from './ItemForm';
import '../vault.css';

/** The editor page of one item; the form starts from the whole stored payload. */
export function EditItemPage() {
  const { id = '' } = useParams();
  const state = useVaultItem(id, 'Could not load this item.');
  const itemPath = id ? `/vault/items/${encodeURIComponent(id)}` : '/vault';
  const item = state && 'item' in state ? state.item : null;

  return (
    <div className="vault-edit">
      <Link className="vault-back" to={itemPath}>
        <ArrowLeftIcon size={16} />
        Back
      </Link>
      <div className="vault-edit__heading">
        {item && <TypeTile type={item.type} size={32} />}
        <div>
          <h1 className="vault-page__title">Edit item</h1>
          {item && <p className="vault-page__subtitle">{itemTypeInfo(item.type).label}</p>}
        </div>
      </div>
      {!state && <p className="vault-muted">Loading…</p>}
      {state && 'error' in state && <p className="vault-error">{state.error}</p>}
      {item && <EditForm key={`${id}`} item={item} itemPath={itemPath} />}
    </div>
  );
}

/**
 * The user's edit is never dropped unseen: a save refused because the item changed on another
 * device keeps the form as typed and asks which version wins.
 */
function EditForm({ item, itemPath }: { item: VaultItem; itemPath: string }) {
  const { session, encKey } = useRouteContext();
  const navigate = useNavigate();
  // The version the edit is made against: its revision goes with the save.
  const [base, setBase] = useState<VaultItem>(item);
  const [values, setValues] = useState<ItemPayload>(() => ({ ...item.data }));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [theirs, setTheirs] = useState<VaultItem | null>(null);
  const writeControl = useWriteControl();
  // The vault may go offline while the form is open: the typed text stays, only saving waits.
  const paused = writeControl().disabled;

  const save = async (against: VaultItem) => {
    if (paused) return;
    const problem = validateItem(against.type, values);
    setError(problem);
    if (problem) return;
    setSaving(true);
    try {
      await updateVaultItem(session.token, encKey, against, values);
      showToast('Item updated.', 'success');
      navigate(itemPath);
    } catch (failure) {
      if (failure instanceof ItemChangedError) {
        const current = await openItemRecord(failure.current, encKey);
        if (current) {
          setTheirs(current);
          setSaving(false);
          return;
        }
      }
      setError(errorMessage(failure, 'Something went wrong. Try again.'));
      setSaving(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    // While the choice is open, Enter in a field must not pick a side for the user.
    if (!theirs) void save(base);
  };

  const keepMine = () => {
    if (!theirs) return;
    setBase(theirs);
    setTheirs(null);
    void save(theirs);
  };

  const takeTheirs = () => {
    if (!theirs) return;
    setBase(theirs);
    setValues({ ...theirs.data });
    setTheirs(null);
    setError(null);
  };

  return (
    <Card>
      <form className="vault-form" onSubmit={submit} autoComplete="off">
        <ItemFormFields
          type={base.type}
          values={values}
          disabled={saving}
          onChange={(key, value) => setValues((v) => ({ ...v, [key]: value }))}
        />
        {error && (
          <p className="vault-error" role="alert">
            {error}
          </p>
        )}
        {theirs ? (
          <ChangedElsewhere
            keepMine={writeControl()}
            onKeepMine={keepMine}
            onTakeTheirs={takeTheirs}
          />
        ) : (
          <div className="vault-form__actions">
            <Button variant="ghost" disabled={saving} onClick={() => navigate(itemPath)}>
              Cancel
            </Button>
            <Button type="submit" {...writeControl(saving)}>
              {saving ? 'Saving…' : 'Save changes'}
            </Button>
          </div>
        )}
      </form>
    </Card>
  );
}

/** The choice after a refused save; it takes the focus so the keyboard is already on it. */
function ChangedElsewhere({
  keepMine,
  onKeepMine,
  onTakeTheirs,
}: {
  /** Keeping mine saves: it waits with the other writes while they are paused. */
  keepMine: WriteControlProps;
  onKeepMine: () => void;
  onTakeTheirs: () => void;
}) {
  const headingId = useId();
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => ref.current?.focus(), []);
  return (
    <div
      ref={ref}
      className="vault-conflict"
      role="group"
      aria-labelledby={headingId}
      tabIndex={-1}
    >
      <p id={headingId} className="vault-conflict__text" role="alert">
        {ITEM_CHANGED} Keep your edit and save it over theirs, or take their version and drop yours.
      </p>
      <div className="vault-form__actions">
        <Button variant="ghost" onClick={onTakeTheirs}>
          Take theirs
        </Button>
        <Button {...keepMine} onClick={onKeepMine}>
          Keep mine
        </Button>
      </div>
    </div>
  );
}
