// Hash addresses (#/home) keep navigation inside the one page the program
// serves: no server route per screen, and reload stays on the same screen.
import { useEffect, useState } from 'preact/hooks';
import { findScreen, HOME, type ScreenEntry } from '../screens';

export function screenFromHash(hash: string): ScreenEntry {
  const id = hash.replace(/^#\/?/, '').split(/[/?]/)[0] ?? '';
  return findScreen(decodeURIComponent(id)) ?? HOME;
}

export function useScreen(): ScreenEntry {
  const [screen, setScreen] = useState(() => screenFromHash(location.hash));
  useEffect(() => {
    const update = () => setScreen(screenFromHash(location.hash));
    window.addEventListener('hashchange', update);
    return () => window.removeEventListener('hashchange', update);
  }, []);
  return screen;
}

export function screenHref(screen: ScreenEntry): string {
  return `#/${screen.id}`;
}
