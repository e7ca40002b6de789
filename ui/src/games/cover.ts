import type { GameEntry } from '../api';

// A picture the program sends with a game whose package ships one in its
// folder (an Xbox game's logo, /api/art/<id>/cover): any same-origin address
// in the entry's "cover" key. It comes before Steam's kinds; games with
// neither get their initials tile.
export function coverOf(game: GameEntry): string | null {
  const cover = game.cover;
  return typeof cover === 'string' && cover.startsWith('/') && !cover.startsWith('//') ? cover : null;
}
