import { useEffect, useState } from 'react';
import {
  apiErrorMessage,
  cancelDeletionRequest,
  getDeletionRequest,
  requestAccountDeletion,
} from '@/api';
import { Button, Card, Dialog, TextArea, useToast } from '@/kit';

export const DELETION_SUBMIT_FAILED = 'Could not submit that request.';
export const DELETION_CANCEL_FAILED = 'Could not cancel that request.';

function pendingOf(answer: unknown): boolean {
  const data = (answer as { data?: unknown } | null)?.data;
  return (
    typeof data === 'object' && data !== null && (data as { status?: unknown }).status === 'pending'
  );
}

/** The account-deletion request: made here, reviewed at the service, cancellable until then. */
export function DeleteAccountCard({ token }: { token: string }) {
  const [pending, setPending] = useState(false);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [reason, setReason] = useState('');
  const [submitting, setSubmitting] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const { showToast } = useToast();

  useEffect(() => {
    let live = true;
    getDeletionRequest(token).then(
      (answer) => live && setPending(pendingOf(answer)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [token]);

  const submit = async () => {
    setSubmitting(true);
    try {
      const trimmed = reason.trim();
      await requestAccountDeletion(token, trimmed ? { reason: trimmed } : {});
      setPending(true);
      setDialogOpen(false);
      setReason('');
      showToast('Account deletion requested.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, DELETION_SUBMIT_FAILED), 'danger');
    } finally {
      setSubmitting(false);
    }
  };

  const cancel = async () => {
    setCancelling(true);
    try {
      await cancelDeletionRequest(token);
      setPending(false);
      showToast('Deletion request cancelled.', 'success');
    } catch (error) {
      showToast(apiErrorMessage(error, DELETION_CANCEL_FAILED), 'danger');
      // It may have been cancelled or settled elsewhere: show what the service holds now.
      try {
        setPending(pendingOf(await getDeletionRequest(token)));
      } catch {
        // Keep what is shown; the toast already said the cancel did not go through.
      }
    } finally {
      setCancelling(false);
    }
  };

  return (
    <Card className="account-card account-card--danger">
      <div>
        <h3 className="account-card__title">Delete account</h3>
        <p className="account-card__line">
          Permanently deletes your account and everything in your vault. This has to be reviewed
          before it takes effect.
        </p>
      </div>
      {pending ? (
        <div className="account-deletion__pending">
          <span className="account-deletion__status">Deletion requested — pending review.</span>
          <Button variant="secondary" size="sm" disabled={cancelling} onClick={() => void cancel()}>
            {cancelling ? 'Cancelling…' : 'Cancel request'}
          </Button>
        </div>
      ) : (
        <div>
          <Button variant="danger" onClick={() => setDialogOpen(true)}>
            Request account deletion
          </Button>
        </div>
      )}
      <Dialog
        open={dialogOpen}
        onClose={() => setDialogOpen(false)}
        size="md"
        title="Request account deletion?"
        footer={
          <>
            <Button variant="secondary" disabled={submitting} onClick={() => setDialogOpen(false)}>
              Cancel
            </Button>
            <Button variant="danger" disabled={submitting} onClick={() => void submit()}>
              {submitting ? 'Submitting…' : 'Request deletion'}
            </Button>
          </>
        }
      >
        <p className="account-card__line">
          This can&apos;t be undone once approved. An admin reviews every request before anything is
          deleted, and you can cancel it any time before then.
        </p>
        <TextArea
          label="Reason (optional)"
          placeholder="Let us know why you're leaving — it helps us improve."
          value={reason}
          onChange={(event) => setReason(event.target.value)}
        />
      </Dialog>
    </Card>
  );
}
