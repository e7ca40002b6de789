import type { GameEntry } from '../../api';

// A picture the program may send with a game that has no Steam appid (the
// art an Xbox package ships in its folder): any same-origin address in the
// entry's "cover" key. Today the program sends none, and such games get
// their initials tile.
export function coverOf(game: GameEntry): string | null {
  const cover = game.cover;
  return typeof cover === 'string' && cover.startsWith('/') && !cover.startsWith('//') ? cover : null;
}
