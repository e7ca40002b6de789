import type { ComponentChildren } from 'preact';
import { Icon, type IconName } from './icons';

interface CardProps {
  title?: ComponentChildren;
  icon?: IconName;
  // Something beside the title: a badge, a small button.
  aside?: ComponentChildren;
  raised?: boolean;
  class?: string;
  children?: ComponentChildren;
}

export function Card({ title, icon, aside, raised = false, class: className, children }: CardProps) {
  return (
    <section class={['card', raised && 'card--raised', className].filter(Boolean).join(' ')}>
      {(title || aside) && (
        <header class="card__head">
          {icon && <Icon name={icon} class="card__icon" />}
          {title && <h2 class="card__title">{title}</h2>}
          {aside && <div class="card__aside">{aside}</div>}
        </header>
      )}
      {children}
    </section>
  );
}
