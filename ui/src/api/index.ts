// The one door to the program's local API: one client composed of the
// transport (token, ping, goodbye, errors) and a module of typed routes per
// domain. Screens call methods on `api` and never build a URL themselves.
import { authRoutes, type AuthRoutes } from './auth';
import { benchRoutes, type BenchRoutes } from './bench';
import { isObject, list, strings, type Json } from './decoders';
import { cleanerRoutes, type CleanerRoutes } from './cleaner';
import { readCatalogRow, gameRoutes, type CatalogRow, type GameRoutes } from './games';
import { libraryRoutes, readGame, readPresets, type GameEntry, type LibraryRoutes, type Preset } from './library';
import { modesRoutes, type ModesRoutes } from './modes';
import { onlineRoutes, type OnlineRoutes } from './online';
import { pcRoutes, readPc, type PcRoutes, type PcState } from './pc';
import { startupRoutes, type StartupRoutes } from './startup';
import { readTweak, tweakRoutes, type Settings, type Tweak, type TweakRoutes } from './tweaks';
import { badReply, Transport, type ClientOptions } from './transport';
import { webRoutes, type WebRoutes } from './web';
import { driverRoutes, type DriverRoutes } from './drivers';
import { gpuRoutes, type GpuRoutes } from './gpu';
import { nvidiaRoutes, type NvidiaRoutes } from './nvidia';

export * from './auth';
export * from './cleaner';
export * from './bench';
export * from './games';
export * from './library';
export * from './modes';
export * from './online';
export * from './pc';
export * from './startup';
export * from './tweaks';
export * from './web';
export * from './drivers';
export * from './gpu';
export * from './nvidia';
export {
  ApiError,
  errorText,
  LOST_AFTER_FAILURES,
  MESSAGES,
  PING_INTERVAL_MS,
  PING_TIMEOUT_MS,
  readToken,
  type ClientOptions,
  type Connection,
  type ConnectionListener,
  type ConnectionState,
  type ErrorKind,
} from './transport';

export interface VersionReply {
  version: string;
}

// GET /api/state. Only the keys the screens read are typed; the program adds
// more over time and they pass through untouched.
export interface Snapshot extends PcState {
  admin: boolean;
  windows: boolean;
  ready: boolean;
  games_ready: boolean;
  games_done: boolean;
  // The change journal holds something the roll-back can undo.
  has_backup: boolean;
  categories: string[];
  tweaks: Tweak[];
  // By preset id: "fps", "balance", "quiet".
  presets: Record<string, Preset>;
  laptop: boolean;
  settings: Settings;
  // Only while "ready" is true, like the hardware keys.
  catalog?: CatalogRow[];
  // The installed games; always there, empty until the first scan.
  games: GameEntry[];
  [key: string]: unknown;
}

export function readSnapshot(reply: Json): Snapshot {
  if (!Array.isArray(reply.tweaks) || !isObject(reply.settings)) throw badReply();
  const snapshot: Snapshot = {
    ...reply,
    admin: reply.admin === true,
    windows: reply.windows === true,
    ready: reply.ready === true,
    games_ready: reply.games_ready === true,
    games_done: reply.games_done === true,
    has_backup: reply.has_backup === true,
    categories: strings(reply.categories),
    tweaks: list(reply.tweaks, readTweak),
    presets: readPresets(reply.presets),
    laptop: reply.laptop === true,
    settings: reply.settings,
    ...readPc(reply),
    games: list(reply.games, readGame),
  };
  if (Array.isArray(reply.catalog)) snapshot.catalog = list(reply.catalog, readCatalogRow);
  return snapshot;
}

export interface ApiClient extends TweakRoutes, PcRoutes, GameRoutes, LibraryRoutes, CleanerRoutes, StartupRoutes, BenchRoutes, WebRoutes {}
export interface ApiClient extends DriverRoutes, NvidiaRoutes, GpuRoutes {}
export interface ApiClient extends ModesRoutes {}
export interface ApiClient extends AuthRoutes {}
export interface ApiClient extends OnlineRoutes {}

export class ApiClient extends Transport {
  constructor(options: ClientOptions = {}) {
    super(options);
    Object.assign(this, tweakRoutes(this), pcRoutes(this), gameRoutes(this), libraryRoutes(this), cleanerRoutes(this));
    Object.assign(this, startupRoutes(this), benchRoutes(this), webRoutes(this));
    Object.assign(this, driverRoutes(this), nvidiaRoutes(this), gpuRoutes(this));
    Object.assign(this, modesRoutes(this));
    Object.assign(this, authRoutes(this));
    Object.assign(this, onlineRoutes(this));
  }

  async version(): Promise<VersionReply> {
    const reply = await this.get('/api/version');
    if (typeof reply.version !== 'string') throw badReply();
    return { version: reply.version };
  }

  // Throws bad_reply for a reply that is not a snapshot at all, so a screen
  // never mistakes a broken answer for "no settings yet".
  async state(): Promise<Snapshot> {
    return readSnapshot(await this.get('/api/state'));
  }

  // True when the program is restarting itself elevated (this page will lose
  // its connection shortly); false when the user or Windows declined.
  async elevate(): Promise<boolean> {
    return (await this.lenient('POST', '/api/elevate')).ok === true;
  }
}

// The client the app uses; created at import, started by main.tsx.
export const api = new ApiClient();
