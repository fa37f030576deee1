import { useState, type FormEvent } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { apiErrorMessage } from '@/api';
import { loadUserRecord } from '@/keys';
import { Button, Dialog, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  ItemFormFields,
  TypePicker,
  useWriteControl,
  validateItem,
  type ItemPayload,
} from '@/vault';
import { addCollectionItem } from './collectionItems';
import './collections.css';

/**
 * Route `team/:orgId/collections/:collectionId/new-item`: a new item sealed under its own key,
 * wrapped under the collection key. A type is chosen first with the vault's type picker, then its
 * fields are filled in with the vault editor's form (generator, strength meter, masking).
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
  const writeControl = useWriteControl();
  const back = `/team/${encodeURIComponent(orgId)}/collections/${id}`;
  const close = () => !saving && void navigate(back);

  function choose(key: string | null) {
    setType(key);
    setValues({ name: '' });
    setError('');
  }

  async function save(event: FormEvent) {
    event.preventDefault();
    if (!type || writeControl(saving).disabled) return;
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

  return (
    <Dialog open onClose={close} title="Add item to collection" size="lg">
      <Button variant="ghost" size="sm" onClick={() => (type ? choose(null) : close())}>
        Back
      </Button>
      {!type ? (
        <div className="collections-type-picker">
          <TypePicker onChoose={choose} />
        </div>
      ) : (
        <form className="teams-form" onSubmit={(event) => void save(event)}>
          <ItemFormFields
            type={type}
            values={values}
            onChange={(key, text) => setValues((v) => ({ ...v, [key]: text }))}
            disabled={saving}
          />
          {error && (
            <p className="teams-error" role="alert">
              {error}
            </p>
          )}
          <Button type="submit" {...writeControl(saving)}>
            {saving ? 'Saving…' : 'Save item'}
          </Button>
        </form>
      )}
    </Dialog>
  );
}
