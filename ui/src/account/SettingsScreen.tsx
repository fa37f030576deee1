import './account.css';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useRouteContext } from '@/shell';
import { AccountCard } from './AccountCard';
import { loadAccountUser, type AccountUser } from './accountUser';
import { BillingRow } from './BillingRow';
import { DeleteAccountCard } from './DeleteAccountCard';
import { KeyPairCard } from './KeyPairCard';
import { ChangePasswordCard, RecoveryKeyCard } from './masterPassword';
import { PasskeysCard } from './PasskeysCard';
import { PreferencesCard } from './PreferencesCard';
import { ThisDeviceSection } from './ThisDeviceSection';
import { TravelModeCard } from './TravelModeCard';
import { webAuthnAvailable } from './webauthn';

function Section({ title, children }: { title: string; children: ReactNode }) {
  const id = `settings-${title.toLowerCase().replace(/\s+/g, '-')}`;
  return (
    <section className="account-section" aria-labelledby={id}>
      <h2 id={id} className="account-section__title">
        {title}
      </h2>
      {children}
    </section>
  );
}

/** The Settings screen: the account's controls in titled sections, then this device's own. */
export function SettingsScreen() {
  const { session, encKey } = useRouteContext();
  const token = session.token;
  // Cards that need the user record wait for a copy; a failed fetch keeps the last one.
  const [user, setUser] = useState<AccountUser | null>(null);
  const [userVersion, setUserVersion] = useState(0);
  const reloadUser = useCallback(() => setUserVersion((v) => v + 1), []);
  const [passkeysOffered] = useState(webAuthnAvailable);

  useEffect(() => {
    let live = true;
    loadAccountUser(token).then(
      (loaded) => live && setUser(loaded),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [token, userVersion]);

  return (
    <div className="account-screen">
      <header>
        <h1 className="account-screen__title">Settings</h1>
        <p className="account-screen__lead">Manage your account, security, and preferences.</p>
      </header>
      <Section title="Account">
        <AccountCard email={session.email} />
        <ChangePasswordCard session={session} encKey={encKey} />
        {user && (
          <RecoveryKeyCard
            session={session}
            encKey={encKey}
            hasRecoveryKey={user.has_recovery_key}
            onChanged={reloadUser}
          />
        )}
      </Section>
      <Section title="Security">
        {user && <KeyPairCard token={token} encKey={encKey} user={user} onChanged={reloadUser} />}
        {passkeysOffered && <PasskeysCard token={token} />}
      </Section>
      <Section title="Preferences">
        <PreferencesCard token={token} />
      </Section>
      <Section title="Subscription">
        <BillingRow />
      </Section>
      <Section title="Travel mode">
        {user && (
          <TravelModeCard
            token={token}
            encKey={encKey}
            enabled={user.travel_mode_enabled}
            onChanged={(enabled) =>
              setUser((current) => current && { ...current, travel_mode_enabled: enabled })
            }
          />
        )}
      </Section>
      <Section title="Danger zone">
        <DeleteAccountCard token={token} />
      </Section>
      <ThisDeviceSection />
    </div>
  );
}
