import './account.css';
import { ThisDeviceSection } from './ThisDeviceSection';

/** The Settings screen; for now it holds the settings of this device. */
export function SettingsScreen() {
  return (
    <div className="account-screen">
      <header>
        <h1 className="account-screen__title">Settings</h1>
        <p className="account-screen__lead">Manage your account, security, and preferences.</p>
      </header>
      <ThisDeviceSection />
    </div>
  );
}
