import type { ComponentChildren } from 'preact';

// The tones are the program's verdict colours, plus a quiet one.
export type Tone = 'red' | 'amber' | 'blue' | 'green' | 'neutral';

interface BadgeProps {
  tone?: Tone;
  // A dot before the text, for live states such as the connection.
  dot?: boolean;
  children: ComponentChildren;
}

export function Badge({ tone = 'neutral', dot = false, children }: BadgeProps) {
  return (
    <span class={`badge badge--${tone}`}>
      {dot && <span class="badge__dot" aria-hidden="true" />}
      {children}
    </span>
  );
}
