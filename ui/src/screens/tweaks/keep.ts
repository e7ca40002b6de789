// The switches a user flipped but has not applied yet survive the restart
// with administrator rights: the elevated copy opens a new window on the
// same address and browser profile, where this storage is shared. Kept only
// briefly, so an old choice never comes back days later.
import type { Pending } from '../../pc/tweakPlan';

const KEY = 'vorlix.pending-tweaks';
export const KEEP_MS = 10 * 60 * 1000;

interface Kept {
  at: number;
  pending: [string, boolean][];
}

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function savePending(pending: Pending, now = Date.now()): void {
  const store = storage();
  if (!store) return;
  try {
    if (pending.size === 0) store.removeItem(KEY);
    else store.setItem(KEY, JSON.stringify({ at: now, pending: [...pending] } satisfies Kept));
  } catch {
    // A full or refused storage only loses the convenience.
  }
}

export function loadPending(now = Date.now()): Pending {
  try {
    const kept = JSON.parse(storage()?.getItem(KEY) ?? 'null') as Kept | null;
    if (!kept || typeof kept.at !== 'number' || now - kept.at > KEEP_MS || !Array.isArray(kept.pending)) {
      return new Map();
    }
    return new Map(kept.pending.filter(([id, on]) => typeof id === 'string' && typeof on === 'boolean'));
  } catch {
    return new Map();
  }
}
