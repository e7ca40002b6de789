// Hash addresses (#/home) keep navigation inside the one page the program
// serves: no server route per screen, and reload stays on the same screen.
// A screen may have pages of its own below its address (#/library/<id>).
import { useEffect, useState } from 'preact/hooks';
import { findScreen, HOME, type ScreenEntry } from '../screens';

function path(hash: string): string {
  return hash.replace(/^#\/?/, '').split('?')[0] ?? '';
}

export function screenFromHash(hash: string): ScreenEntry {
  const id = path(hash).split('/')[0] ?? '';
  return findScreen(safeDecode(id) ?? '') ?? HOME;
}

// What follows the screen's id, decoded: "#/library/steam%3A730" gives
// "steam:730"; null for the screen's own address or a malformed one.
export function pageFromHash(hash: string): string | null {
  const rest = path(hash);
  const slash = rest.indexOf('/');
  if (slash < 0 || slash === rest.length - 1) return null;
  return safeDecode(rest.slice(slash + 1));
}

function safeDecode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

function useHash<T>(read: (hash: string) => T): T {
  const [value, setValue] = useState(() => read(location.hash));
  useEffect(() => {
    const update = () => setValue(read(location.hash));
    update();
    window.addEventListener('hashchange', update);
    return () => window.removeEventListener('hashchange', update);
  }, [read]);
  return value;
}

export function useScreen(): ScreenEntry {
  return useHash(screenFromHash);
}

export function usePage(): string | null {
  return useHash(pageFromHash);
}

export function screenHref(screen: ScreenEntry): string {
  return `#/${screen.id}`;
}

// The page is encoded whole, so ids with ":", "/", "#" or spaces survive.
export function pageHref(screenId: string, page: string): string {
  return `#/${screenId}/${encodeURIComponent(page)}`;
}
