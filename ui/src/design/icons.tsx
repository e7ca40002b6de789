// The one icon set: stroked outlines on a 24 px grid, drawn as a single path
// each so the whole set stays a few kilobytes. The program names icons in its
// replies (tweak groups, cleaner items); those names are the keys here.

const PATHS = {
  // Names the program sends.
  folder: 'M3 7.5a2 2 0 0 1 2-2h4.2l2 2H19a2 2 0 0 1 2 2V17a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z',
  window:
    'M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M3 9h18 M6.5 6.5h.01 M9.5 6.5h.01',
  refresh: 'M20 12a8 8 0 1 1-2.34-5.66 M18.5 2.8v4h-4',
  broadcast:
    'M12 12h.01 M8.5 8.5a5 5 0 0 0 0 7 M15.5 8.5a5 5 0 0 1 0 7 M5.6 5.6a9 9 0 0 0 0 12.8 M18.4 5.6a9 9 0 0 1 0 12.8',
  bug: 'M9 7.5a3 3 0 0 1 6 0 M8 9h8v5a4 4 0 0 1-8 0z M12 9.5V18 M3.5 9.5 8 11 M20.5 9.5 16 11 M3 14h5 M16 14h5 M4 19l4.3-2.3 M20 19l-4.3-2.3',
  image:
    'M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M3.5 16.5l5-5 4 4 3-3 5 5 M15.5 8.5h.01',
  gamepad:
    'M7 7.5h10a4 4 0 0 1 4 4l.6 4a2.5 2.5 0 0 1-4.4 2l-2.2-2.5H9l-2.2 2.5a2.5 2.5 0 0 1-4.4-2L3 11.5a4 4 0 0 1 4-4z M7.5 10.5v3.5 M5.8 12.2h3.4 M15 12h.01 M17.5 10.5h.01',
  globe:
    'M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0 M3.5 9h17 M3.5 15h17 M12 3a14 14 0 0 1 0 18 M12 3a14 14 0 0 0 0 18',
  palette:
    'M12 3a9 9 0 0 0 0 18c1.1 0 2-.9 2-2 0-.5-.2-1-.5-1.3a2 2 0 0 1-.5-1.3c0-1.1.9-2 2-2h2.3A4.7 4.7 0 0 0 21 9.7C21 5.9 17 3 12 3z M7.5 11.5h.01 M9.5 7.5h.01 M14.5 7.5h.01',
  puzzle: 'M3.5 8h4a2.5 2.5 0 1 1 5 0h4v4a2.5 2.5 0 1 1 0 5V21h-13z',
  trash: 'M4 7h16 M9 7V4h6v3 M6 7l1 13h10l1-13 M10 11v6 M14 11v6',
  package: 'M12 3l8 4.5v9L12 21l-8-4.5v-9z M4 7.5l8 4.5 8-4.5 M12 12v9 M8 5.2l8 4.6',
  wifi: 'M2.5 9a14 14 0 0 1 19 0 M5.5 12.5a9.5 9.5 0 0 1 13 0 M8.5 16a5 5 0 0 1 7 0 M12 19.5h.01',
  plug: 'M9 3v5 M15 3v5 M6 8h12v3a6 6 0 0 1-12 0z M12 17v4',
  bluetooth: 'M7 7l10 10-5 4V3l5 4L7 17',
  volume: 'M4 9h4l5-4v14l-5-4H4z M16.5 8.5a5 5 0 0 1 0 7 M19 6a8.5 8.5 0 0 1 0 12',
  disk: 'M3.5 14l2.7-7.6A2 2 0 0 1 8.1 5h7.8a2 2 0 0 1 1.9 1.4L20.5 14 M5 14h14a1.5 1.5 0 0 1 1.5 1.5v2A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 0 1-1.5-1.5v-2A1.5 1.5 0 0 1 5 14z M16.5 16.5h.01 M7 16.5h5',
  link: 'M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1 M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1',
  target:
    'M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0 M7 12a5 5 0 1 0 10 0a5 5 0 1 0-10 0 M12 12h.01',
  scale:
    'M12 4v16 M8 20h8 M5 7h14 M5 7l-3 7 M5 7l3 7 M2 14a3 3 0 0 0 6 0 M19 7l-3 7 M19 7l3 7 M16 14a3 3 0 0 0 6 0',
  history: 'M3.5 12a8.5 8.5 0 1 0 2.5-6 M3 3.5v5h5 M12 7.5V12l3 2',
  star: 'M12 3l2.3 6.1 6.5.3-5.1 4.1 1.8 6.3L12 16.2l-5.5 3.6 1.8-6.3-5.1-4.1 6.5-.3z',
  bolt: 'M13 2.5 4.5 13.5h7l-1 8 8.5-11h-7z',

  // Navigation and the shell's own.
  home: 'M3.5 11 12 4l8.5 7 M5.5 9.5V20h4.5v-6h4v6h4.5V9.5',
  cpu: 'M7 7h10v10H7z M10 10h4v4h-4z M9.5 3v4 M14.5 3v4 M9.5 17v4 M14.5 17v4 M3 9.5h4 M3 14.5h4 M17 9.5h4 M17 14.5h4',
  undo: 'M9 14 4 9l5-5 M4 9h10.5a5.5 5.5 0 0 1 0 11H11',
  arrow: 'M5 12h14 M13 6l6 6-6 6',
  back: 'M19 12H5 M11 6l-6 6 6 6',
  play: 'M8 5.5v13l10.5-6.5z',
  copy: 'M9 9h10.5v11.5H9z M15 9V4.5H4.5V15H9',
  check: 'M5 12.5l4.5 4.5L19 7.5',
  close: 'M6 6l12 12 M18 6 6 18',
  alert: 'M12 3.5 21.5 20h-19z M12 10v4.5 M12 17.3h.01',
  search: 'M4 10.5a6.5 6.5 0 1 0 13 0a6.5 6.5 0 1 0-13 0 M15.3 15.3 20 20',
  info: 'M3 12a9 9 0 1 0 18 0a9 9 0 1 0-18 0 M12 11v5.5 M12 7.8h.01',
  grid: 'M4 4h6v6H4z M14 4h6v6h-6z M4 14h6v6H4z M14 14h6v6h-6z',
  list: 'M8 6h12 M8 12h12 M8 18h12 M4 6h.01 M4 12h.01 M4 18h.01',
  sliders: 'M4 6h9 M17 6h3 M4 12h3 M11 12h9 M4 18h11 M19 18h1 M15 4v4 M9 10v4 M17 16v4',
  gpu: 'M3 6h16v10H3z M7 11a3 3 0 1 0 6 0a3 3 0 1 0-6 0 M15.5 9h1 M15.5 13h1 M5 16v3h8v-3 M19 8h2v6h-2',
  memory: 'M3 8h18v8H3z M7 8v8 M11 8v8 M15 8v8 M5 16v3 M19 16v3 M9 16v3 M13 16v3 M17 16v3',
  chart: 'M4 4v16h16 M7 15l4-5 3 3 5-7',
  user: 'M8 8a4 4 0 1 0 8 0a4 4 0 1 0-8 0 M4.5 20.5a7.5 7.5 0 0 1 15 0',
} as const;

export type IconName = keyof typeof PATHS;

export const ICON_NAMES = Object.keys(PATHS) as IconName[];

export function isIconName(name: string): name is IconName {
  return Object.hasOwn(PATHS, name);
}

interface IconProps {
  // A name from the program may be one this build does not know yet; it then
  // draws the generic info mark instead of failing the screen.
  name: IconName | (string & {});
  size?: number;
  // Only for an icon that stands alone and carries meaning; icons beside a
  // text label stay hidden from screen readers.
  label?: string;
  class?: string;
}

export function Icon({ name, size = 20, label, class: className }: IconProps) {
  const d = isIconName(name) ? PATHS[name] : PATHS.info;
  return (
    <svg
      class={className ? `icon ${className}` : 'icon'}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="1.8"
      stroke-linecap="round"
      stroke-linejoin="round"
      role={label ? 'img' : undefined}
      aria-label={label}
      aria-hidden={label ? undefined : 'true'}
      focusable="false"
    >
      <path d={d} />
    </svg>
  );
}
