import {
  createContext,
  useContext,
  useEffect,
  useEffectEvent,
  useId,
  useRef,
  useState,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';
import { classNames } from './classNames';

export type DialogSize = 'sm' | 'md' | 'lg' | 'xl';

export interface DialogProps {
  open: boolean;
  /**
   * Run by Escape and by a click on the backdrop. A caller that must not be interrupted (a
   * request in flight) passes an action that does nothing meanwhile.
   */
  onClose: () => void;
  title: ReactNode;
  /** Shown before the title in the header row. */
  accessory?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  size?: DialogSize;
  className?: string;
}

interface DialogEntry {
  parent: DialogEntry | null;
}

// Open dialogs, innermost last: Escape closes only the innermost one. A dialog opened inside
// another one's content comes after it even when both open at once (children mount first).
const openDialogs: DialogEntry[] = [];
const ParentDialog = createContext<DialogEntry | null>(null);

function isInside(entry: DialogEntry, ancestor: DialogEntry): boolean {
  for (let at = entry.parent; at; at = at.parent) if (at === ancestor) return true;
  return false;
}

function register(entry: DialogEntry): () => void {
  const firstChild = openDialogs.findIndex((other) => isInside(other, entry));
  if (firstChild < 0) openDialogs.push(entry);
  else openDialogs.splice(firstChild, 0, entry);
  return () => {
    const index = openDialogs.indexOf(entry);
    if (index >= 0) openDialogs.splice(index, 1);
  };
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * The action row of content that brings its own buttons (a form inside the dialog, whose submit
 * button must stay inside the form). It sticks to the bottom of the dialog's scrolling body, so
 * a long form keeps its buttons in view while its fields scroll under them.
 */
export function DialogActions({ children }: { children?: ReactNode }) {
  return <div className="kit-dialog__actions">{children}</div>;
}

/** A modal panel over a dimmed backdrop, rendered at the end of the document body. */
export function Dialog(props: DialogProps) {
  if (!props.open) return null;
  return createPortal(<OpenDialog {...props} />, document.body);
}

function OpenDialog({
  onClose,
  title,
  accessory,
  children,
  footer,
  size = 'md',
  className,
}: DialogProps) {
  const titleId = useId();
  const panelRef = useRef<HTMLDivElement>(null);
  // Set when a press starts inside the panel, so a drag that ends on the backdrop (selecting
  // text in a field, say) does not count as a backdrop click.
  const pressedInside = useRef(false);
  const close = useEffectEvent(() => onClose());
  const parent = useContext(ParentDialog);
  const [entry] = useState<DialogEntry>(() => ({ parent }));

  useEffect(() => {
    const unregister = register(entry);
    const previouslyFocused = document.activeElement;
    const panel = panelRef.current;
    // Keep the focus a field took on entry (autoFocus); otherwise move it into the dialog.
    if (panel && !panel.contains(document.activeElement)) panel.focus();

    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || openDialogs[openDialogs.length - 1] !== entry) return;
      event.preventDefault();
      close();
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      unregister();
      if (previouslyFocused instanceof HTMLElement && previouslyFocused.isConnected) {
        previouslyFocused.focus();
      }
    };
  }, [entry]);

  // Tab and Shift+Tab cycle through the dialog's own controls.
  const keepFocusInside = (event: ReactKeyboardEvent<HTMLDivElement>) => {
    // Keys from a dialog opened inside this one bubble here through React: not ours.
    if (event.key !== 'Tab' || !panelRef.current?.contains(event.target as Node)) return;
    const panel = panelRef.current;
    const focusable = Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE));
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) {
      event.preventDefault();
      return;
    }
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === panel)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      className="kit-dialog__backdrop"
      data-testid="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) pressedInside.current = false;
      }}
      onClick={(event) => {
        const onBackdrop = event.target === event.currentTarget && !pressedInside.current;
        pressedInside.current = false;
        if (onBackdrop) onClose();
      }}
    >
      <div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        className={classNames('kit-dialog', `kit-dialog--${size}`, className)}
        onMouseDown={() => {
          pressedInside.current = true;
        }}
        onKeyDown={keepFocusInside}
      >
        <div className="kit-dialog__header">
          {accessory}
          <h2 id={titleId} className="kit-dialog__title">
            {title}
          </h2>
        </div>
        <div className="kit-dialog__body">
          <ParentDialog.Provider value={entry}>{children}</ParentDialog.Provider>
        </div>
        {footer !== undefined && footer !== null && (
          <div className="kit-dialog__footer">{footer}</div>
        )}
      </div>
    </div>
  );
}
