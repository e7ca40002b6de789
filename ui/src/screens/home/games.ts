import type { GameEntry } from '../../api';

// The games strip: enough to recognise the library, never a second library.
const STRIP_GAMES = 12;

// Games with an estimate first, the fastest first: the ones a user most
// likely wants to see at a glance.
export function stripGames(games: readonly GameEntry[], most = STRIP_GAMES): GameEntry[] {
  return [...games]
    .sort((a, b) => (b.fps?.['1080'] ?? -1) - (a.fps?.['1080'] ?? -1) || a.name.localeCompare(b.name, 'ru'))
    .slice(0, most);
}
