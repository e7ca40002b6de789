// The wire under every route: the per-run token, one request with its error
// handling, the ping that keeps the program alive and the goodbye on close.
// Routes are typed methods in the domain modules beside this one; screens
// never reach the transport itself.
import { isObject, type Json } from './decoders';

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

export function badReply(): ApiError {
  return new ApiError('bad_reply', MESSAGES.badReply);
}

// The text to show for any error a call may throw.
export function errorText(error: unknown): string {
  return error instanceof ApiError ? error.message : MESSAGES.failure;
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

const INITIAL: Connection = {
  state: 'connecting',
  failures: 0,
  everConnected: false,
  refused: false,
};

export class Transport {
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

  // ---- Requests: what the domain modules build their routes on -------------

  // {"ok": false, "error": …} throws the matching ApiError.
  async get(path: string): Promise<Json> {
    return this.checked(await this.request('GET', path));
  }

  // A GET route that answers a JSON list (drives, categories, files).
  async getList(path: string): Promise<unknown[]> {
    const reply = await this.request('GET', path, undefined, undefined, true);
    return Array.isArray(reply.list) ? reply.list : [];
  }

  async post(path: string, body: unknown = {}, signal?: AbortSignal): Promise<Json> {
    return this.checked(await this.request('POST', path, body, signal));
  }

  // For the few routes that answer with a list (the benchmark history).
  // For routes whose "ok" false is an answer rather than a failure (a scan
  // already running, figures refused, a partial batch): the reply resolves,
  // and only a named error ("admin", a Russian reason) throws.
  async lenient(method: 'GET' | 'POST', path: string, body?: unknown): Promise<Json> {
    const reply = await this.request(method, path, method === 'POST' ? (body ?? {}) : undefined);
    if (typeof reply.error === 'string' && reply.error.trim() !== '') this.checked(reply);
    return reply;
  }

  // For a route whose failure still carries what a screen shows beside it (the
  // NVIDIA settings' error with the driver record): the reply as it came, "ok"
  // false and its error included; only an unreadable reply throws.
  async reply(path: string): Promise<Json> {
    return this.request('GET', path);
  }

  // For routes whose "ok" false carries fields of its own (the assistant's
  // quota and detail): the reply resolves as it is; only "admin" and "login",
  // which the shell answers, throw.
  async answer(method: 'GET' | 'POST', path: string, body?: unknown): Promise<Json> {
    const reply = await this.request(method, path, method === 'POST' ? (body ?? {}) : undefined);
    if (reply.ok === false && (reply.error === 'admin' || reply.error === 'login')) this.checked(reply);
    return reply;
  }

  // Resolves when the program answered {"ok": true}; throws ApiError otherwise.
  async ping(): Promise<void> {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), PING_TIMEOUT_MS);
    try {
      const reply = await this.post('/api/ping', {}, abort.signal);
      if (reply.ok !== true) throw badReply();
    } finally {
      clearTimeout(timer);
    }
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

  // Sends one request and returns the reply object, throwing ApiError for
  // everything that is not a readable 2xx JSON object.
  // With `listReply`, a JSON list is readable too and comes back as {list}.
  private async request(
    method: 'GET' | 'POST',
    path: string,
    body?: unknown,
    signal?: AbortSignal,
    listReply = false,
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
    if (status >= 200 && status <= 299 && listReply && Array.isArray(data)) return { list: data };
    if (status < 200 || status > 299 || !isObject(data)) throw badReply();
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
