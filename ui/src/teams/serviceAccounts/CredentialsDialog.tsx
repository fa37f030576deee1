import { clipboardWriteText } from '@/bridge';
import { Button, Dialog, DialogActions, showToast } from '@/kit';

export interface Credential {
  label: string;
  value: string;
}

interface CredentialsDialogProps {
  title: string;
  warning: string;
  credentials: readonly Credential[];
  onClose(): void;
}

async function copy(value: string) {
  try {
    await clipboardWriteText(value);
    showToast('Copied.', 'success');
  } catch {
    // A secret shown once must not fail to copy in silence.
    showToast('Could not copy to clipboard.', 'danger');
  }
}

/** Secrets shown once after a creation; closing the dialog discards them. */
export function CredentialsDialog({
  title,
  warning,
  credentials,
  onClose,
}: CredentialsDialogProps) {
  return (
    <Dialog open onClose={onClose} title={title} size="md">
      <p className="teams-danger-text">{warning}</p>
      {credentials.map((c) => (
        <div key={c.label} className="teams-credential">
          <div className="teams-credential__label">{c.label}</div>
          <code className="teams-mono teams-credential__value">{c.value}</code>
          <Button size="sm" variant="secondary" onClick={() => void copy(c.value)}>
            Copy
          </Button>
        </div>
      ))}
      <DialogActions>
        <Button onClick={onClose}>Done</Button>
      </DialogActions>
    </Dialog>
  );
}
