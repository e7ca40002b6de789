import { afterEach, describe, expect, it } from 'vitest';
import { ElevationDialog } from '../../app/ElevationDialog';
import { resetDriverJobs } from '../../state/driverJobs';
import { snapshots } from '../../state/snapshot';
import { byTestId, cleanUp, click, dialog, fakeProgram, mount, settle, snapshot, tweak, words } from '../../testing/program';
import { tweakBatch } from '../../state/tweakJob';
import HomeScreen from './HomeScreen';
import { whenText } from './ChangesCard';

describe('«Последние изменения» on Главная', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    tweakBatch.reset();
    resetDriverJobs();
  });

  const at = (d: Date) => d.getTime() / 1000;
  const now = new Date();
  const journal = {
    changes: [
      { kind: 'game_profile', id: 'D:\\G\\game.exe', title: 'Профиль Windows для game.exe', at: at(now), undo: false },
      { kind: 'tweak', id: 'dvr', title: 'Без DVR', at: at(now), undo: true },
      { kind: 'tweak', id: 'old', title: 'Давний твик', at: null, undo: true },
      { kind: 'value', id: 'HKCU\\X\\Y', title: 'Параметр реестра HKCU\\X\\Y', at: 'soon', undo: true },
    ],
  };

  it('lists the journal newest first, with when and how each is undone, and undoes a tweak after asking', async () => {
    const program = fakeProgram({
      '/api/state': snapshot({ tweaks: [tweak('dvr', { title: 'Без DVR', applied: true, revertible: true })] }),
      '/api/version': { version: '1.8.3' },
      '/api/journal': journal,
      '/api/tweaks': { ok: true, errors: [], reboot: false, count: 1 },
    });
    await mount(
      <>
        <HomeScreen />
        <ElevationDialog />
      </>,
    );
    await settle();
    const rows = [...byTestId('home-changes')!.querySelectorAll('li')].map((li) => words(li));
    expect(rows[0]).toMatch(/^Профиль Windows для game\.exe сегодня в \d\d:\d\d · отменяется кнопкой «Вернуть всё»$/);
    expect(rows[1]).toMatch(/^Без DVR сегодня в \d\d:\d\d Отменить Без DVR$/);
    expect(rows[2]).toBe('Давний твик раньше Отменить Давний твик');
    // A value is never undone on its own, whatever the reply says; a time that is no number is none.
    expect(rows[3]).toBe('Параметр реестра HKCU\\X\\Y раньше · отменяется кнопкой «Вернуть всё»');

    await click(byTestId('home-change-undo-dvr'));
    expect(dialog()!.textContent).toContain('Отменить «Без DVR»?');
    expect(program.count('/api/tweaks')).toBe(0);
    await click(byTestId('home-change-confirm'));
    expect(program.sent('/api/tweaks')).toEqual([{ enable: [], disable: ['dvr'], restore_point: false }]);
    expect(dialog()).toBeNull();
    // The journal is read again once the snapshot is.
    expect(program.count('/api/journal')).toBeGreaterThan(1);
  });

  it('says when the journal cannot be read, and when it is empty', async () => {
    fakeProgram({ '/api/state': snapshot({}), '/api/version': { version: '1.8.3' }, '/api/journal': { changes: [] } });
    const root = await mount(<HomeScreen />);
    await settle();
    expect(root.textContent).toContain('Vorlix пока ничего не менял в Windows.');
    cleanUp();
    snapshots.reset();
    fakeProgram({ '/api/state': snapshot({}), '/api/version': { version: '1.8.3' }, '/api/journal': { nothing: 1 } });
    const again = await mount(<HomeScreen />);
    await settle();
    expect(again.textContent).toContain('Журнал изменений не прочитан');
  });

  it.each([
    [new Date(2026, 2, 3, 14, 5), 'сегодня в 14:05'],
    [new Date(2026, 2, 2, 9, 30), 'вчера в 09:30'],
    [new Date(2026, 1, 27, 18, 0), '27 февраля в 18:00'],
  ])('says when: %s', (date, expected) => {
    expect(whenText(date, new Date(2026, 2, 3, 20, 0))).toBe(expected);
  });
});
