import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { button, cleanUp, click, fakeProgram, mount, snapshot } from '../testing/program';
import { snapshots } from './snapshot';
import { SnapshotState } from './SnapshotState';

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
