// The screen an address names, from the list of screens: the one piece of
// the address that needs the list, so it stays in the shell.
import { findScreen, HOME, type ScreenEntry } from '../screens';
import { screenIdFromHash, useHash } from '../state/route';

export function screenFromHash(hash: string): ScreenEntry {
  return findScreen(screenIdFromHash(hash)) ?? HOME;
}

export function useScreen(): ScreenEntry {
  return useHash(screenFromHash);
}

export function screenHref(screen: ScreenEntry): string {
  return `#/${screen.id}`;
}
