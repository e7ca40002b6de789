import type { ComponentChildren } from 'preact';
import { createPortal } from 'preact';
import { useEffect, useId, useRef } from 'preact/hooks';

interface DialogProps {
  open: boolean;
  title: string;
  onClose: () => void;
  children?: ComponentChildren;
  // The buttons: the action first, «Отмена» last, as in Windows dialogs.
  // Focus starts on the one marked data-autofocus, otherwise on the first
  // control; a dialog that asks before something destructive should put it
  // on the safe choice.
  actions?: ComponentChildren;
  // False while a step that must not be interrupted runs: Escape and the
  // backdrop then do nothing.
  dismissible?: boolean;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE));
}

export function Dialog(props: DialogProps) {
  if (!props.open) return null;
  return createPortal(<DialogPanel {...props} />, document.body);
}

function DialogPanel({ title, onClose, children, actions, dismissible = true }: DialogProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  // Read through a ref so a parent re-render with a new closure does not
  // re-run the open/close effect and steal focus again.
  const close = useRef(onClose);
  close.current = onClose;
  const canDismiss = useRef(dismissible);
  canDismiss.current = dismissible;

  useEffect(() => {
    const root = panel.current!;
    const opener = document.activeElement as HTMLElement | null;

    // Everything else on the page stops taking focus and clicks while the
    // dialog is up; only what this dialog made inert is given back.
    const host = root.closest('body > *');
    const madeInert: Element[] = [];
    for (const sibling of Array.from(document.body.children)) {
      if (sibling !== host && !sibling.hasAttribute('inert')) {
        sibling.setAttribute('inert', '');
        madeInert.push(sibling);
      }
    }

    const preferred = root.querySelector<HTMLElement>('[data-autofocus]');
    (preferred ?? focusables(root)[0] ?? root).focus();

    // Focus that escapes anyway (a click on the backdrop, a browser quirk)
    // is pulled back in.
    const keepFocus = (event: FocusEvent) => {
      if (event.target instanceof Node && !root.contains(event.target)) {
        (focusables(root)[0] ?? root).focus();
      }
    };
    document.addEventListener('focusin', keepFocus);

    return () => {
      document.removeEventListener('focusin', keepFocus);
      for (const element of madeInert) element.removeAttribute('inert');
      if (opener && opener.isConnected) opener.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.stopPropagation();
      if (canDismiss.current) close.current();
      return;
    }
    if (event.key !== 'Tab') return;
    const items = focusables(panel.current!);
    if (items.length === 0) {
      event.preventDefault();
      return;
    }
    const first = items[0]!;
    const last = items[items.length - 1]!;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === panel.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return (
    <div
      class="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget && canDismiss.current) close.current();
      }}
    >
      <div
        ref={panel}
        class="dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId} class="dialog__title">
          {title}
        </h2>
        <div class="dialog__body">{children}</div>
        {actions && <footer class="dialog__actions">{actions}</footer>}
      </div>
    </div>
  );
}
