import type { ComponentChildren } from 'preact';
import { Spinner } from './Spinner';

// What the screen is waiting for, beside a spinner. The spinner stays silent:
// the words are what a screen reader should read.
export function Waiting({ class: className, children }: { class?: string; children: ComponentChildren }) {
  return (
    <div class={className ? `row muted ${className}` : 'row muted'}>
      <Spinner size={18} label={null} />
      <span>{children}</span>
    </div>
  );
}
