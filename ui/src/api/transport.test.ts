import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient, ApiError, LOST_AFTER_FAILURES, MESSAGES, PING_INTERVAL_MS, PING_TIMEOUT_MS, readToken, type ErrorKind } from '.';
import { fakeWindow, json, scriptedFetch, type Reply } from '../testing/fetch';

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
