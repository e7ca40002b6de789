// The one door to the program's local API. It owns the per-run token, the
// ping that keeps the program alive, the goodbye on close and the route types.
// Screens call the typed functions here and never build a URL themselves.

export const PING_INTERVAL_MS = 2000;
// A ping slower than its own interval is as good as lost: the program answers
// pings from memory, so anything this slow means it is hung or gone.
export const PING_TIMEOUT_MS = 2000;
// One dropped ping is noise (a busy machine, a sleeping laptop waking up);
// two in a row is what the user should hear about.
export const LOST_AFTER_FAILURES = 2;

export type ErrorKind =
  | 'failure' // the program did its best and said why, in Russian
  | 'admin' // the operation needs the program to run elevated
  | 'login' // the operation needs a signed-in account
  | 'internal' // the program hit a bug; details went to error.log
  | 'forbidden' // the token was refused, usually a page left from an earlier run
  | 'network' // no answer at all
  | 'bad_reply'; // an answer this client cannot read

export const MESSAGES = {
  network: 'Нет связи с программой. Проверьте, что Vorlix запущен.',
  forbidden: 'Программа отклонила запрос. Закройте это окно и запустите Vorlix заново.',
  internal: 'Внутренняя ошибка программы — подробности в error.log',
  badReply: 'Программа прислала непонятный ответ.',
  admin: 'Для этого действия нужны права администратора.',
  login: 'Для этого действия нужно войти в аккаунт.',
  failure: 'Не получилось выполнить действие.',
} as const;

export class ApiError extends Error {
  constructor(
    readonly kind: ErrorKind,
    message: string,
  ) {
    super(message);
    this.name = 'ApiError';
  }
}

export interface VersionReply {
  version: string;
}

// How far a tweak reaches: 0 safe, 1 worth a thought, 2 can break something.
export type Risk = 0 | 1 | 2;

export interface Tweak {
  id: string;
  title: string;
  desc: string;
  category: string;
  risk: Risk;
  // Shown before a risk-2 tweak is applied; empty for the others.
  warning: string;
  reboot: boolean;
  tags: string[];
  // What the tweak's category improves: «FPS», «Отклик», «Пинг»…
  impact: string;
  applied: boolean;
  // False for a tweak that is on but was set outside Vorlix: the journal has
  // nothing to undo.
  revertible: boolean;
}

export interface Settings {
  // Set once the first-run backup was made or skipped.
  first_run_done?: boolean;
  backup_path?: string;
  backup_date?: string;
  [key: string]: unknown;
}

// ---- Hardware, ratings and the games database (present once "ready") ----

export interface CpuInfo {
  name: string;
  cores: number | null;
  threads: number | null;
  mhz: number | null;
}

export interface GpuInfo {
  name: string;
  // GiB with one decimal; 0 when Windows did not say.
  vram_gb: number;
  driver: string | null;
}

export interface RamInfo {
  total_gb: number;
  sticks: number;
  // The fastest module's MHz; 0 when unknown.
  speed: number;
}

// "NVMe SSD", "SSD", "HDD" or "Диск" (kind not determined); kept as text so
// a kind added later still shows.
export interface DiskInfo {
  name: string;
  type: string;
  // Decimal gigabytes, as drives are sold.
  size_gb: number;
  // Holds the Windows system drive.
  system: boolean;
}

export interface OsInfo {
  name: string;
  build: string;
}

export interface HardwareInfo {
  // null when the processor query gave nothing.
  cpu: CpuInfo | null;
  gpus: GpuInfo[];
  ram: RamInfo;
  disks: DiskInfo[];
  os: OsInfo | null;
}

// RTX 3060 = Ryzen 5 5600X = 100. "known" false: the part is not in the
// program's tables and its figure is a guess.
export interface Scores {
  gpu: number;
  cpu: number;
  gpu_known: boolean;
  cpu_known: boolean;
}

export interface LadderStep {
  name: string;
  spec: string;
  score: number;
}

export interface Advice {
  title: string;
  text: string;
}

export type Resolution = '1080' | '1440';

export interface FpsEstimate {
  '1080': number;
  '1440': number;
  // The verdict's label and the status colour the program picked for it.
  verdict: { label: string; colour: string };
  // The user's own measurement corrected this figure.
  fixed: boolean;
  // How many community reports corrected it; 0 for none.
  community: number;
}

export interface CatalogRow {
  name: string;
  appid: number | null;
  fps: FpsEstimate | null;
  installed: boolean;
}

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

// GET /api/usage. Every key may be missing: the disk ones when the system
// drive cannot be measured, all of them when Windows gives no figures.
export interface Usage {
  cpu?: number;
  ram?: number;
  ram_used?: number;
  ram_total?: number;
  disk?: number;
  disk_free?: number;
}

export interface GameFpsReply {
  // False when the program refused the figures (unknown game, a zero).
  ok: boolean;
  // The multiplier now stored for the game.
  fix: number | null;
}

// GET /api/state. Only the keys the screens read are typed; the program adds
// more over time and they pass through untouched.
export interface Snapshot {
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
  // From here to "catalog": only while "ready" is true.
  hw?: HardwareInfo;
  // The main adapter; named «Не определена» with vram_gb 0 when there is none.
  gpu?: GpuInfo;
  scores?: Scores;
  pc_score?: number;
  gpu_vendor?: string;
  weak?: boolean;
  ladder?: LadderStep[];
  advice?: Advice[];
  catalog?: CatalogRow[];
  // The installed games; always there, empty until the first scan.
  games: GameEntry[];
  [key: string]: unknown;
}

export interface TweakChanges {
  enable: string[];
  disable: string[];
  restorePoint: boolean;
}

export interface TweaksReply {
  ok: boolean;
  // One line per tweak that failed, «Название: причина».
  errors: string[];
  reboot: boolean;
  count: number;
}

export interface BackupReply {
  path: string;
  regFiles: number;
  // null: not attempted (not asked for, or the program is not elevated).
  restorePoint: boolean | null;
}

export type ConnectionState = 'connecting' | 'connected' | 'lost';

export interface Connection {
  state: ConnectionState;
  // Failed pings in a row; zero once one succeeds.
  failures: number;
  everConnected: boolean;
  // The last failure was a refused token: something answers, but not the
  // program run that served this page.
  refused: boolean;
}

export type ConnectionListener = (next: Connection, prev: Connection) => void;

export function readToken(doc: Document = document): string {
  return doc.querySelector<HTMLMetaElement>('meta[name="vorlix-token"]')?.content ?? '';
}

export interface ClientOptions {
  token?: string;
  fetch?: typeof fetch;
  sendBeacon?: (url: string, data: Blob) => boolean;
  // Where pagehide and pageshow are listened for.
  window?: Pick<Window, 'addEventListener' | 'removeEventListener'>;
}

type Json = Record<string, unknown>;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

function finite(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

function list<T>(value: unknown, read: (raw: unknown) => T | null): T[] {
  return Array.isArray(value) ? value.map(read).filter((item): item is T => item !== null) : [];
}

function readGpu(raw: unknown): GpuInfo | null {
  if (!isObject(raw) || typeof raw.name !== 'string') return null;
  return { name: raw.name, vram_gb: finite(raw.vram_gb) ?? 0, driver: typeof raw.driver === 'string' ? raw.driver : null };
}

function readDisk(raw: unknown): DiskInfo | null {
  if (!isObject(raw)) return null;
  return {
    name: text(raw.name),
    type: text(raw.type) || 'Диск',
    size_gb: finite(raw.size_gb) ?? 0,
    system: raw.system === true,
  };
}

function readHardware(raw: Json): HardwareInfo {
  const cpu = isObject(raw.cpu) ? raw.cpu : {};
  const ram = isObject(raw.ram) ? raw.ram : {};
  const os = isObject(raw.os) ? raw.os : {};
  return {
    cpu:
      Object.keys(cpu).length === 0
        ? null
        : { name: text(cpu.name), cores: finite(cpu.cores), threads: finite(cpu.threads), mhz: finite(cpu.mhz) },
    gpus: list(raw.gpus, readGpu),
    ram: { total_gb: finite(ram.total_gb) ?? 0, sticks: count(ram.sticks), speed: count(ram.speed) },
    disks: list(raw.disks, readDisk),
    os: typeof os.name === 'string' ? { name: os.name, build: text(os.build) } : null,
  };
}

export function readFps(raw: unknown): FpsEstimate | null {
  if (!isObject(raw)) return null;
  const at1080 = finite(raw['1080']);
  const at1440 = finite(raw['1440']);
  if (at1080 === null || at1440 === null) return null;
  const verdict = Array.isArray(raw.verdict) ? raw.verdict : [];
  return {
    '1080': at1080,
    '1440': at1440,
    verdict: { label: text(verdict[0]), colour: text(verdict[1]).toLowerCase() },
    fixed: raw.fixed === true,
    community: count(raw.community),
  };
}

function appid(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : null;
}

function readCatalogRow(raw: unknown): CatalogRow | null {
  if (!isObject(raw) || typeof raw.name !== 'string' || raw.name === '') return null;
  return { name: raw.name, appid: appid(raw.appid), fps: readFps(raw.fps), installed: raw.installed === true };
}

function readGame(raw: unknown): GameEntry | null {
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

function readPresets(raw: unknown): Record<string, Preset> {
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

// Only the parts the program sent are filled in: before "ready" the
// hardware keys stay absent rather than turning into zeros.
function readPc(reply: Json): Partial<Snapshot> {
  const pc: Partial<Snapshot> = {};
  if (isObject(reply.hw)) pc.hw = readHardware(reply.hw);
  const gpu = readGpu(reply.gpu);
  if (gpu) pc.gpu = gpu;
  if (isObject(reply.scores)) {
    const s = reply.scores;
    pc.scores = {
      gpu: finite(s.gpu) ?? 0,
      cpu: finite(s.cpu) ?? 0,
      // Not saying is not vouching: only an explicit true counts as known.
      gpu_known: s.gpu_known === true,
      cpu_known: s.cpu_known === true,
    };
  }
  const score = finite(reply.pc_score);
  if (score !== null) pc.pc_score = score;
  if (typeof reply.gpu_vendor === 'string') pc.gpu_vendor = reply.gpu_vendor;
  if (typeof reply.weak === 'boolean') pc.weak = reply.weak;
  if (Array.isArray(reply.ladder)) {
    pc.ladder = list(reply.ladder, (raw) =>
      isObject(raw) && typeof raw.name === 'string' && finite(raw.score) !== null
        ? { name: raw.name, spec: text(raw.spec), score: finite(raw.score)! }
        : null,
    );
  }
  if (Array.isArray(reply.advice)) {
    pc.advice = list(reply.advice, (raw) =>
      isObject(raw) && typeof raw.title === 'string' ? { title: raw.title, text: text(raw.text) } : null,
    );
  }
  if (Array.isArray(reply.catalog)) pc.catalog = list(reply.catalog, readCatalogRow);
  return pc;
}

function readUsage(reply: Json): Usage {
  const usage: Usage = {};
  for (const key of ['cpu', 'ram', 'ram_used', 'ram_total', 'disk', 'disk_free'] as const) {
    const value = finite(reply[key]);
    if (value !== null) usage[key] = value;
  }
  return usage;
}

function readTweak(raw: unknown): Tweak | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  // An unknown risk level is treated as a middling one: asked about, not
  // waved through.
  const risk: Risk = raw.risk === 0 || raw.risk === 1 || raw.risk === 2 ? raw.risk : 1;
  return {
    id: raw.id,
    title: text(raw.title) || raw.id,
    desc: text(raw.desc),
    category: text(raw.category),
    risk,
    warning: text(raw.warning),
    reboot: raw.reboot === true,
    tags: strings(raw.tags),
    impact: text(raw.impact),
    applied: raw.applied === true,
    revertible: raw.revertible === true,
  };
}

export function readSnapshot(reply: Json): Snapshot {
  if (!Array.isArray(reply.tweaks) || !isObject(reply.settings)) {
    throw new ApiError('bad_reply', MESSAGES.badReply);
  }
  return {
    ...reply,
    admin: reply.admin === true,
    windows: reply.windows === true,
    ready: reply.ready === true,
    games_ready: reply.games_ready === true,
    games_done: reply.games_done === true,
    has_backup: reply.has_backup === true,
    categories: strings(reply.categories),
    tweaks: reply.tweaks.map(readTweak).filter((tweak): tweak is Tweak => tweak !== null),
    presets: readPresets(reply.presets),
    laptop: reply.laptop === true,
    settings: reply.settings,
    ...readPc(reply),
    games: list(reply.games, readGame),
  };
}

const INITIAL: Connection = {
  state: 'connecting',
  failures: 0,
  everConnected: false,
  refused: false,
};

export class ApiClient {
  readonly token: string;
  private readonly fetchImpl: typeof fetch;
  private readonly beacon: ((url: string, data: Blob) => boolean) | undefined;
  private readonly win: ClientOptions['window'];

  private conn: Connection = INITIAL;
  private readonly connListeners = new Set<ConnectionListener>();
  private readonly adminListeners = new Set<() => void>();
  private readonly loginListeners = new Set<() => void>();

  // Each start() opens a new generation; a ping that was in flight when its
  // loop was stopped must not schedule a second loop beside the new one.
  private generation = 0;
  private running = false;
  private inFlight = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(options: ClientOptions = {}) {
    this.token = options.token ?? readToken();
    // Looked up at call time so that a fetch replaced later (tests, polyfills)
    // is the one used.
    this.fetchImpl = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.beacon =
      options.sendBeacon ??
      (typeof navigator !== 'undefined' && typeof navigator.sendBeacon === 'function'
        ? (url, data) => navigator.sendBeacon(url, data)
        : undefined);
    this.win = options.window ?? (typeof window !== 'undefined' ? window : undefined);
  }

  // ---- Routes -------------------------------------------------------------

  async version(): Promise<VersionReply> {
    const reply = await this.get('/api/version');
    if (typeof reply.version !== 'string') throw new ApiError('bad_reply', MESSAGES.badReply);
    return { version: reply.version };
  }

  // Throws bad_reply for a reply that is not a snapshot at all, so a screen
  // never mistakes a broken answer for "no settings yet".
  async state(): Promise<Snapshot> {
    return readSnapshot(await this.get('/api/state'));
  }

  // A reply with ok: false and an errors list is a partial result, not a
  // failed call: it resolves. Only a reply naming one error ("admin") throws.
  async changeTweaks(changes: TweakChanges): Promise<TweaksReply> {
    const reply = await this.request('POST', '/api/tweaks', {
      enable: changes.enable,
      disable: changes.disable,
      restore_point: changes.restorePoint,
    });
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return {
      ok: reply.ok === true,
      errors: strings(reply.errors),
      reboot: reply.reboot === true,
      count: count(reply.count),
    };
  }

  // Returns how many journal entries were undone.
  async restoreAll(): Promise<number> {
    return count((await this.post('/api/restore_all')).count);
  }

  // False when Windows did not make one (system protection off, for one).
  async restorePoint(): Promise<boolean> {
    const reply = await this.request('POST', '/api/restore_point', {});
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return reply.ok === true;
  }

  // Waits while the Windows folder dialog is open; "" when it was cancelled.
  async pickFolder(): Promise<string> {
    const reply = await this.post('/api/pick_folder');
    return typeof reply.path === 'string' ? reply.path : '';
  }

  async backup(path: string, restorePoint: boolean): Promise<BackupReply> {
    const reply = await this.post('/api/backup', { path, restore_point: restorePoint });
    if (reply.ok !== true || typeof reply.path !== 'string') throw new ApiError('bad_reply', MESSAGES.badReply);
    return {
      path: reply.path,
      regFiles: count(reply.reg_files),
      restorePoint: typeof reply.restore_point === 'boolean' ? reply.restore_point : null,
    };
  }

  async skipBackup(): Promise<void> {
    await this.post('/api/skip_backup');
  }

  // The live load of the processor, memory and system drive.
  async usage(): Promise<Usage> {
    return readUsage(await this.get('/api/usage'));
  }

  // Records the frame rate the user measured in a game. est is the estimate
  // the window showed for the same resolution: the program scales its
  // correction by fps / est. A refusal ({"ok": false}) resolves, it is an
  // answer about the figures and not a failed call.
  async gameFps(id: string, fps: number, est: number): Promise<GameFpsReply> {
    const reply = await this.request('POST', '/api/game_fps', { id, fps, est });
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return { ok: reply.ok === true, fix: finite(reply.fix) };
  }

  // False when the program found no way to start the game (an Xbox game
  // Windows did not name, a game gone since the scan): an answer, not a
  // failed call.
  async launch(id: string): Promise<boolean> {
    const reply = await this.request('POST', '/api/launch', { id });
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return reply.ok === true;
  }

  // Opens the Steam client on the PC: the game itself, its store page or its
  // page in the library.
  async steam(appid: number, action: SteamAction): Promise<void> {
    await this.post('/api/steam', { appid, action });
  }

  // Starts a new search of every launcher. ok false: one is running already.
  // Progress is read from the snapshot's games_done.
  async rescanGames(): Promise<RescanReply> {
    const reply = await this.request('POST', '/api/games/rescan', {});
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return { ok: reply.ok === true, count: count(reply.count) };
  }

  // A game's candidate executables, largest first, each with its preset.
  // Throws a failure with the program's text for an id it does not know.
  async gameExes(id: string): Promise<GameExe[]> {
    const reply = await this.get(`/api/game/${encodeURIComponent(id)}`);
    if (typeof reply.error === 'string' && reply.error.trim() !== '') {
      throw new ApiError('failure', reply.error.trim());
    }
    if (!Array.isArray(reply.exes)) throw new ApiError('bad_reply', MESSAGES.badReply);
    return list(reply.exes, readExe);
  }

  // Returns the preset title Windows shows for the file afterwards.
  async applyPreset(exe: string, preset: string): Promise<string> {
    return presetAfter(await this.post('/api/game/preset', { exe, preset }));
  }

  // Removes the three settings from the file; returns the preset text after.
  async resetPreset(exe: string): Promise<string> {
    return presetAfter(await this.post('/api/game/reset', { exe }));
  }

  // An Explorer window on the folder; nothing happens for one that is gone.
  async openFolder(path: string): Promise<void> {
    await this.post('/api/open_folder', { path });
  }

  // Resolves when the program answered {"ok": true}; throws ApiError otherwise.
  async ping(): Promise<void> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), PING_TIMEOUT_MS);
    try {
      const reply = await this.post('/api/ping', {}, abort.signal);
      if (reply.ok !== true) throw new ApiError('bad_reply', MESSAGES.badReply);
    } finally {
      clearTimeout(timer);
    }
  }

  // True when the program is restarting itself elevated (this page will lose
  // its connection shortly); false when the user or Windows declined.
  async elevate(): Promise<boolean> {
    const reply = await this.request('POST', '/api/elevate', {});
    if (reply.ok === true) return true;
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return false;
  }

  // Fire-and-forget goodbye for page close. The bye route checks the token
  // from the body, because a beacon cannot carry custom headers.
  bye(): void {
    const body = JSON.stringify({ t: this.token });
    // text/plain keeps the beacon a "simple" request that every Chromium
    // accepts; the program ignores Content-Type.
    const blob = new Blob([body], { type: 'text/plain;charset=UTF-8' });
    if (this.beacon?.('/api/bye', blob)) return;
    void this.fetchImpl('/api/bye', { method: 'POST', body, keepalive: true }).catch(() => {});
  }

  // ---- Central reactions to "admin" and "login" ---------------------------

  onNeedsAdmin(listener: () => void): () => void {
    this.adminListeners.add(listener);
    return () => this.adminListeners.delete(listener);
  }

  onNeedsLogin(listener: () => void): () => void {
    this.loginListeners.add(listener);
    return () => this.loginListeners.delete(listener);
  }

  // ---- Connection -----------------------------------------------------------

  get connection(): Connection {
    return this.conn;
  }

  subscribe(listener: ConnectionListener): () => void {
    this.connListeners.add(listener);
    return () => this.connListeners.delete(listener);
  }

  // Starts pinging now and every PING_INTERVAL_MS, and says goodbye when the
  // page goes away. Safe to call twice.
  start(): void {
    if (this.running) return;
    this.running = true;
    this.generation++;
    this.win?.addEventListener('pagehide', this.handlePageHide);
    this.win?.addEventListener('pageshow', this.handlePageShow);
    void this.tick(this.generation);
  }

  stop(): void {
    this.running = false;
    this.generation++;
    clearTimeout(this.timer);
    this.win?.removeEventListener('pagehide', this.handlePageHide);
  }

  // For a "try again now" button: pings at once instead of waiting for the
  // next tick, without ever running two pings side by side.
  pingNow(): void {
    if (!this.running || this.inFlight) return;
    clearTimeout(this.timer);
    void this.tick(this.generation);
  }

  private readonly handlePageHide = () => {
    this.bye();
    this.stop();
  };

  // A page restored from the back-forward cache was told goodbye already;
  // the program may still be there, so start pinging again.
  private readonly handlePageShow = (event: Event) => {
    if ((event as PageTransitionEvent).persisted) this.start();
  };

  private async tick(generation: number): Promise<void> {
    const started = Date.now();
    this.inFlight = true;
    let ok = false;
    let refused = false;
    try {
      await this.ping();
      ok = true;
    } catch (error) {
      refused = error instanceof ApiError && error.kind === 'forbidden';
    } finally {
      this.inFlight = false;
    }
    if (generation !== this.generation) return;
    this.record(ok, refused);
    const wait = Math.max(0, PING_INTERVAL_MS - (Date.now() - started));
    this.timer = setTimeout(() => void this.tick(generation), wait);
  }

  private record(ok: boolean, refused: boolean): void {
    const prev = this.conn;
    let next: Connection;
    if (ok) {
      next = { state: 'connected', failures: 0, everConnected: true, refused: false };
    } else {
      const failures = prev.failures + 1;
      next = {
        state: failures >= LOST_AFTER_FAILURES ? 'lost' : prev.state,
        failures,
        everConnected: prev.everConnected,
        refused,
      };
    }
    if (
      next.state === prev.state &&
      next.failures === prev.failures &&
      next.everConnected === prev.everConnected &&
      next.refused === prev.refused
    ) {
      return;
    }
    this.conn = next;
    for (const listener of this.connListeners) listener(next, prev);
  }

  // ---- Transport -------------------------------------------------------------

  // New routes are typed methods above built on these two.
  private async get(path: string): Promise<Json> {
    return this.checked(await this.request('GET', path));
  }

  private async post(path: string, body: unknown = {}, signal?: AbortSignal): Promise<Json> {
    return this.checked(await this.request('POST', path, body, signal));
  }

  // Sends one request and returns the reply object, throwing ApiError for
  // everything that is not a readable 2xx JSON object.
  private async request(
    method: 'GET' | 'POST',
    path: string,
    body?: unknown,
    signal?: AbortSignal,
  ): Promise<Json> {
    const headers: Record<string, string> = {};
    const init: RequestInit = { method, headers, cache: 'no-store' };
    if (signal) init.signal = signal;
    if (method === 'POST') {
      headers['Content-Type'] = 'application/json';
      if (this.token) headers['X-Vorlix-Token'] = this.token;
      init.body = JSON.stringify(body ?? {});
    }

    let status: number;
    let text: string;
    try {
      const response = await this.fetchImpl(path, init);
      status = response.status;
      text = await response.text();
    } catch {
      throw new ApiError('network', MESSAGES.network);
    }

    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch {
      data = undefined;
    }

    if (status === 403) throw new ApiError('forbidden', MESSAGES.forbidden);
    if (status >= 500) {
      const error = isObject(data) && typeof data.error === 'string' ? data.error.trim() : '';
      throw new ApiError('internal', error || MESSAGES.internal);
    }
    if (status < 200 || status > 299 || !isObject(data)) {
      throw new ApiError('bad_reply', MESSAGES.badReply);
    }
    return data;
  }

  // Turns {"ok": false, "error": ...} into the matching ApiError; passes any
  // other reply through.
  private checked(reply: Json): Json {
    if (reply.ok !== false) return reply;
    const error = typeof reply.error === 'string' ? reply.error.trim() : '';
    if (error === 'admin') {
      for (const listener of this.adminListeners) listener();
      throw new ApiError('admin', MESSAGES.admin);
    }
    if (error === 'login') {
      for (const listener of this.loginListeners) listener();
      throw new ApiError('login', MESSAGES.login);
    }
    throw new ApiError('failure', error || MESSAGES.failure);
  }
}

function presetAfter(reply: Json): string {
  if (typeof reply.preset !== 'string') throw new ApiError('bad_reply', MESSAGES.badReply);
  return reply.preset || NO_PRESET;
}

// Artwork is served by the program from Steam's local cache, or redirected
// to Steam's CDN, which is out of reach offline: callers need a fallback.
export function gameImageUrl(appid: number, kind: ImageKind): string {
  return `/img/${appid}/${kind}`;
}

// The client the app uses; created at import, started by main.tsx.
export const api = new ApiClient();

// The text to show for any error a call may throw.
export function errorText(error: unknown): string {
  return error instanceof ApiError ? error.message : MESSAGES.failure;
}
