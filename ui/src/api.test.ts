import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ApiClient,
  ApiError,
  LOST_AFTER_FAILURES,
  MESSAGES,
  PING_INTERVAL_MS,
  PING_TIMEOUT_MS,
  readToken,
  type ErrorKind,
} from './api';

type Reply = { status: number; body: string } | 'network' | 'hang';

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

// A fetch that answers from a script, records what it was asked, and for
// 'hang' never answers until aborted, as a frozen program would.
function scriptedFetch(next: (url: string) => Reply) {
  const calls: Call[] = [];
  const open = { now: 0, most: 0 };
  const fetch = vi.fn((input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    calls.push({
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as string | undefined,
    });
    const reply = next(url);
    if (reply === 'network') return Promise.reject(new TypeError('Failed to fetch'));
    if (reply === 'hang') {
      open.now++;
      open.most = Math.max(open.most, open.now);
      return new Promise<Response>((_, reject) => {
        init.signal?.addEventListener('abort', () => {
          open.now--;
          reject(new DOMException('Aborted', 'AbortError'));
        });
      });
    }
    return Promise.resolve(new Response(reply.body, { status: reply.status }));
  });
  return { fetch: fetch as unknown as typeof globalThis.fetch, calls, open };
}

const json = (value: unknown, status = 200): Reply => ({ status, body: JSON.stringify(value) });

function fakeWindow() {
  const target = new EventTarget();
  return {
    addEventListener: target.addEventListener.bind(target),
    removeEventListener: target.removeEventListener.bind(target),
    dispatch: (type: string, init: { persisted?: boolean } = {}) => {
      const event = new Event(type);
      Object.assign(event, init);
      target.dispatchEvent(event);
    },
  };
}

describe('token', () => {
  afterEach(() => {
    document.head.innerHTML = '';
  });

  it('is read from the meta tag the program inserts and sent on every POST', async () => {
    document.head.innerHTML = '<meta name="vorlix-token" content="run-7f3a">';
    expect(readToken()).toBe('run-7f3a');

    const { fetch, calls } = scriptedFetch(() => json({ ok: true }));
    const client = new ApiClient({ fetch });
    await client.ping();
    await client.elevate();

    expect(calls.map((c) => [c.method, c.url, c.headers['X-Vorlix-Token']])).toEqual([
      ['POST', '/api/ping', 'run-7f3a'],
      ['POST', '/api/elevate', 'run-7f3a'],
    ]);
    for (const call of calls) {
      expect(call.headers['Content-Type']).toBe('application/json');
      expect(JSON.parse(call.body!)).toEqual({});
    }
  });

  it('is empty without the meta tag (dev server) and then no header is sent', async () => {
    expect(readToken()).toBe('');
    const { fetch, calls } = scriptedFetch(() => json({ ok: true }));
    await new ApiClient({ fetch }).ping();
    expect(calls[0]!.headers).not.toHaveProperty('X-Vorlix-Token');
  });
});

describe('routes', () => {
  it('version() reads the GET reply', async () => {
    const { fetch, calls } = scriptedFetch(() => json({ version: '1.8.3' }));
    await expect(new ApiClient({ token: 't', fetch }).version()).resolves.toEqual({ version: '1.8.3' });
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/version', body: undefined });
  });

  it.each([
    ['program restarts elevated', json({ ok: true }), true],
    ['user declined the UAC prompt', json({ ok: false }), false],
  ])('elevate(): %s', async (_, reply, expected) => {
    const { fetch } = scriptedFetch(() => reply);
    await expect(new ApiClient({ token: 't', fetch }).elevate()).resolves.toBe(expected);
  });

  it('elevate() reports an error text the program gave', async () => {
    const { fetch } = scriptedFetch(() => json({ ok: false, error: 'Не удалось запустить копию' }));
    await expect(new ApiClient({ token: 't', fetch }).elevate()).rejects.toMatchObject({
      kind: 'failure',
      message: 'Не удалось запустить копию',
    });
  });
});

describe('tweak and backup routes', () => {
  const client = (reply: Reply) => {
    const { fetch, calls } = scriptedFetch(() => reply);
    return { client: new ApiClient({ token: 't', fetch }), calls };
  };

  it('state() keeps keys it does not know and makes the ones it types safe to read', async () => {
    const { client: c, calls } = client(
      json({
        admin: true,
        ready: false,
        has_backup: 1,
        categories: ['Сеть и отклик', 7],
        tweaks: [
          { id: 'nagle', title: 'Без Nagle', risk: 2, warning: 'Только для игр', applied: true, revertible: true, tags: ['TCP'] },
          { id: 'odd', risk: 5 },
          { title: 'без id' },
        ],
        settings: { first_run_done: true, backup_path: 'D:\\Vorlix' },
        fps_history: [60, 61],
      }),
    );
    const state = await c.state();
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/state' });
    expect(state).toMatchObject({
      admin: true,
      ready: false,
      windows: false,
      has_backup: false,
      categories: ['Сеть и отклик'],
      settings: { first_run_done: true, backup_path: 'D:\\Vorlix' },
      fps_history: [60, 61],
    });
    expect(state.tweaks).toEqual([
      expect.objectContaining({ id: 'nagle', risk: 2, warning: 'Только для игр', applied: true, tags: ['TCP'] }),
      // A level this build does not know is asked about, not waved through.
      expect.objectContaining({ id: 'odd', title: 'odd', risk: 1, applied: false, revertible: false, tags: [] }),
    ]);
  });

  it.each([
    ['no tweaks list', { settings: {} }],
    ['no settings', { tweaks: [] }],
    ['a bare ok', { ok: true }],
  ])('state() refuses a reply with %s', async (_, body) => {
    await expect(client(json(body)).client.state()).rejects.toMatchObject({ kind: 'bad_reply' });
  });

  it('changeTweaks() sends both lists and the restore-point flag, and reads a partial failure as a result', async () => {
    const { client: c, calls } = client(
      json({ ok: false, errors: ['Без Nagle: доступ запрещён'], reboot: true, count: 2 }),
    );
    const reply = await c.changeTweaks({ enable: ['a', 'b'], disable: ['c'], restorePoint: true });
    expect(calls[0]).toMatchObject({ method: 'POST', url: '/api/tweaks' });
    expect(JSON.parse(calls[0]!.body!)).toEqual({ enable: ['a', 'b'], disable: ['c'], restore_point: true });
    expect(reply).toEqual({ ok: false, errors: ['Без Nagle: доступ запрещён'], reboot: true, count: 2 });
  });

  it.each<[string, (c: ApiClient) => Promise<unknown>]>([
    ['changeTweaks', (c) => c.changeTweaks({ enable: ['a'], disable: [], restorePoint: false })],
    ['restoreAll', (c) => c.restoreAll()],
    ['restorePoint', (c) => c.restorePoint()],
  ])('%s() turns "admin" into the central dialog', async (_, call) => {
    const { client: c } = client(json({ ok: false, count: -1, error: 'admin' }));
    const admin = vi.fn();
    c.onNeedsAdmin(admin);
    await expect(call(c)).rejects.toMatchObject({ kind: 'admin' });
    expect(admin).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['made', { ok: true }, true],
    ['refused by Windows', { ok: false }, false],
  ])('restorePoint(): %s', async (_, body, made) => {
    await expect(client(json(body)).client.restorePoint()).resolves.toBe(made);
  });

  it('restoreAll() returns the count; a failure without a reason still fails', async () => {
    await expect(client(json({ ok: true, count: 7, error: '' })).client.restoreAll()).resolves.toBe(7);
    await expect(client(json({ ok: false, count: -1, error: '' })).client.restoreAll()).rejects.toMatchObject({
      kind: 'failure',
      message: MESSAGES.failure,
    });
  });

  it.each([
    [true, true],
    [false, false],
    [null, null],
    [undefined, null],
  ])('backup() reads restore_point %j as %j', async (sent, read) => {
    const { client: c, calls } = client(json({ ok: true, path: 'D:\\Vorlix 1', reg_files: 14, restore_point: sent }));
    await expect(c.backup('D:\\', true)).resolves.toEqual({ path: 'D:\\Vorlix 1', regFiles: 14, restorePoint: read });
    expect(JSON.parse(calls[0]!.body!)).toEqual({ path: 'D:\\', restore_point: true });
  });

  it('backup() shows the program’s reason as is', async () => {
    await expect(client(json({ ok: false, error: 'Папка не найдена' })).client.backup('X:\\', false)).rejects.toMatchObject({
      kind: 'failure',
      message: 'Папка не найдена',
    });
  });

  it('pickFolder() gives "" for a cancelled dialog', async () => {
    await expect(client(json({ path: '' })).client.pickFolder()).resolves.toBe('');
    await expect(client(json({ path: 'E:\\Игры' })).client.pickFolder()).resolves.toBe('E:\\Игры');
  });
});

describe('hardware, games and usage routes', () => {
  const client = (reply: Reply) => {
    const { fetch, calls } = scriptedFetch(() => reply);
    return { client: new ApiClient({ token: 't', fetch }), calls };
  };
  const base = { tweaks: [], settings: {} };

  it('state() before "ready" has no hardware keys at all, and an empty games list', async () => {
    const state = await client(json({ ...base, ready: false })).client.state();
    for (const key of ['hw', 'gpu', 'scores', 'pc_score', 'weak', 'ladder', 'advice', 'catalog']) {
      expect(state).not.toHaveProperty(key);
    }
    expect(state.games).toEqual([]);
  });

  it('state() reads the hardware, ratings and catalogue, making partial parts safe', async () => {
    const state = await client(
      json({
        ...base,
        ready: true,
        hw: {
          cpu: {},
          gpus: [{ name: 'Intel(R) UHD Graphics 630', vram_gb: 1, driver: null }, { vram_gb: 8 }],
          ram: { total_gb: 16, sticks: 1, speed: 0 },
          disks: [{ name: null, type: 'HDD', size_gb: 1000, system: true }],
          os: {},
        },
        gpu: { name: 'Не определена', vram_gb: 0 },
        scores: { gpu: 40, cpu: 97, gpu_known: false },
        pc_score: 51,
        weak: true,
        ladder: [{ name: 'Бюджетный', spec: 'GTX 1650 + Ryzen 5 3600', score: 52 }, { name: 'без оценки' }],
        advice: [{ title: 'Диск', text: 'SSD не найден.' }],
        catalog: [
          {
            name: 'Counter-Strike 2',
            appid: 730,
            fps: { '1080': 240, '1440': 202, verdict: ['Отлично', '#3FB950'], fixed: true },
            installed: true,
          },
          { name: 'Valorant', appid: null, fps: { '1080': 30, '1440': 20, verdict: ['Играбельно', '#d29922'], community: 4 }, installed: false },
          { name: 'Без оценки', appid: 0, fps: null, installed: false },
          { appid: 1 },
        ],
        games: [{ id: 'steam:730', source: 'steam', appid: 730, name: 'Counter-Strike 2', fps: null, launch: '-novid', extra: 1 }, { name: 'без id' }],
      }),
    ).client.state();

    expect(state.hw).toEqual({
      cpu: null,
      gpus: [{ name: 'Intel(R) UHD Graphics 630', vram_gb: 1, driver: null }],
      ram: { total_gb: 16, sticks: 1, speed: 0 },
      disks: [{ name: '', type: 'HDD', size_gb: 1000, system: true }],
      os: null,
    });
    expect(state.gpu).toEqual({ name: 'Не определена', vram_gb: 0, driver: null });
    // A flag the program left out is not taken as "in the tables".
    expect(state.scores).toEqual({ gpu: 40, cpu: 97, gpu_known: false, cpu_known: false });
    expect(state).toMatchObject({ pc_score: 51, weak: true, advice: [{ title: 'Диск', text: 'SSD не найден.' }] });
    expect(state.ladder).toEqual([{ name: 'Бюджетный', spec: 'GTX 1650 + Ryzen 5 3600', score: 52 }]);
    expect(state.catalog).toEqual([
      {
        name: 'Counter-Strike 2',
        appid: 730,
        fps: { '1080': 240, '1440': 202, verdict: { label: 'Отлично', colour: '#3fb950' }, fixed: true, community: 0 },
        installed: true,
      },
      {
        name: 'Valorant',
        appid: null,
        fps: { '1080': 30, '1440': 20, verdict: { label: 'Играбельно', colour: '#d29922' }, fixed: false, community: 4 },
        installed: false,
      },
      { name: 'Без оценки', appid: null, fps: null, installed: false },
    ]);
    expect(state.games).toEqual([
      expect.objectContaining({ id: 'steam:730', appid: 730, name: 'Counter-Strike 2', fps: null, launch: '-novid', extra: 1 }),
    ]);
  });

  it.each([
    ['a full sample', { cpu: 12.5, ram: 48, ram_used: 7.7, ram_total: 15.9, disk: 71, disk_free: 120 }, null],
    ['a sample without the disk', { cpu: 3, ram: 50, ram_used: 8, ram_total: 16 }, null],
    ['an empty sample', {}, null],
    ['figures that are not numbers', { cpu: '12', ram: null, disk: true, ram_used: 5 }, { ram_used: 5 }],
  ])('usage() reads %s', async (_, sent, read) => {
    const { client: c, calls } = client(json(sent));
    await expect(c.usage()).resolves.toEqual(read ?? sent);
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/usage' });
  });

  it('gameFps() sends the id, the measured figure and the estimate shown; a refusal resolves', async () => {
    const accepted = client(json({ ok: true, fix: 1.5 }));
    await expect(accepted.client.gameFps('steam:730', 90, 60)).resolves.toEqual({ ok: true, fix: 1.5 });
    expect(accepted.calls[0]).toMatchObject({ method: 'POST', url: '/api/game_fps' });
    expect(JSON.parse(accepted.calls[0]!.body!)).toEqual({ id: 'steam:730', fps: 90, est: 60 });

    await expect(client(json({ ok: false })).client.gameFps('steam:1', 0, 60)).resolves.toEqual({ ok: false, fix: null });
  });
});

describe('errors', () => {
  const cases: { name: string; reply: Reply; kind: ErrorKind; message: string }[] = [
    {
      name: 'operation failure text is shown as is',
      reply: json({ ok: false, error: 'Файл занят другой программой' }),
      kind: 'failure',
      message: 'Файл занят другой программой',
    },
    {
      name: 'failure without text',
      reply: json({ ok: false }),
      kind: 'failure',
      message: MESSAGES.failure,
    },
    { name: 'admin keyword', reply: json({ ok: false, error: 'admin' }), kind: 'admin', message: MESSAGES.admin },
    { name: 'login keyword', reply: json({ ok: false, error: 'login' }), kind: 'login', message: MESSAGES.login },
    {
      name: '500 carries its Russian text',
      reply: json({ ok: false, error: 'Внутренняя ошибка программы — подробности в error.log' }, 500),
      kind: 'internal',
      message: 'Внутренняя ошибка программы — подробности в error.log',
    },
    { name: '500 with an unreadable body', reply: { status: 500, body: '' }, kind: 'internal', message: MESSAGES.internal },
    // The program's own word is English; the user gets Russian.
    { name: '403', reply: json({ error: 'forbidden' }, 403), kind: 'forbidden', message: MESSAGES.forbidden },
    { name: 'not JSON', reply: { status: 200, body: '<html>' }, kind: 'bad_reply', message: MESSAGES.badReply },
    { name: 'JSON but not an object', reply: json([1, 2]), kind: 'bad_reply', message: MESSAGES.badReply },
    { name: 'unexpected status', reply: json({ ok: true }, 404), kind: 'bad_reply', message: MESSAGES.badReply },
    { name: 'no answer', reply: 'network', kind: 'network', message: MESSAGES.network },
  ];

  it.each(cases)('$name', async ({ reply, kind, message }) => {
    const { fetch } = scriptedFetch(() => reply);
    const error = await new ApiClient({ token: 't', fetch }).version().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ kind, message });
  });

  it('"admin" and "login" reach the central listeners, other failures do not', async () => {
    const replies = [
      json({ ok: false, error: 'admin' }),
      json({ ok: false, error: 'login' }),
      json({ ok: false, error: 'Нет места на диске' }),
    ];
    const { fetch } = scriptedFetch(() => replies.shift()!);
    const client = new ApiClient({ token: 't', fetch });
    const admin = vi.fn();
    const login = vi.fn();
    client.onNeedsAdmin(admin);
    client.onNeedsLogin(login);

    for (let i = 0; i < 3; i++) await client.version().catch(() => {});

    expect(admin).toHaveBeenCalledTimes(1);
    expect(login).toHaveBeenCalledTimes(1);
  });
});

describe('goodbye', () => {
  it('sends {"t": token} to /api/bye as a beacon', async () => {
    const beacons: [string, Blob][] = [];
    const client = new ApiClient({
      token: 'run-7f3a',
      fetch: scriptedFetch(() => json({ ok: true })).fetch,
      sendBeacon: (url, data) => {
        beacons.push([url, data]);
        return true;
      },
    });
    client.bye();

    expect(beacons).toHaveLength(1);
    const [url, blob] = beacons[0]!;
    expect(url).toBe('/api/bye');
    expect(JSON.parse(await blob.text())).toEqual({ t: 'run-7f3a' });
  });

  it('falls back to a keepalive fetch when the browser refuses the beacon', () => {
    const { fetch, calls } = scriptedFetch(() => json({ ok: true }));
    const client = new ApiClient({ token: 'run-7f3a', fetch, sendBeacon: () => false });
    client.bye();
    expect(calls).toEqual([expect.objectContaining({ method: 'POST', url: '/api/bye' })]);
    expect(JSON.parse(calls[0]!.body!)).toEqual({ t: 'run-7f3a' });
    expect(vi.mocked(fetch).mock.calls[0]![1]).toMatchObject({ keepalive: true });
  });
});

describe('connection', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  // A client whose pings get answer(); every other route answers {"ok": true}.
  function session(answer: () => Reply) {
    const { fetch, calls, open } = scriptedFetch((url) => (url === '/api/ping' ? answer() : json({ ok: true })));
    const win = fakeWindow();
    const beacons: string[] = [];
    const client = new ApiClient({
      token: 't',
      fetch,
      window: win,
      sendBeacon: (url) => {
        beacons.push(url);
        return true;
      },
    });
    const pings = () => calls.filter((c) => c.url === '/api/ping').length;
    return { client, win, beacons, pings, open };
  }

  const tick = () => vi.advanceTimersByTimeAsync(PING_INTERVAL_MS);

  it('pings at once and then every interval', async () => {
    const { client, pings } = session(() => json({ ok: true }));
    expect(client.connection.state).toBe('connecting');
    client.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(pings()).toBe(1);
    expect(client.connection.state).toBe('connected');
    await tick();
    await tick();
    expect(pings()).toBe(3);
    client.stop();
  });

  it('is lost after a couple of failed pings, not after one, and back on the next answer', async () => {
    let up = true;
    const { client } = session(() => (up ? json({ ok: true }) : 'network'));
    const seen: string[] = [];
    client.subscribe((next, prev) => {
      if (next.state !== prev.state) seen.push(`${prev.state}→${next.state}`);
    });

    client.start();
    await vi.advanceTimersByTimeAsync(0);
    up = false;
    for (let i = 1; i < LOST_AFTER_FAILURES; i++) await tick();
    expect(client.connection).toMatchObject({ state: 'connected', failures: LOST_AFTER_FAILURES - 1 });

    await tick();
    expect(client.connection).toMatchObject({ state: 'lost', everConnected: true });

    up = true;
    await tick();
    expect(client.connection).toMatchObject({ state: 'connected', failures: 0 });
    expect(seen).toEqual(['connecting→connected', 'connected→lost', 'lost→connected']);
    client.stop();
  });

  it.each<[string, () => Reply]>([
    ['a hung program (time-out)', () => 'hang'],
    ['a refused token', () => json({ error: 'forbidden' }, 403)],
    ['a reply other than {"ok": true}', () => json({ ok: false })],
    ['a crashed route', () => ({ status: 500, body: '' })],
  ])('counts %s as a failed ping', async (_, answer) => {
    const { client } = session(answer);
    client.start();
    // A hung ping only fails when its time-out fires; the margin lets the
    // last abort settle.
    await vi.advanceTimersByTimeAsync(LOST_AFTER_FAILURES * Math.max(PING_INTERVAL_MS, PING_TIMEOUT_MS) + 50);
    expect(client.connection).toMatchObject({ state: 'lost', everConnected: false });
    client.stop();
  });

  it('marks a refused token so the page can fetch a fresh one', async () => {
    const { client } = session(() => json({ error: 'forbidden' }, 403));
    client.start();
    await vi.advanceTimersByTimeAsync(LOST_AFTER_FAILURES * PING_INTERVAL_MS);
    expect(client.connection.refused).toBe(true);
    client.stop();
  });

  it('never runs two pings at once, even when asked to retry during a hung one', async () => {
    const { client, open, pings } = session(() => 'hang');
    client.start();
    client.pingNow();
    await vi.advanceTimersByTimeAsync(PING_TIMEOUT_MS / 2);
    client.pingNow();
    await vi.advanceTimersByTimeAsync(5 * PING_INTERVAL_MS);
    expect(pings()).toBeGreaterThan(2);
    expect(open.most).toBe(1);
    client.stop();
  });

  it('says goodbye and stops pinging on pagehide; starts again when restored from cache', async () => {
    const { client, win, beacons, pings } = session(() => json({ ok: true }));
    client.start();
    await vi.advanceTimersByTimeAsync(0);

    win.dispatch('pagehide');
    expect(beacons).toEqual(['/api/bye']);
    const before = pings();
    await tick();
    await tick();
    expect(pings()).toBe(before);

    win.dispatch('pageshow', { persisted: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(pings()).toBe(before + 1);
    client.stop();
  });
});
