import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { classNames } from './classNames';
import {
  TOAST_DURATION_MS,
  ToastContext,
  mountedAreas,
  type Toast,
  type ToastApi,
  type ToastVariant,
} from './toastContext';

export interface ToastAreaProps {
  children?: ReactNode;
}

/**
 * Holds the page's toasts and draws them stacked in the bottom end corner, above everything.
 * The screens inside reach it through useToast() (or showToast/dismissToast).
 */
export function ToastArea({ children }: ToastAreaProps) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const timers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  const remove = useCallback((id: string) => {
    const timer = timers.current.get(id);
    if (timer !== undefined) clearTimeout(timer);
    timers.current.delete(id);
    setToasts((list) => list.filter((toast) => toast.id !== id));
  }, []);

  const removeAll = useCallback(() => {
    for (const timer of timers.current.values()) clearTimeout(timer);
    timers.current.clear();
    setToasts([]);
  }, []);

  const showToast = useCallback(
    (message: string, variant: ToastVariant = 'info') => {
      const id = crypto.randomUUID();
      setToasts((list) => [...list, { id, message, variant }]);
      timers.current.set(
        id,
        setTimeout(() => remove(id), TOAST_DURATION_MS),
      );
      return id;
    },
    [remove],
  );

  const api = useMemo<ToastApi>(
    () => ({ toasts, showToast, dismissToast: remove, dismissAllToasts: removeAll }),
    [toasts, showToast, remove, removeAll],
  );

  // Registers this area for the plain-function forms; the latest api object is kept in place.
  const registered = useRef<ToastApi | null>(null);
  useEffect(() => {
    const index = registered.current ? mountedAreas.indexOf(registered.current) : -1;
    if (index >= 0) mountedAreas[index] = api;
    else mountedAreas.push(api);
    registered.current = api;
  }, [api]);

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending.values()) clearTimeout(timer);
      pending.clear();
      const index = registered.current ? mountedAreas.indexOf(registered.current) : -1;
      if (index >= 0) mountedAreas.splice(index, 1);
      registered.current = null;
    };
  }, []);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div className="kit-toasts">
        {toasts.map((toast) => (
          <div
            key={toast.id}
            role="status"
            data-variant={toast.variant}
            className={classNames('kit-toast', `kit-toast--${toast.variant}`)}
          >
            <p className="kit-toast__message">{toast.message}</p>
            <button
              type="button"
              className="kit-toast__dismiss"
              aria-label="Dismiss"
              onClick={() => remove(toast.id)}
            >
              ×
            </button>
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}
