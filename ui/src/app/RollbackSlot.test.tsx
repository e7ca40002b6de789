import { afterEach, describe, expect, it } from 'vitest';
import { button, byTestId, cleanUp, click, deferred, dialog, fakeProgram, mount, settle, snapshot, tweak } from '../testing/program';
import { App } from './App';
import { snapshots } from '../state/snapshot';

afterEach(() => {
  cleanUp();
  snapshots.reset();
});

const toastText = () => [...document.querySelectorAll('.toast')].map((t) => t.textContent).join('\n');

describe('roll-back arrow', () => {
  it('shows only while the journal has changes', async () => {
    let state = snapshot({ has_backup: false });
    fakeProgram({ '/api/state': () => state });
    await mount(<App />);
    expect(byTestId('rollback')).toBeNull();

    state = snapshot({ has_backup: true });
    await snapshots.refresh();
    await settle();
    expect(byTestId('rollback')!.closest('nav')).not.toBeNull();
  });

  it('asks first, then undoes everything, says how much and reloads the state', async () => {
    let state = snapshot({
      has_backup: true,
      tweaks: [tweak('a', { title: 'Игровой режим', applied: true, revertible: true }), tweak('b', { applied: true })],
    });
    const done = deferred<unknown>();
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/restore_all': () => done.promise,
    });
    await mount(<App />);

    await click(byTestId('rollback'));
    expect(dialog()!.textContent).toContain('Вернуть все изменения Vorlix?');
    expect(dialog()!.textContent).toContain('перезагрузка');
    // It names what it will undo; a tweak set outside Vorlix is not among them.
    expect(byTestId('rollback-list')!.textContent).toBe('Игровой режим');
    expect(document.activeElement?.textContent).toBe('Отмена');
    await click(button('Отмена', dialog()!));
    expect(program.count('/api/restore_all')).toBe(0);

    await click(byTestId('rollback'));
    await click(byTestId('rollback-confirm'));
    expect(dialog()).toBeNull();
    expect(program.sent('/api/restore_all')).toEqual([{}]);
    expect(byTestId('rollback')!.getAttribute('aria-busy')).toBe('true');

    const loads = program.count('/api/state');
    state = snapshot({ has_backup: false });
    done.resolve({ ok: true, count: 5, error: '' });
    await settle();
    expect(toastText()).toContain('Возвращено 5\u00a0значений настроек Windows');
    expect(program.count('/api/state')).toBe(loads + 1);
    expect(byTestId('rollback')).toBeNull();
  });

  it('answers "admin" with the elevation dialog and no success message', async () => {
    fakeProgram({
      '/api/state': () => snapshot({ has_backup: true }),
      '/api/restore_all': { ok: false, count: -1, error: 'admin' },
    });
    await mount(<App />);
    await click(byTestId('rollback'));
    await click(byTestId('rollback-confirm'));
    expect(dialog()!.textContent).toContain('Нужны права администратора');
    expect(toastText()).toBe('');
    expect(byTestId('rollback')).not.toBeNull();
  });
});
