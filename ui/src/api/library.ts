// The installed games: discovery, launching, artwork and the per-file
// Windows presets of the game page.
import { appid, count, finite, isObject, list, text, type Json } from './decoders';
import { readFps, type FpsEstimate } from './games';
import { ApiError, badReply, type Transport } from './transport';

// "steam", "epic", "gog", "xbox" or "rp" (GTA V role-play launchers); kept
// as text so a launcher added later still lists.
export type GameSource = 'steam' | 'epic' | 'gog' | 'xbox' | 'rp' | (string & {});

export interface GameEntry {
  // "steam:730", "epic:…": the handle routes take.
  id: string;
  source: GameSource;
  // The Steam appid: for Steam games, and for other launchers' games the
  // program matched to the store. Only games with one have artwork.
  appid: number | null;
  name: string;
  folder: string;
  // GiB with one decimal; 0 when the launcher did not say and nothing was measured.
  size_gb: number;
  fps: FpsEstimate | null;
  // Recommended Steam launch options; "" for most games.
  launch: string;
  // What Windows opens to start the game; null or absent when the program
  // starts it another way or cannot start it at all.
  launch_url?: string | null;
  // Steam: the library folder the game was found in.
  library?: string;
  // GOG and role-play launchers: the executable inside the folder.
  exe_hint?: string | null;
  // Xbox: the package identity name.
  pkg?: string;
  // Runs on GTA V (the role-play launchers).
  gta?: boolean;
  [key: string]: unknown;
}

// The per-game Windows presets, as the snapshot sends them.
export interface Preset {
  title: string;
  // 2: the high-performance adapter, 1: the power-saving one.
  gpu: number | null;
  // Fullscreen optimisations turned off.
  fso_off: boolean;
  // The Windows priority class code (3 high, 6 above normal); null: normal.
  priority: number | null;
  desc: string;
}

// The text GET /api/game gives an executable without a Vorlix preset.
export const NO_PRESET = 'не настроена';

export interface GameExe {
  // Full path of the executable.
  path: string;
  // The title of the preset Windows shows for it, or NO_PRESET.
  preset: string;
}

export type ImageKind = 'cover' | 'header' | 'hero' | 'logo';

// "details" stands for any action other than run and store: the program
// then opens the game's page in the Steam library.
export type SteamAction = 'run' | 'store' | 'details';

export interface RescanReply {
  // False while a scan is already running: nothing new was started.
  ok: boolean;
  // Games listed at the moment of asking, before the new scan replaces them.
  count: number;
}

export function readGame(raw: unknown): GameEntry | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  return {
    ...raw,
    id: raw.id,
    source: text(raw.source),
    appid: appid(raw.appid),
    name: text(raw.name) || raw.id,
    folder: text(raw.folder),
    size_gb: finite(raw.size_gb) ?? 0,
    fps: readFps(raw.fps),
    launch: text(raw.launch),
    launch_url: typeof raw.launch_url === 'string' && raw.launch_url !== '' ? raw.launch_url : null,
    library: typeof raw.library === 'string' ? raw.library : undefined,
    exe_hint: typeof raw.exe_hint === 'string' ? raw.exe_hint : null,
    pkg: typeof raw.pkg === 'string' ? raw.pkg : undefined,
    gta: raw.gta === true,
  };
}

export function readPresets(raw: unknown): Record<string, Preset> {
  const presets: Record<string, Preset> = {};
  if (!isObject(raw)) return presets;
  for (const [id, value] of Object.entries(raw)) {
    if (!isObject(value)) continue;
    presets[id] = {
      title: text(value.title) || id,
      gpu: finite(value.gpu),
      fso_off: value.fso_off === true,
      priority: finite(value.priority),
      desc: text(value.desc),
    };
  }
  return presets;
}

function readExe(raw: unknown): GameExe | null {
  if (!isObject(raw) || typeof raw.path !== 'string' || raw.path === '') return null;
  return { path: raw.path, preset: text(raw.preset) || NO_PRESET };
}

function presetAfter(reply: Json): string {
  if (typeof reply.preset !== 'string') throw badReply();
  return reply.preset || NO_PRESET;
}

// Artwork is served by the program from Steam's local cache, or redirected
// to Steam's CDN, which is out of reach offline: callers need a fallback.
export function gameImageUrl(appid: number, kind: ImageKind): string {
  return `/img/${appid}/${kind}`;
}

export function libraryRoutes(t: Transport) {
  return {
    // False when the program found no way to start the game (an Xbox game
    // Windows did not name, a game gone since the scan): an answer, not a
    // failed call.
    async launch(id: string): Promise<boolean> {
      return (await t.lenient('POST', '/api/launch', { id })).ok === true;
    },

    // Opens the Steam client on the PC: the game itself, its store page or its
    // page in the library.
    async steam(appid: number, action: SteamAction): Promise<void> {
      await t.post('/api/steam', { appid, action });
    },

    // Starts a new search of every launcher. ok false: one is running already.
    // Progress is read from the snapshot's games_done.
    async rescanGames(): Promise<RescanReply> {
      const reply = await t.lenient('POST', '/api/games/rescan');
      return { ok: reply.ok === true, count: count(reply.count) };
    },

    // A game's candidate executables, largest first, each with its preset.
    // Throws a failure with the program's text for an id it does not know.
    async gameExes(id: string): Promise<GameExe[]> {
      const reply = await t.get(`/api/game/${encodeURIComponent(id)}`);
      if (typeof reply.error === 'string' && reply.error.trim() !== '') {
        throw new ApiError('failure', reply.error.trim());
      }
      if (!Array.isArray(reply.exes)) throw badReply();
      return list(reply.exes, readExe);
    },

    // Returns the preset title Windows shows for the file afterwards.
    async applyPreset(exe: string, preset: string): Promise<string> {
      return presetAfter(await t.post('/api/game/preset', { exe, preset }));
    },

    // Removes the three settings from the file; returns the preset text after.
    async resetPreset(exe: string): Promise<string> {
      return presetAfter(await t.post('/api/game/reset', { exe }));
    },

    // An Explorer window on the folder; nothing happens for one that is gone.
    async openFolder(path: string): Promise<void> {
      await t.post('/api/open_folder', { path });
    },
  };
}

export type LibraryRoutes = ReturnType<typeof libraryRoutes>;
