import { useState, type FormEvent } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { apiErrorMessage } from '@/api';
import { loadUserRecord } from '@/keys';
import { Button, Dialog, showToast, TextArea, TextField } from '@/kit';
import { useRouteContext } from '@/shell';
import { ITEM_TYPES, itemTypeInfo, validateItem, type ItemPayload } from '@/vault';
import { addCollectionItem } from './collectionItems';

/**
 * Route `team/:orgId/collections/:collectionId/new-item`: a new item sealed under its own key,
 * wrapped under the collection key. A type is chosen first, then its fields are filled in.
 */
export function AddCollectionItemDialog() {
  const { orgId = '', collectionId = '' } = useParams();
  const id = Number.parseInt(collectionId, 10);
  const { session, encKey } = useRouteContext();
  const navigate = useNavigate();
  const [type, setType] = useState<string | null>(null);
  const [values, setValues] = useState<ItemPayload>({ name: '' });
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const back = `/team/${encodeURIComponent(orgId)}/collections/${id}`;
  const close = () => !saving && void navigate(back);

  function choose(key: string | null) {
    setType(key);
    setValues({ name: '' });
    setError('');
  }

  async function save(event: FormEvent) {
    event.preventDefault();
    if (!type || saving) return;
    const problem = validateItem(type, values);
    if (problem) {
      setError(problem);
      return;
    }
    setSaving(true);
    setError('');
    try {
      const me = await loadUserRecord(session.token);
      await addCollectionItem(session.token, encKey, me, orgId, id, { type, payload: values });
      showToast('Item added to the collection.', 'success');
      void navigate(back);
    } catch (failure) {
      setError(apiErrorMessage(failure, 'Something went wrong. Try again.'));
      setSaving(false);
    }
  }

  const info = type ? itemTypeInfo(type) : null;
  return (
    <Dialog open onClose={close} title="Add item to collection" size="lg">
      <Button variant="ghost" size="sm" onClick={() => (type ? choose(null) : close())}>
        Back
      </Button>
      {!info ? (
        <div className="collections-type-grid">
          {ITEM_TYPES.map((t) => (
            <Button key={t.key} variant="secondary" onClick={() => choose(t.key)}>
              {t.label}
            </Button>
          ))}
        </div>
      ) : (
        <form className="teams-form" onSubmit={(event) => void save(event)}>
          {[{ key: 'name', label: 'Name', kind: 'text' as const }, ...info.fields]
            .filter((field, index, all) => all.findIndex((f) => f.key === field.key) === index)
            .map((field) => {
              const value = typeof values[field.key] === 'string' ? String(values[field.key]) : '';
              const change = (text: string) => setValues((v) => ({ ...v, [field.key]: text }));
              return field.kind === 'textarea' ? (
                <TextArea
                  key={field.key}
                  label={field.label}
                  value={value}
                  onChange={(e) => change(e.target.value)}
                />
              ) : (
                <TextField
                  key={field.key}
                  label={field.label}
                  type={field.kind === 'password' ? 'password' : 'text'}
                  autoComplete="off"
                  value={value}
                  onChange={(e) => change(e.target.value)}
                />
              );
            })}
          {error && (
            <p className="teams-error" role="alert">
              {error}
            </p>
          )}
          <Button type="submit" disabled={saving}>
            {saving ? 'Saving…' : 'Save item'}
          </Button>
        </form>
      )}
    </Dialog>
  );
}
