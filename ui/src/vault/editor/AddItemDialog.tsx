import { useState, type FormEvent } from 'react';
import { useNavigate, useOutletContext } from 'react-router-dom';
import { ArrowLeftIcon, Button, Dialog, DialogActions, showToast } from '@/kit';
import { useRouteContext } from '@/shell';
import {
  createVaultItem,
  errorMessage,
  type ItemPayload,
  itemTypeInfo,
  useWriteControl,
  validateItem,
} from '../items';
import { ItemFormFields } from './ItemForm';
import { TypePicker } from './TypePicker';
import type { VaultListOutletContext } from '../list';

/** The add dialog over the list: choose a type, then fill in its form. */
export function AddItemDialog() {
  const navigate = useNavigate();
  const outlet = useOutletContext<VaultListOutletContext | undefined>();
  const [type, setType] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const close = () => {
    if (!saving) navigate('/vault');
  };
  const back = () => setType(null);

  if (type === null) {
    return (
      <Dialog open onClose={close} title="Add item" size="lg">
        <TypePicker onChoose={setType} />
      </Dialog>
    );
  }
  return (
    <Dialog
      open
      onClose={close}
      size="md"
      title={
        <span className="vault-dialog-title">
          <button
            type="button"
            className="vault-icon-button"
            aria-label="Back to item types"
            onClick={back}
            disabled={saving}
          >
            <ArrowLeftIcon size={16} />
          </button>
          {itemTypeInfo(type).label}
        </span>
      }
    >
      <NewItemForm
        key={type}
        type={type}
        onBack={back}
        onSavingChange={setSaving}
        onSaved={() => {
          outlet?.reload();
          navigate('/vault');
        }}
      />
    </Dialog>
  );
}

function NewItemForm({
  type,
  onBack,
  onSaved,
  onSavingChange,
}: {
  type: string;
  onBack: () => void;
  onSaved: () => void;
  onSavingChange: (saving: boolean) => void;
}) {
  const { session, encKey } = useRouteContext();
  const [values, setValues] = useState<ItemPayload>({ name: '' });
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const writeControl = useWriteControl();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (writeControl().disabled) return;
    const problem = validateItem(type, values);
    setError(problem);
    if (problem) return;
    setSaving(true);
    onSavingChange(true);
    try {
      await createVaultItem(session.token, encKey, type, values);
      showToast('Item added to your vault.', 'success');
      onSavingChange(false);
      onSaved();
    } catch (failure) {
      setError(errorMessage(failure, 'Something went wrong. Try again.'));
      setSaving(false);
      onSavingChange(false);
    }
  };

  return (
    <form className="vault-form" onSubmit={(e) => void submit(e)} autoComplete="off">
      <ItemFormFields
        type={type}
        values={values}
        onChange={(key, value) => setValues((v) => ({ ...v, [key]: value }))}
      />
      {error && (
        <p className="vault-error" role="alert">
          {error}
        </p>
      )}
      <DialogActions>
        <Button variant="ghost" onClick={onBack} disabled={saving}>
          Back
        </Button>
        <Button type="submit" {...writeControl(saving)}>
          {saving ? 'Saving…' : 'Save item'}
        </Button>
      </DialogActions>
    </form>
  );
}
