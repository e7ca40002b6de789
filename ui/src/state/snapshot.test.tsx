import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Snapshot } from '../api';
import { button, cleanUp, click, fakeProgram, mount, snapshot } from '../testing/program';
import { SNAPSHOT_POLL_MS, SnapshotState, SnapshotStore, snapshots } from './snapshot';

// A loader answering from a queue of snapshots (the last one repeats), or
// held open until the test lets it go.
function loader(...answers: (Snapshot | Error)[]) {
  let held: (() => void) | null = null;
  let hold = false;
  const load = vi.fn(async () => {
    if (hold) await new Promise<void>((resolve) => (held = resolve));
    const next = answers.length > 1 ? answers.shift()! : answers[0]!;
    if (next instanceof Error) throw next;
    return next;
  });
  return {
    load,
    holdNext: () => (hold = true),
    release: () => {
      hold = false;
      held?.();
    },
  };
}

const notReady = snapshot({ ready: false });
const ready = snapshot({ ready: true });

describe('SnapshotStore', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const flush = () => vi.advanceTimersByTimeAsync(0);
  const poll = () => vi.advanceTimersByTimeAsync(SNAPSHOT_POLL_MS);

  it('loads once for all its readers and hands each the same snapshot', async () => {
    const { load } = loader(ready);
    const store = new SnapshotStore(load);
    const seen: unknown[] = [];
    store.subscribe((view) => seen.push(view.snapshot));
    store.subscribe((view) => seen.push(view.snapshot));
    await flush();
    expect(load).toHaveBeenCalledTimes(1);
    expect(seen).toEqual([ready, ready]);
  });

  it('polls while the program is still gathering, and stops once it is ready', async () => {
    const { load } = loader(notReady, notReady, ready);
    const store = new SnapshotStore(load);
    store.subscribe(() => {});
    await flush();
    await poll();
    await poll();
    expect(load).toHaveBeenCalledTimes(3);
    expect(store.current.snapshot).toBe(ready);
    await poll();
    await poll();
    expect(load).toHaveBeenCalledTimes(3);
  });

  it('stops polling when nobody reads it any more', async () => {
    const { load } = loader(notReady);
    const store = new SnapshotStore(load);
    const leave = store.subscribe(() => {});
    await flush();
    leave();
    await poll();
    await poll();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('keeps the last good snapshot through a failed load and tries again', async () => {
    const { load } = loader(notReady, new Error('нет связи'), ready);
    const store = new SnapshotStore(load);
    store.subscribe(() => {});
    await flush();
    await poll();
    expect(store.current).toEqual({ snapshot: notReady, error: new Error('нет связи') });
    await poll();
    expect(store.current).toEqual({ snapshot: ready, error: null });
  });

  it('answers a reload asked for during a load with a load that starts after it', async () => {
    const before = snapshot({ has_backup: false });
    const after = snapshot({ has_backup: true });
    const { load, holdNext, release } = loader(before, after);
    const store = new SnapshotStore(load);
    holdNext();
    store.subscribe(() => {});
    // The first load is still open when an action finishes and asks again,
    // twice: one more load serves both.
    const first = store.refresh();
    const second = store.refresh();
    release();
    await first;
    await second;
    expect(load).toHaveBeenCalledTimes(2);
    expect(store.current.snapshot).toBe(after);
  });

  it('keeps polling a ready snapshot only while someone asks it to', async () => {
    const { load } = loader(ready);
    const store = new SnapshotStore(load);
    store.subscribe(() => {});
    await flush();
    const release = store.keepFresh();
    await poll();
    await poll();
    expect(load).toHaveBeenCalledTimes(3);
    release();
    release();
    await poll();
    expect(load).toHaveBeenCalledTimes(3);
  });
});

describe('SnapshotState', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
  });

  it('offers a retry only while no snapshot has come; a failed reload after one keeps waiting', async () => {
    let reply: unknown = { ok: true };
    fakeProgram({ '/api/state': () => reply });
    const root = await mount(<SnapshotState waiting="Определяем железо…" />);
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('Программа прислала непонятный ответ.');

    reply = snapshot({ ready: false });
    await click(button('Загрузить снова'));
    expect(root.textContent).toBe('Определяем железо…');

    reply = { ok: true };
    await act(() => snapshots.refresh());
    expect(root.querySelector('[role="alert"]')).toBeNull();
    expect(root.textContent).toBe('Определяем железо…');
  });
});
