import { render } from 'preact';
import { describe, expect, it } from 'vitest';
import { ICON_NAMES, Icon } from './icons';

// The names the program puts in its replies (tweak groups, cleaner items).
const FROM_PROGRAM = [
  'folder', 'window', 'refresh', 'broadcast', 'bug', 'image', 'gamepad', 'globe', 'palette', 'puzzle',
  'trash', 'package', 'wifi', 'plug', 'bluetooth', 'volume', 'disk', 'link', 'target', 'scale',
  'history', 'star', 'bolt',
];

function drawn(name: string, label?: string): SVGElement {
  const host = document.createElement('div');
  render(<Icon name={name} label={label} />, host);
  return host.querySelector('svg')!;
}

describe('icons', () => {
  it('draw every name the program sends, each its own shape', () => {
    expect(ICON_NAMES).toEqual(expect.arrayContaining(FROM_PROGRAM));
    const shapes = ICON_NAMES.map((name) => drawn(name).querySelector('path')!.getAttribute('d'));
    expect(new Set(shapes).size).toBe(ICON_NAMES.length);
  });

  it('draw a generic mark for a name this build does not know', () => {
    expect(drawn('rocket-2030').querySelector('path')!.getAttribute('d')).toBe(
      drawn('info').querySelector('path')!.getAttribute('d'),
    );
  });

  it('are hidden from screen readers unless they carry a label', () => {
    expect(drawn('trash').getAttribute('aria-hidden')).toBe('true');
    const labelled = drawn('trash', 'Удалить');
    expect(labelled.getAttribute('aria-hidden')).toBeNull();
    expect(labelled.getAttribute('aria-label')).toBe('Удалить');
    expect(labelled.getAttribute('role')).toBe('img');
  });
});
