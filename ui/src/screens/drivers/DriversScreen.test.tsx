import { afterEach, describe, expect, it } from 'vitest';
import { readDrivers } from '../../api';
import { ElevationDialog } from '../../app/ElevationDialog';
import { GPU, survey, UPDATE_ID } from '../../testing/drivers';
import { byTestId, cleanUp, click, dialog, fakeProgram, mount, words } from '../../testing/program';
import DriversScreen from './DriversScreen';
import { driverInstall, resetDriverJobs } from '../../state/driverJobs';
import { ageText } from '../../pc/driverMarks';

describe('readDrivers', () => {
  it('reads a partial or odd reply as something safe to show', () => {
    const s = readDrivers({
      ready: true,
      groups: [{ id: 'gpu', items: [{ name: 'X', status: 'weird', age_days: -3 }, { version: '1' }] }, 'junk'],
      wu: { state: 'done', updates: [{ id: '' }, { id: UPDATE_ID, size: 'big', gpu: 1 }] },
    });
    expect(s.groups).toHaveLength(1);
    expect(s.groups[0]!.title).toBe('gpu');
    expect(s.groups[0]!.items.map((e) => [e.name, e.status, e.age_days])).toEqual([['X', 'check', 0]]);
    expect(s.wu.updates.map((u) => [u.id, u.size, u.gpu])).toEqual([[UPDATE_ID, 0, false]]);
    expect([s.install.state, s.install.log, s.problems]).toEqual(['idle', [], []]);
  });
});

describe('ageText', () => {
  it.each([
    [null, ''],
    [0, 'сегодня'],
    [1, '1 день назад'],
    [59, '59 дней назад'],
    [61, '2 месяца назад'],
    [400, '13 месяцев назад'],
    [800, '2 года назад'],
    [2000, '5 лет назад'],
  ])('%s days: «%s»', (days, text) => {
    expect(ageText(days).replace(/\u00a0/g, ' ')).toBe(text);
  });
});

describe('DriversScreen', () => {
  afterEach(() => {
    cleanUp();
    resetDriverJobs();
  });

  it('shows the groups with versions, ages and advice, the problem devices and the vendor link', async () => {
    const program = fakeProgram({
      '/api/drivers': survey(),
      '/api/open_url': (b: { url: string }) => ({ ok: b.url === GPU.link }),
      '/api/devmgmt': { ok: true },
      '/api/drivers/rescan': { ok: true },
    });
    await mount(<DriversScreen />);
    const gpu = words(byTestId('drivers-group-gpu')!);
    expect(gpu).toContain('NVIDIA GeForce RTX 3060 Устарел');
    expect(gpu).toContain('версия 536.23 (31.0.15.3623) · от 02.01.2024, 13 месяцев назад · NVIDIA');
    expect(gpu).toContain('Драйверу больше полугода');
    expect(words(byTestId('drivers-group-lan')!)).toContain('В порядке');
    // A group with nothing in it is left out rather than shown empty.
    expect(byTestId('drivers-group-wifi')).toBeNull();
    expect(words(byTestId('drivers-problems')!)).toContain('Неизвестное устройство — Драйвер не установлен · код 28');
    expect(byTestId('drivers-group-gpu')!.querySelector('a')!.getAttribute('href')).toBe('#/nvidia');

    await click([...byTestId('drivers-group-gpu')!.querySelectorAll('button')].find((b) => b.textContent?.includes('NVIDIA App')));
    expect(program.sent('/api/open_url')).toEqual([{ url: GPU.link }]);
    await click(byTestId('drivers-devmgmt'));
    expect(program.count('/api/devmgmt')).toBe(1);
    await click(byTestId('drivers-rescan'));
    expect(program.count('/api/drivers/rescan')).toBe(1);
  });

  it('searches Windows Update, installs the chosen updates after asking, and shows the log', async () => {
    let state = survey();
    const other = { id: '1c2d3e4f-0000-4c7e-9b1d-2a6c8e4f1a3b', title: 'Realtek - Net', cls: 'Net', maker: 'Realtek', model: 'GbE', date: '01.02.2024', size: 1048576, gpu: false };
    const program = fakeProgram({
      '/api/drivers': () => state,
      '/api/drivers/wu_search': () => {
        const update = { id: UPDATE_ID, title: 'NVIDIA - Display', cls: 'Display', maker: 'NVIDIA', model: 'RTX 3060', date: '15.01.2024', size: 734003200, gpu: true };
        state = survey({ wu: { state: 'done', updates: [update, other], error: '' } });
        return { ok: true };
      },
      '/api/drivers/wu_install': () => {
        state = { ...state, install: { state: 'done', log: ['Готово'], reboot: true } };
        return { ok: true };
      },
    });
    await mount(<DriversScreen />);
    await click(byTestId('drivers-search'));
    const found = words(byTestId('drivers-updates')!);
    expect(found).toContain('NVIDIA - Display Видеокарта');
    expect(found).toContain('NVIDIA · RTX 3060 · от 15.01.2024 · 700,0 МБ');
    // Both are chosen; one is taken out before installing.
    await click(byTestId(`drivers-update-${other.id}`));
    expect(byTestId('drivers-install')!.textContent).toBe('Установить выбранные (1)');
    await click(byTestId('drivers-install'));
    expect(words(dialog()!)).toContain('точку восстановления');
    expect(words(dialog()!)).toContain('NVIDIA - Display');
    expect(program.count('/api/drivers/wu_install')).toBe(0);
    await click(byTestId('drivers-install-confirm'));
    expect(program.sent('/api/drivers/wu_install')).toEqual([{ ids: [UPDATE_ID] }]);
    expect(dialog()).toBeNull();
    const log = words(byTestId('drivers-install-log')!);
    expect(log).toContain('Готово');
    expect(log).toContain('Перезагрузите ПК');
  });

  it('without elevation the installation opens the shared dialog and the search error is shown', async () => {
    fakeProgram({
      '/api/drivers': survey({ wu: { state: 'done', updates: [{ id: UPDATE_ID, title: 'NVIDIA - Display' }], error: '' } }),
      '/api/drivers/wu_install': { ok: false, error: 'admin' },
    });
    await mount(
      <>
        <DriversScreen />
        <ElevationDialog />
      </>,
    );
    await click(byTestId('drivers-install'));
    await click(byTestId('drivers-install-confirm'));
    expect(words(dialog()!)).toContain('администратора');
    cleanUp();
    resetDriverJobs();
    fakeProgram({ '/api/drivers': survey({ wu: { state: 'error', updates: [], error: 'Unexpected token' } }) });
    await mount(<DriversScreen />);
    expect(words(byTestId('drivers-search-error')!)).toBe('Поиск не удался: Unexpected token');
  });

  it('follows an installation the program is still running without starting another', async () => {
    const program = fakeProgram({
      '/api/drivers': survey({ install: { state: 'running', log: ['Создаю точку восстановления…', 'Скачиваю и устанавливаю драйверы…'] } }),
    });
    await mount(<DriversScreen />);
    expect(driverInstall.view.phase).toBe('running');
    expect(byTestId('drivers-install-log')!.querySelector('[role="progressbar"]')).not.toBeNull();
    expect(words(byTestId('drivers-install-log')!)).toContain('Скачиваю и устанавливаю драйверы…');
    expect(program.count('/api/drivers/wu_install')).toBe(0);
  });
});
