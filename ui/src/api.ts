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
  laptop: boolean;
  settings: Settings;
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
    laptop: reply.laptop === true,
    settings: reply.settings,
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

// The client the app uses; created at import, started by main.tsx.
export const api = new ApiClient();

// The text to show for any error a call may throw.
export function errorText(error: unknown): string {
  return error instanceof ApiError ? error.message : MESSAGES.failure;
}
