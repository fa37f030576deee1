export { SignInScreen, type SignInScreenProps } from './SignInScreen';
export { UnlockScreen, type UnlockScreenProps } from './UnlockScreen';
export {
  failureMessage,
  type OfflineUnlock,
  reconnect,
  signIn,
  unlockSession,
  type UnlockOperation,
} from './signIn';
