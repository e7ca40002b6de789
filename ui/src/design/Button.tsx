import type { ButtonHTMLAttributes } from 'preact';
import { Icon, type IconName } from './icons';
import { Spinner } from './Spinner';

export type ButtonVariant = 'primary' | 'secondary' | 'danger';

interface ButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'icon'> {
  variant?: ButtonVariant;
  // While the request behind the button runs: the button shows a spinner and
  // ignores presses, but stays focusable so keyboard focus is not thrown away.
  busy?: boolean;
  icon?: IconName;
}

export function Button({
  variant = 'secondary',
  busy = false,
  icon,
  type = 'button',
  class: className,
  onClick,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      {...rest}
      type={type}
      class={['btn', `btn--${variant}`, busy && 'btn--busy', className].filter(Boolean).join(' ')}
      aria-busy={busy ? 'true' : undefined}
      aria-disabled={busy ? 'true' : rest['aria-disabled']}
      onClick={(event) => {
        if (busy) {
          event.preventDefault();
          return;
        }
        onClick?.(event);
      }}
    >
      {busy ? <Spinner size={16} label={null} /> : icon ? <Icon name={icon} size={18} /> : null}
      <span>{children}</span>
    </button>
  );
}
