import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { api, LOST_AFTER_FAILURES, PING_INTERVAL_MS, type Connection } from '../api';
import { SCREENS } from '../screens';
import { App, isUnreachable } from './App';
import { screenFromHash } from './screenRoute';

describe('screens', () => {
  it('have distinct addresses', () => {
    expect(new Set(SCREENS.map((s) => s.id)).size).toBe(SCREENS.length);
  });

  it.each([
    ['', 'home'],
    ['#', 'home'],
    ['#/home', 'home'],
    ['#/home/details?x=1', 'home'],
    ['#/no-such-screen', 'home'],
  ])('address %j opens %s', (hash, id) => {
    expect(screenFromHash(hash).id).toBe(id);
  });
});

describe('isUnreachable', () => {
  const at = (c: Partial<Connection>): Connection => ({
    state: 'lost',
    failures: LOST_AFTER_FAILURES,
    everConnected: false,
    refused: false,
    ...c,
  });
  it.each([
    ['never reached, now lost', at({}), true],
    ['was connected, just lost', at({ everConnected: true }), false],
    ['was connected, silent for long', at({ everConnected: true, failures: 5 }), true],
    ['still connecting', at({ state: 'connecting', failures: 1 }), false],
    ['connected', at({ state: 'connected', failures: 0, everConnected: true }), false],
  ])('%s → %s', (_, connection, expected) => {
    expect(isUnreachable(connection)).toBe(expected);
  });
});

describe('App', () => {
  afterEach(() => {
    api.stop();
    vi.unstubAllGlobals();
    vi.useRealTimers();
    document.body.innerHTML = '';
  });

  it('covers the window while the program is unreachable, then shows home; "admin" opens the elevation dialog', async () => {
    vi.useFakeTimers();
    let up = false;
    let versionReply = '{"version":"1.8.3"}';
    const fetch = vi.fn(async (url: string, _init?: RequestInit) => {
      if (!up) throw new TypeError('Failed to fetch');
      if (url === '/api/version') return new Response(versionReply);
      if (url === '/api/elevate') return new Response('{"ok":false}');
      return new Response('{"ok":true}');
    });
    vi.stubGlobal('fetch', fetch);

    const root = document.createElement('div');
    document.body.append(root);
    await act(() => render(<App />, root));
    api.start();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(LOST_AFTER_FAILURES * PING_INTERVAL_MS);
    });

    const overlay = () => document.querySelector('.unreachable');
    expect(overlay()?.textContent).toContain('Vorlix не отвечает');
    expect(root.querySelector('.shell')!.hasAttribute('inert')).toBe(true);

    up = true;
    const retry = [...overlay()!.querySelectorAll('button')].find((b) => b.textContent === 'Повторить сейчас')!;
    await act(async () => {
      retry.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(overlay()).toBeNull();
    expect(root.querySelector('.shell')!.hasAttribute('inert')).toBe(false);

    await vi.waitFor(() => expect(root.querySelector('.page-head')?.textContent).toContain('Vorlix 1.8.3'), { timeout: 10000 });
    expect(root.textContent).toContain('Подключено');
    const links = [...root.querySelectorAll('nav a')];
    expect(links.map((a) => a.textContent)).toEqual(SCREENS.map((s) => s.label));
    expect(links[0]!.getAttribute('aria-current')).toBe('page');

    versionReply = '{"ok":false,"error":"admin"}';
    await act(async () => {
      await api.version().catch(() => {});
    });
    const dialog = () => document.querySelector('[role="dialog"]');
    expect(dialog()?.textContent).toContain('Нужны права администратора');

    const restart = [...dialog()!.querySelectorAll('button')].find((b) =>
      b.textContent?.startsWith('Перезапустить'),
    )!;
    await act(async () => {
      restart.click();
      await vi.advanceTimersByTimeAsync(0);
    });
    const elevateCall = fetch.mock.calls.find(([url]) => url === '/api/elevate')!;
    expect(elevateCall[1]).toMatchObject({ method: 'POST' });
    expect(dialog()?.textContent).toContain('Windows не выдала права администратора');

    versionReply = '{"ok":false,"error":"login"}';
    await act(async () => {
      await api.version().catch(() => {});
    });
    expect(location.hash).toBe('#/account');
  });
});
