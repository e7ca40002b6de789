import { afterEach, describe, expect, it } from 'vitest';
import { readGame, readNvStatus } from '../../api';
import { ElevationDialog } from '../../app/ElevationDialog';
import { snapshots } from '../../state/snapshot';
import { toasts } from '../../design';
import { CS2 } from '../../testing/games';
import { byTestId, cleanUp, click, dialog, fakeProgram, mount, settle, snapshot, words } from '../../testing/program';
import NvidiaScreen, { fpsLimit } from './NvidiaScreen';

const DRIVER = { found: true, gpu: 'NVIDIA GeForce RTX 3060', version: '536.23', date: '02.01.2024', age_days: 400, status: 'old', app: '' };
const PRESETS = {
  esports: { title: 'Киберспорт', icon: 'target', desc: 'Минимальная задержка и максимум FPS', set: { power: 2, latency: 2 } },
  balance: { title: 'Баланс', icon: 'scale', desc: 'Стабильный FPS без лишнего нагрева', set: { power: 0 } },
  default: { title: 'Как было', icon: 'history', desc: 'Вернуть все значения, которые меняла Vorlix', set: {} },
};

function settings(power: number | null, fps = 0) {
  return {
    power: { title: 'Режим управления питанием', desc: 'Частоты', options: ['Оптимальное (по умолчанию)', 'Адаптивный', 'Максимальная производительность'], current: power, custom: false },
    latency: { title: 'Режим низкой задержки', desc: 'Ультра', options: ['Выкл. (по умолчанию)', 'Вкл.', 'Ультра'], current: 0, custom: false },
    fpslimit: { title: 'Ограничение FPS', desc: 'Чуть ниже частоты', options: ['Выкл. (по умолчанию)'], current: fps === 0 ? 0 : null, custom: true, value: fps },
  };
}

function reply(fields: Record<string, unknown> = {}) {
  return { ok: true, settings: settings(0), scope: 'global', has_backup: false, presets: PRESETS, driver: DRIVER, ...fields };
}

async function choose(select: HTMLSelectElement, value: string) {
  select.value = value;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await settle();
  await settle();
}

async function typeFps(value: string) {
  const input = byTestId('nvidia-fpslimit') as HTMLInputElement;
  input.value = value;
  input.dispatchEvent(new Event('change', { bubbles: true }));
  await click(document.body);
}

describe('fpsLimit and readNvStatus', () => {
  it.each([
    ['2000', 1023],
    ['-5', 0],
    ['0', 0],
    ['144.7', 144],
    ['', null],
    ['abc', null],
  ])('the FPS limit «%s» is sent as %s', (typed, sent) => {
    expect(fpsLimit(typed)).toBe(sent);
  });

  it('keeps the options in the order sent and drops a current variant that does not exist', () => {
    const s = readNvStatus({ ok: true, settings: { b: { options: ['x'], current: 3 }, a: { options: ['x', 'y'], current: 1 } }, driver: null });
    expect(s.options.map((o) => [o.key, o.current])).toEqual([['b', null], ['a', 1]]);
    expect([s.scope, s.driver.found, s.driver.status]).toEqual(['global', false, 'unknown']);
  });
});

describe('NvidiaScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
  });

  it('shows the variants in force and applies changed ones after asking, with the ultra latency note', async () => {
    let power: number | null = 0;
    const program = fakeProgram({
      '/api/state': snapshot(),
      '/api/nvidia': () => reply({ settings: settings(power), has_backup: power !== 0 }),
      '/api/nvidia/apply': (b: { changes: Record<string, number> }) => {
        power = b.changes.power ?? power;
        return { ok: true, done: 2, errors: [], note: 'Ультра-режим задержки этим драйвером не поддерживается — включён обычный «Вкл.»' };
      },
    });
    await mount(<NvidiaScreen />);
    expect(words(byTestId('nvidia-driver')!)).toContain('Версия 536.23 · от 02.01.2024, 13 месяцев назад');
    const select = byTestId('nvidia-option-power') as HTMLSelectElement;
    expect(select.value).toBe('0');
    expect(select.options[0]!.textContent).toBe('Оптимальное (по умолчанию) — сейчас');
    expect((byTestId('nvidia-restore') as HTMLButtonElement).disabled).toBe(true);

    await choose(select, '2');
    await typeFps('2000');
    expect((byTestId('nvidia-fpslimit') as HTMLInputElement).value).toBe('1023');
    expect(byTestId('nvidia-apply')!.textContent).toBe('Применить (2)');
    await click(byTestId('nvidia-apply'));
    expect(words(byTestId('nvidia-plan')!)).toBe('Режим управления питанием: Максимальная производительность Ограничение FPS: 1023 FPS');
    expect(program.count('/api/nvidia/apply')).toBe(0);
    await click(byTestId('nvidia-confirm'));
    expect(program.sent('/api/nvidia/apply')).toEqual([{ changes: { power: 2, fpslimit: 1023 }, exe: '' }]);
    expect(words(byTestId('nvidia-note')!)).toContain('Ультра-режим задержки');
    expect((byTestId('nvidia-option-power') as HTMLSelectElement).value).toBe('2');
    expect((byTestId('nvidia-restore') as HTMLButtonElement).disabled).toBe(false);
  });

  it('reads and writes one game\'s executable, and «Как было» asks first', async () => {
    const exe = 'C:\\Games\\cs2\\bin\\win64\\cs2.exe';
    const program = fakeProgram({
      '/api/state': snapshot({ games: [readGame(CS2)!] }),
      '/api/nvidia': reply({ has_backup: true }),
      [`/api/nvidia?exe=${encodeURIComponent(exe)}`]: reply({ scope: 'cs2.exe', settings: settings(null), has_backup: true }),
      [`/api/game/${encodeURIComponent(CS2.id)}`]: { exes: [{ path: exe, preset: '' }] },
      '/api/nvidia/preset': { ok: true, done: 1, errors: [], note: '' },
      '/api/nvidia/restore': { ok: true, count: 3 },
    });
    await mount(<NvidiaScreen />);
    await choose(byTestId('nvidia-scope') as HTMLSelectElement, CS2.id);
    expect(words(byTestId('nvidia-scope-text')!)).toContain('профиль игры cs2.exe');
    // Values that match no variant are shown as the user's own.
    expect((byTestId('nvidia-option-power') as HTMLSelectElement).selectedOptions[0]!.textContent).toBe('Своё значение');

    await click(byTestId('nvidia-preset-esports'));
    expect(words(dialog()!)).toContain('для cs2.exe');
    expect(words(dialog()!)).toContain('Режим низкой задержки: Ультра');
    await click(byTestId('nvidia-confirm'));
    expect(program.sent('/api/nvidia/preset')).toEqual([{ preset: 'esports', exe }]);

    await click(byTestId('nvidia-restore'));
    expect(program.count('/api/nvidia/restore')).toBe(0);
    await click(byTestId('nvidia-restore-confirm'));
    expect(program.count('/api/nvidia/restore')).toBe(1);
    expect(toasts.visible.map((t) => t.text.replace(/\u00a0/g, ' '))).toContain('Возвращено: 3 настройки.');
  });

  it('says plainly when there is no NVIDIA card, shows a driver that does not answer, and asks for elevation', async () => {
    fakeProgram({ '/api/state': snapshot(), '/api/nvidia': { ok: false, error: 'Драйвер NVIDIA не найден', presets: PRESETS, driver: { found: false } } });
    await mount(<NvidiaScreen />);
    expect(words(byTestId('nvidia-none')!)).toContain('На этом ПК нет видеокарты NVIDIA');
    expect(byTestId('nvidia-option-power')).toBeNull();
    cleanUp();

    fakeProgram({ '/api/state': snapshot(), '/api/nvidia': { ok: false, error: 'Драйвер NVIDIA не ответил вовремя', presets: PRESETS, driver: DRIVER } });
    await mount(<NvidiaScreen />);
    expect(words(byTestId('nvidia-error')!)).toContain('Драйвер NVIDIA не ответил вовремя');
    expect(byTestId('nvidia-driver')).not.toBeNull();
    cleanUp();

    fakeProgram({ '/api/state': snapshot(), '/api/nvidia': reply(), '/api/nvidia/apply': { ok: false, error: 'admin' } });
    await mount(
      <>
        <NvidiaScreen />
        <ElevationDialog />
      </>,
    );
    await choose(byTestId('nvidia-option-power') as HTMLSelectElement, '1');
    await click(byTestId('nvidia-apply'));
    await click(byTestId('nvidia-confirm'));
    expect(words(dialog()!)).toContain('администратора');
    // The choice waits for the elevated program instead of being lost.
    expect(byTestId('nvidia-apply')!.textContent).toBe('Применить (1)');
  });
});
