import { describe, expect, it } from 'vitest';
import css from './tokens.css?raw';

// WCAG 2.x relative luminance and contrast ratio.
function luminance(hex: string): number {
  const channels = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const [r, g, b] = channels.map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

const tokens = new Map(
  [...css.matchAll(/--([\w-]+):\s*(#[0-9a-f]{6})\b/gi)].map((m) => [m[1]!, m[2]!.toLowerCase()]),
);

function token(name: string): string {
  const value = tokens.get(name);
  if (!value) throw new Error(`--${name} is not a #rrggbb token`);
  return value;
}

describe('design tokens', () => {
  it('keep the status colours the program sends', () => {
    expect([token('status-red'), token('status-amber'), token('status-blue'), token('status-green')]).toEqual([
      '#f85149',
      '#d29922',
      '#58a6ff',
      '#3fb950',
    ]);
  });

  // Every text colour on every background it is used on. Normal-size text
  // needs 4.5:1; the focus ring, a non-text indicator, needs 3:1.
  const TEXT = 4.5;
  const NON_TEXT = 3;
  const pairs: [foreground: string, background: string, minimum: number][] = [
    ...['surface-0', 'surface-1', 'surface-2'].flatMap((bg): [string, string, number][] => [
      ['text', bg, TEXT],
      ['text-muted', bg, TEXT],
      ['accent', bg, TEXT],
      ['focus', bg, NON_TEXT],
      ['status-red', bg, TEXT],
      ['status-amber', bg, TEXT],
      ['status-blue', bg, TEXT],
      ['status-green', bg, TEXT],
    ]),
    ['on-accent', 'accent', TEXT],
    ['on-accent', 'accent-hover', TEXT],
    ['on-danger', 'danger', TEXT],
    ['on-danger', 'danger-hover', TEXT],
    ['text', 'status-neutral-bg', TEXT],
    ['text-muted', 'status-neutral-bg', TEXT],
    ['status-red', 'status-red-bg', TEXT],
    ['status-amber', 'status-amber-bg', TEXT],
    ['status-blue', 'status-blue-bg', TEXT],
    ['status-green', 'status-green-bg', TEXT],
    ...[0, 1, 2, 3, 4, 5].map((n): [string, string, number] => ['text', `tile-${n}`, TEXT]),
  ];

  it.each(pairs)('%s on %s reaches %d:1', (fg, bg, minimum) => {
    expect(contrast(token(fg), token(bg))).toBeGreaterThanOrEqual(minimum);
  });
});
