import { useState, type FormEvent } from 'react';
import { Button, Dialog, TextField } from '@/kit';
import { useWriteControl } from '../items';

/**
 * The vault name dialog of "New vault" and "Rename vault". The parent mounts it afresh for each
 * opening, so the field starts from the given name every time.
 */
export function NameDialog({
  title,
  submitLabel,
  initialName,
  onSubmit,
  onClose,
}: {
  title: string;
  submitLabel: string;
  initialName: string;
  /** Receives the trimmed name; resolves when the dialog may close or stay. */
  onSubmit: (name: string) => Promise<void>;
  onClose: () => void;
}) {
  const [name, setName] = useState(initialName);
  const [saving, setSaving] = useState(false);
  const writeControl = useWriteControl();
  const trimmed = name.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '' || writeControl(saving).disabled) return;
    setSaving(true);
    try {
      await onSubmit(trimmed);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open title={title} size="sm" onClose={() => !saving && onClose()}>
      <form className="vault-form" onSubmit={(event) => void submit(event)}>
        <TextField
          label="Vault name"
          value={name}
          autoFocus
          onChange={(event) => setName(event.target.value)}
        />
        <div className="vault-form__actions">
          <Button variant="secondary" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button type="submit" {...writeControl(trimmed === '' || saving)}>
            {saving ? 'Saving…' : submitLabel}
          </Button>
        </div>
      </form>
    </Dialog>
  );
}
