import { useCallback, useEffect, useState } from 'react';
import {
  ApiError,
  deletePasskey,
  listPasskeys,
  passkeyRegistrationOptions,
  registerPasskey,
} from '@/api';
import { BinIcon, Button, Card, useToast } from '@/kit';
import { creationOptions, registrationBody } from './webauthn';

export const PASSKEY_ADD_FAILED =
  'Could not add a passkey. This device or app version may not support it.';
export const PASSKEY_REMOVE_FAILED = 'Could not remove that passkey.';

interface Passkey {
  id: string;
  name: string;
}

function readPasskeys(answer: unknown): Passkey[] | null {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) return null;
  return data.flatMap((value: unknown) => {
    const row =
      typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
    const id =
      typeof row.id === 'number' ? String(row.id) : typeof row.id === 'string' ? row.id : '';
    return id ? [{ id, name: typeof row.name === 'string' ? row.name : '' }] : [];
  });
}

/** The list, or null when it could not be loaded: it then stays as it was, silently. */
async function fetchPasskeys(token: string): Promise<Passkey[] | null> {
  try {
    return readPasskeys(await listPasskeys(token));
  } catch {
    return null;
  }
}

/** The account's passkeys: register one on this device, remove any. Shown only where WebAuthn exists. */
export function PasskeysCard({ token }: { token: string }) {
  const [passkeys, setPasskeys] = useState<Passkey[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [adding, setAdding] = useState(false);
  // A second press while a removal runs would report a failure after the success.
  const [removing, setRemoving] = useState<ReadonlySet<string>>(new Set());
  const { showToast } = useToast();

  const show = useCallback((listed: Passkey[] | null) => {
    if (listed) setPasskeys(listed);
    setLoaded(true);
  }, []);

  useEffect(() => {
    let live = true;
    void fetchPasskeys(token).then((listed) => live && show(listed));
    return () => {
      live = false;
    };
  }, [token, show]);

  const add = async () => {
    setAdding(true);
    try {
      const options = creationOptions(await passkeyRegistrationOptions(token));
      const credential = (await navigator.credentials.create({
        publicKey: options,
      })) as PublicKeyCredential | null;
      if (!credential) throw new Error('No credential was created.');
      await registerPasskey(
        token,
        registrationBody({
          rawId: credential.rawId,
          response: credential.response as AuthenticatorAttestationResponse,
        }),
      );
      show(await fetchPasskeys(token));
      showToast('Passkey added.', 'success');
    } catch (error) {
      showToast(error instanceof ApiError ? error.message : PASSKEY_ADD_FAILED, 'danger');
    } finally {
      setAdding(false);
    }
  };

  const setRemovingOne = (id: string, on: boolean) =>
    setRemoving((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const remove = async (id: string) => {
    setRemovingOne(id, true);
    try {
      await deletePasskey(token, id);
      setPasskeys((current) => current.filter((p) => p.id !== id));
      showToast('Passkey removed.', 'success');
    } catch (error) {
      showToast(error instanceof ApiError ? error.message : PASSKEY_REMOVE_FAILED, 'danger');
    } finally {
      setRemovingOne(id, false);
    }
  };

  return (
    <Card className="account-card">
      <div className="account-card--row account-passkeys__head">
        <div>
          <h3 className="account-card__title">Passkeys</h3>
          <p className="account-card__line">
            An additional sign-in factor alongside your master password.
          </p>
        </div>
        <Button variant="secondary" size="sm" disabled={adding} onClick={() => void add()}>
          {adding ? 'Adding…' : 'Add a passkey'}
        </Button>
      </div>
      {loaded && passkeys.length > 0 && (
        <ul className="account-passkeys__list">
          {passkeys.map((passkey) => (
            <li key={passkey.id} className="account-passkeys__row">
              <span>{passkey.name || 'Passkey'}</span>
              <Button
                variant="ghost"
                size="sm"
                aria-label="Remove passkey"
                disabled={removing.has(passkey.id)}
                onClick={() => void remove(passkey.id)}
              >
                <BinIcon size={16} />
              </Button>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}
