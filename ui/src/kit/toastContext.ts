import { createContext, useContext } from 'react';

export type ToastVariant = 'info' | 'success' | 'warning' | 'danger';

export interface Toast {
  /** A random UUID: two toasts with the same message are two toasts. */
  id: string;
  message: string;
  variant: ToastVariant;
}

export interface ToastApi {
  toasts: readonly Toast[];
  /** Adds a toast at the end of the list; it goes away by itself after 5000 ms. Returns its id. */
  showToast: (message: string, variant?: ToastVariant) => string;
  /** Removes the toast at once (nothing happens if it is already gone). */
  dismissToast: (id: string) => void;
  /** Removes every toast at once: locking leaves nothing of the vault's work on screen. */
  dismissAllToasts: () => void;
}

export const TOAST_DURATION_MS = 5000;

export const ToastContext = createContext<ToastApi | null>(null);

// Mounted toast areas, innermost last, for the plain-function forms below.
export const mountedAreas: ToastApi[] = [];

/** The toast operations of the surrounding ToastArea. */
export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error('useToast must be used inside a ToastArea.');
  return api;
}

function currentArea(operation: string): ToastApi {
  const area = mountedAreas[mountedAreas.length - 1];
  if (!area) throw new Error(`${operation} needs a mounted ToastArea.`);
  return area;
}

/** Shows a toast in the page's toast area (for code outside React components). */
export function showToast(message: string, variant: ToastVariant = 'info'): string {
  return currentArea('showToast').showToast(message, variant);
}

/** Dismisses a toast of the page's toast area. */
export function dismissToast(id: string): void {
  currentArea('dismissToast').dismissToast(id);
}
