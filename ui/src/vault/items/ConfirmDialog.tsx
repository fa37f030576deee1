import { useState, type ReactNode } from 'react';
import { Button, Dialog } from '@/kit';
import { useWriteControl } from './writeControl';

/**
 * Asks before a destructive action. While it runs both buttons are disabled and the dialog
 * cannot be dismissed; a failure leaves the dialog open (the caller reports it). Every such
 * action writes, so confirming waits while writes are paused.
 */
export function ConfirmDialog({
  title,
  children,
  confirmLabel,
  busyLabel,
  onConfirm,
  onClose,
}: {
  title: string;
  children: ReactNode;
  confirmLabel: string;
  busyLabel: string;
  onConfirm: () => Promise<void>;
  onClose: () => void;
}) {
  const [busy, setBusy] = useState(false);
  const writeControl = useWriteControl();
  const confirm = async () => {
    setBusy(true);
    try {
      await onConfirm();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      open
      size="sm"
      title={title}
      onClose={() => !busy && onClose()}
      footer={
        <>
          <Button variant="secondary" onClick={onClose} disabled={busy}>
            Cancel
          </Button>
          <Button variant="danger" onClick={() => void confirm()} {...writeControl(busy)}>
            {busy ? busyLabel : confirmLabel}
          </Button>
        </>
      }
    >
      <p className="vault-confirm-text">{children}</p>
    </Dialog>
  );
}
