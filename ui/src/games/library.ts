import type { GameEntry, Preset } from '../api';
import { pageHref } from '../state/route';
import { normalise } from './catalog';

export const LIBRARY = 'library';

export function gameHref(id: string): string {
  return pageHref(LIBRARY, id);
}

// In place of the list, or of a game's page, until the first search has listed the games.
export const WAITING_FOR_GAMES = 'Ищем игры…';

// The progress line of a game search, initial or asked for.
export const SEARCHING = 'Ищем игры в Steam, Epic Games, GOG, Xbox и лаунчерах GTA RP…';

// The order sources are offered in the filter; a source this build does not
// know comes after them under its own name.
const SOURCES: readonly [id: string, label: string][] = [
  ['steam', 'Steam'],
  ['epic', 'Epic Games'],
  ['gog', 'GOG'],
  ['xbox', 'Xbox'],
  ['rp', 'GTA RP'],
];
const LABELS = new Map(SOURCES);

export function sourceLabel(source: string): string {
  return LABELS.get(source) ?? (source || 'Другое');
}

export interface SourceOption {
  source: string;
  label: string;
  count: number;
}

// Only sources that have games: a filter button that always shows nothing
// is clutter.
export function sourceOptions(games: readonly GameEntry[]): SourceOption[] {
  const counts = new Map<string, number>();
  for (const game of games) counts.set(game.source, (counts.get(game.source) ?? 0) + 1);
  return [...counts]
    .map(([source, count]) => ({ source, label: sourceLabel(source), count }))
    .sort((a, b) => sourceRank(a.source) - sourceRank(b.source) || a.label.localeCompare(b.label, 'ru'));
}

export const ALL_SOURCES = 'all';

export type LibrarySort = 'name' | 'size' | 'fps' | 'source';
export type LibraryView = 'grid' | 'list';

export const SORTS: readonly { id: LibrarySort; label: string }[] = [
  { id: 'name', label: 'по названию' },
  { id: 'size', label: 'по размеру' },
  { id: 'fps', label: 'по FPS' },
  { id: 'source', label: 'по лаунчеру' },
];

export interface LibraryFilter {
  query: string;
  // A game's source, or ALL_SOURCES.
  source: string;
  sort: LibrarySort;
  view: LibraryView;
}

export const DEFAULT_FILTER: LibraryFilter = { query: '', source: ALL_SOURCES, sort: 'name', view: 'grid' };

// The address keeps the view (#/library?q=…&source=steam&sort=size&view=list),
// so going back from a game's page finds the list as it was.
export function filterFromQuery(query: URLSearchParams): LibraryFilter {
  const sort = query.get('sort');
  return {
    query: query.get('q') ?? '',
    source: query.get('source') || ALL_SOURCES,
    sort: SORTS.some((s) => s.id === sort) ? (sort as LibrarySort) : 'name',
    view: query.get('view') === 'list' ? 'list' : 'grid',
  };
}

export function filterToQuery(filter: LibraryFilter): Record<string, string | null> {
  return {
    q: filter.query.trim() || null,
    source: filter.source === ALL_SOURCES ? null : filter.source,
    sort: filter.sort === 'name' ? null : filter.sort,
    view: filter.view === 'grid' ? null : filter.view,
  };
}

const byName = (a: GameEntry, b: GameEntry) => a.name.localeCompare(b.name, 'ru', { sensitivity: 'base' });

function sourceRank(source: string): number {
  const index = SOURCES.findIndex(([id]) => id === source);
  return index < 0 ? SOURCES.length : index;
}

// Largest and fastest first; games without a figure go last, by name.
export function sortGames(games: readonly GameEntry[], sort: LibrarySort): GameEntry[] {
  const list = [...games];
  const compare: Record<LibrarySort, (a: GameEntry, b: GameEntry) => number> = {
    name: byName,
    size: (a, b) => b.size_gb - a.size_gb || byName(a, b),
    fps: (a, b) => (b.fps?.['1080'] ?? -1) - (a.fps?.['1080'] ?? -1) || byName(a, b),
    source: (a, b) =>
      sourceRank(a.source) - sourceRank(b.source) || sourceLabel(a.source).localeCompare(sourceLabel(b.source), 'ru') || byName(a, b),
  };
  return list.sort(compare[sort]);
}

// Keeps the given order. Every word of the query must occur,
// with case, «ё» and punctuation ignored: «counter strike» finds «Counter-Strike 2».
export function filterGames(games: readonly GameEntry[], filter: Pick<LibraryFilter, 'query' | 'source'>): GameEntry[] {
  const words = normalise(filter.query).split(' ').filter(Boolean);
  return games.filter((game) => {
    if (filter.source !== ALL_SOURCES && game.source !== filter.source) return false;
    if (words.length === 0) return true;
    const name = normalise(game.name);
    return words.every((word) => name.includes(word));
  });
}

// One or two letters for the tile that stands in for missing artwork:
// «Counter-Strike 2» → «CS», «Dota 2» → «D2», «Minecraft» → «M».
export function initials(name: string): string {
  const words = name
    .replace(/['’]/g, '')
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean);
  const first = (word: string) => Array.from(word)[0]!.toLocaleUpperCase('ru');
  if (words.length === 0) return '?';
  return words.length === 1 ? first(words[0]!) : first(words[0]!) + first(words[1]!);
}

export const TILE_TINTS = 6;

// The same game keeps its tint from run to run and between the card and
// its page.
export function tintOf(name: string): number {
  let hash = 0;
  for (const char of name) hash = (hash * 31 + char.codePointAt(0)!) >>> 0;
  return hash % TILE_TINTS;
}

export function fileName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

// The program's three presets, strongest first; any it adds later follow.
const PRESET_ORDER = ['fps', 'balance', 'quiet'];

export function presetList(presets: Record<string, Preset>): [id: string, preset: Preset][] {
  const rank = (id: string) => {
    const index = PRESET_ORDER.indexOf(id);
    return index < 0 ? PRESET_ORDER.length : index;
  };
  return Object.entries(presets).sort(([a], [b]) => rank(a) - rank(b));
}

// Windows priority class codes as Image File Execution Options store them.
const PRIORITY: Record<number, string> = {
  1: 'низкий',
  2: 'обычный',
  3: 'высокий',
  5: 'ниже среднего',
  6: 'выше среднего',
};

// What a preset sets, one line per Windows setting, for the confirmation.
export function presetEffects(preset: Preset): string[] {
  const lines: string[] = [];
  if (preset.gpu === 2) lines.push('Видеокарта: мощная.');
  else if (preset.gpu === 1) lines.push('Видеокарта: энергосберегающая (на ноутбуке — встроенная).');
  lines.push(
    preset.fso_off
      ? 'Оптимизация полноэкранного режима: выключена.'
      : 'Оптимизация полноэкранного режима: как в Windows по умолчанию.',
  );
  const priority = preset.priority === null ? 'обычный' : (PRIORITY[preset.priority] ?? `код ${preset.priority}`);
  lines.push(`Приоритет процессора: ${priority}.`);
  return lines;
}
