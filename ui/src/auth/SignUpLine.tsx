import { getSettings, openUrl } from '@/bridge';
import { BRAND_NAME, useToast } from '@/kit';

export const SIGN_UP_FAILED = 'Could not open the sign-up page.';

/** The website's sign-up page, from its base address as the host hands it over. */
export function signUpUrl(websiteUrl: string): string {
  return `${websiteUrl.replace(/\/+$/, '')}/signup`;
}

/** The way from the app to a new account: the website's sign-up page in the browser. */
export function SignUpLine() {
  const { showToast } = useToast();
  const open = async () => {
    try {
      await openUrl(signUpUrl((await getSettings()).websiteUrl));
    } catch {
      showToast(SIGN_UP_FAILED, 'danger');
    }
  };
  return (
    <p className="auth-signup">
      New to {BRAND_NAME}?{' '}
      <button type="button" className="auth-link auth-signup__link" onClick={() => void open()}>
        Create an account
      </button>
    </p>
  );
}
