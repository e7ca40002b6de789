import type { CatalogRow, GameEntry, Resolution } from '../api';
import type { Tone } from '../design';

export interface CatalogItem {
  row: CatalogRow;
  // The installed game the row stands for; only these can be corrected.
  game: GameEntry | undefined;
  installed: boolean;
  // Stable across reloads: the appid, or the name for rows without one.
  key: string;
  // Place in the program's list, the order the database keeps.
  index: number;
  // Lower-cased, ё folded and punctuation dropped, for the search.
  haystack: string;
}

export type SortKey = 'catalog' | 'name' | 'fps-desc' | 'fps-asc' | 'verdict';

export const SORTS: readonly { key: SortKey; label: string }[] = [
  { key: 'catalog', label: 'Как в базе' },
  { key: 'name', label: 'По названию' },
  { key: 'fps-desc', label: 'FPS 1080p: сначала больше' },
  { key: 'fps-asc', label: 'FPS 1080p: сначала меньше' },
  { key: 'verdict', label: 'По оценке' },
];

// The program picks a verdict's colour from the design system's four status
// colours; the badge takes the tone with that colour.
const TONES: Record<string, Tone> = {
  '#f85149': 'red',
  '#d29922': 'amber',
  '#58a6ff': 'blue',
  '#3fb950': 'green',
};

export function verdictTone(colour: string): Tone {
  return TONES[colour.toLowerCase()] ?? 'neutral';
}

// Best first; a colour this build does not know sorts after the known ones,
// a row without an estimate last.
const TONE_RANK: Record<Tone, number> = { green: 0, blue: 1, amber: 2, red: 3, neutral: 4 };

export function normalise(text: string): string {
  return text
    .toLocaleLowerCase('ru')
    .replaceAll('ё', 'е')
    .replace(/[^\p{L}\p{N}\s]+/gu, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export interface GameIndex {
  byAppid: Map<number, GameEntry>;
  byName: Map<string, GameEntry>;
}

// First one wins on both keys: the program lists Steam first among games of
// the same name.
export function indexGames(games: readonly GameEntry[]): GameIndex {
  const byAppid = new Map<number, GameEntry>();
  const byName = new Map<string, GameEntry>();
  for (const game of games) {
    if (game.appid !== null && !byAppid.has(game.appid)) byAppid.set(game.appid, game);
    const name = game.name.toLowerCase();
    if (name && !byName.has(name)) byName.set(name, game);
  }
  return { byAppid, byName };
}

// The appid is the reliable link; the name covers games from launchers that
// know nothing of Steam ids.
export function findInstalled(row: CatalogRow, index: GameIndex): GameEntry | undefined {
  return (row.appid !== null ? index.byAppid.get(row.appid) : undefined) ?? index.byName.get(row.name.toLowerCase());
}

export function catalogItems(rows: readonly CatalogRow[], games: readonly GameEntry[]): CatalogItem[] {
  const index = indexGames(games);
  return rows.map((row, position) => {
    const game = findInstalled(row, index);
    return {
      row,
      game,
      installed: row.installed || game !== undefined,
      key: row.appid !== null ? String(row.appid) : row.name,
      index: position,
      haystack: normalise(row.name),
    };
  });
}

export function matchesQuery(item: CatalogItem, query: string): boolean {
  const words = normalise(query).split(' ').filter(Boolean);
  return words.every((word) => item.haystack.includes(word));
}

const collator = new Intl.Collator('ru', { sensitivity: 'base', numeric: true });

const byCatalog = (a: CatalogItem, b: CatalogItem) => a.index - b.index;
const byName = (a: CatalogItem, b: CatalogItem) => collator.compare(a.row.name, b.row.name) || byCatalog(a, b);

function fpsOf(item: CatalogItem): number | null {
  return item.row.fps ? item.row.fps['1080'] : null;
}

// Rows without an estimate go last whichever way the figures run.
function byFps(direction: 1 | -1) {
  return (a: CatalogItem, b: CatalogItem) => {
    const x = fpsOf(a);
    const y = fpsOf(b);
    if (x === null || y === null) return x === y ? byName(a, b) : x === null ? 1 : -1;
    return (x - y) * direction || byName(a, b);
  };
}

function verdictRank(item: CatalogItem): number {
  return item.row.fps ? TONE_RANK[verdictTone(item.row.fps.verdict.colour)] : 5;
}

const COMPARE: Record<SortKey, (a: CatalogItem, b: CatalogItem) => number> = {
  catalog: byCatalog,
  name: byName,
  'fps-desc': byFps(-1),
  'fps-asc': byFps(1),
  verdict: (a, b) => verdictRank(a) - verdictRank(b) || byFps(-1)(a, b),
};

export function visibleItems(
  items: readonly CatalogItem[],
  filter: { query: string; installedOnly: boolean; sort: SortKey },
): CatalogItem[] {
  return items
    .filter((item) => (!filter.installedOnly || item.installed) && matchesQuery(item, filter.query))
    .sort(COMPARE[filter.sort]);
}

export const RESOLUTIONS: readonly { key: Resolution; label: string }[] = [
  { key: '1080', label: '1080p' },
  { key: '1440', label: '1440p' },
];

// Past this it is a typo, not a measurement: no monitor or game goes there.
export const MAX_FPS = 2000;

// The figure the user typed: a comma works as the decimal mark, as Russian
// Windows writes it. null for anything that is not a frame rate.
export function parseFps(text: string): number | null {
  const value = Number(text.trim().replace(',', '.'));
  return text.trim() !== '' && Number.isFinite(value) && value > 0 && value <= MAX_FPS ? value : null;
}
