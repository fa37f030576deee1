export { Icon, ICON_STROKE_WIDTH, type IconProps } from './Icon';
export * from './icons';
// Other names the same icons go by.
export {
  HouseIcon as HomeIcon,
  LockIcon as PadlockIcon,
  BinIcon as TrashIcon,
  GearIcon as SettingsIcon,
  SignOutIcon as LogOutIcon,
  CloseIcon as XIcon,
  PeopleIcon as UsersIcon,
  EnvelopeIcon as MailIcon,
  PaymentCardIcon as CreditCardIcon,
  IdentityCardIcon as IdCardIcon,
  ShieldCheckIcon as ShieldIcon,
  PulseIcon as ActivityIcon,
  NarrowLockIcon as PasswordIcon,
} from './icons';
