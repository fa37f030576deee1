// The UI kit: theme hooks, components, brand and icons shared by every screen.
export { Button, type ButtonProps, type ButtonSize, type ButtonVariant } from './Button';
export { TextField, type TextFieldProps } from './TextField';
export { TextArea, type TextAreaProps } from './TextArea';
export { Card, type CardProps } from './Card';
export { Switch, type SwitchProps } from './Switch';
export { ToggleRow, type ToggleRowProps } from './ToggleRow';
export { LinkRow, type LinkRowProps } from './LinkRow';
export { StatCard, type StatCardProps, type StatTone } from './StatCard';
export {
  StatusBadge,
  type BadgeStatus,
  type BadgeTone,
  type StatusBadgeProps,
} from './StatusBadge';
export { Dialog, DialogActions, type DialogProps, type DialogSize } from './Dialog';
export { ToastArea, type ToastAreaProps } from './ToastArea';
export {
  TOAST_DURATION_MS,
  dismissToast,
  showToast,
  useToast,
  type Toast,
  type ToastApi,
  type ToastVariant,
} from './toastContext';
export { DataTable, type DataColumn, type DataTableProps } from './DataTable';
export {
  DEFAULT_STRENGTH_LABELS,
  estimateStrength,
  type StrengthEstimate,
  type StrengthLabels,
  type StrengthScore,
} from './strength';
export { StrengthMeter, type StrengthMeterProps } from './StrengthMeter';
export { REDUCED_MOTION_QUERY, useReducedMotion } from './useReducedMotion';
export {
  CHART_COLORS,
  chartColors,
  currentTheme,
  useChartColors,
  useTheme,
  type ChartColors,
  type Theme,
} from './theme';
export { BRAND_NAME, BRAND_TAGLINE } from './brand';
export { BRAND_MARK_CUTOUT_MIN_SIZE, BrandMark, type BrandMarkProps } from './BrandMark';
export { Wordmark, type WordmarkProps } from './Wordmark';
export { classNames } from './classNames';
export { formatDate, formatDateTime, formatDay, parseDate } from './dates';
export * from './icons';
