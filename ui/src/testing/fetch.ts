// A fetch that answers from a script, for the client's own tests, and a
// window whose page events a test can fire.
import { vi } from 'vitest';
import { ApiClient } from '../api';

export type Reply = { status: number; body: string } | 'network' | 'hang';

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

// A fetch that answers from a script, records what it was asked, and for
// 'hang' never answers until aborted, as a frozen program would.
export function scriptedFetch(next: (url: string) => Reply) {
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

export const json = (value: unknown, status = 200): Reply => ({ status, body: JSON.stringify(value) });

export function fakeWindow() {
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

// A client whose every request gets the one reply.
export function clientWith(reply: Reply) {
  const { fetch, calls } = scriptedFetch(() => reply);
  return { client: new ApiClient({ token: 't', fetch }), calls };
}
