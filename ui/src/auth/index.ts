export { SignInScreen, type SignInScreenProps } from './SignInScreen';
export { UnlockScreen, type UnlockScreenProps } from './UnlockScreen';
export { signIn, unlockSession, failureMessage, type UnlockOperation } from './signIn';
