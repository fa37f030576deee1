import { useState, type FormEvent } from 'react';
import { Link, useNavigate, useParams } from 'react-router-dom';
import { ArrowLeftIcon, Button, Card, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  errorMessage,
  type ItemPayload,
  itemTypeInfo,
  TypeTile,
  updateVaultItem,
  useVaultItem,
  validateItem,
  type VaultItem,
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

function EditForm({ item, itemPath }: { item: VaultItem; itemPath: string }) {
  const { session, encKey } = useRouteContext();
  const navigate = useNavigate();
  const [values, setValues] = useState<ItemPayload>(() => ({ ...item.data }));
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = validateItem(item.type, values);
    setError(problem);
    if (problem) return;
    setSaving(true);
    try {
      await updateVaultItem(session.token, encKey, item.id, item.type, values);
      showToast('Item updated.', 'success');
      navigate(itemPath);
    } catch (failure) {
      setError(errorMessage(failure, 'Something went wrong. Try again.'));
      setSaving(false);
    }
  };

  return (
    <Card>
      <form className="vault-form" onSubmit={(e) => void submit(e)} autoComplete="off">
        <ItemFormFields
          type={item.type}
          values={values}
          disabled={saving}
          onChange={(key, value) => setValues((v) => ({ ...v, [key]: value }))}
        />
        {error && (
          <p className="vault-error" role="alert">
            {error}
          </p>
        )}
        <div className="vault-form__actions">
          <Button variant="ghost" disabled={saving} onClick={() => navigate(itemPath)}>
            Cancel
          </Button>
          <Button type="submit" disabled={saving}>
            {saving ? 'Saving…' : 'Save changes'}
          </Button>
        </div>
      </form>
    </Card>
  );
}
