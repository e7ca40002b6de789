// Hash addresses (#/home) keep navigation inside the one page the program
// serves: no server route per screen, and reload stays on the same screen.
// A screen may have pages of its own below its address (#/library/<id>).
// Which screen an id names is the shell's to say (app/screenRoute.ts): the
// list of screens imports every screen, so a screen that reads or writes the
// address must not import the list.
import { useEffect, useState } from 'preact/hooks';

function path(hash: string): string {
  return hash.replace(/^#\/?/, '').split('?')[0] ?? '';
}

// The screen's id, decoded; empty for a malformed one.
export function screenIdFromHash(hash: string): string {
  return safeDecode(path(hash).split('/')[0] ?? '') ?? '';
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

// A value read from the address, read again on every change of it.
export function useHash<T>(read: (hash: string) => T): T {
  const [value, setValue] = useState(() => read(location.hash));
  useEffect(() => {
    const update = () => setValue(read(location.hash));
    update();
    window.addEventListener('hashchange', update);
    return () => window.removeEventListener('hashchange', update);
  }, [read]);
  return value;
}

export function usePage(): string | null {
  return useHash(pageFromHash);
}

// The page is encoded whole, so ids with ":", "/", "#" or spaces survive.
export function pageHref(screenId: string, page: string): string {
  return `#/${screenId}/${encodeURIComponent(page)}`;
}

// The part after "?" of the address: a screen's filters, so that going back
// to it from a page returns to the same view.
export function queryFromHash(hash: string): URLSearchParams {
  const at = hash.indexOf('?');
  return new URLSearchParams(at < 0 ? '' : hash.slice(at + 1));
}

export function useQuery(): URLSearchParams {
  return useHash(queryFromHash);
}

// A screen's address with its filters; empty values are left out.
export function queryHref(screenId: string, params: Record<string, string | null | undefined>): string {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) if (value) query.set(key, value);
  const text = query.toString();
  return `#/${screenId}${text ? `?${text}` : ''}`;
}

// Writes a screen's filters into the address without a history entry per
// keystroke; the screen keeps its own state, so no hashchange is needed.
export function replaceQuery(screenId: string, params: Record<string, string | null | undefined>): void {
  const href = queryHref(screenId, params);
  if (location.hash !== href) history.replaceState(history.state, '', href);
}
