import { afterEach, describe, expect, it } from 'vitest';
import { snapshots } from '../../state/snapshot';
import { toasts } from '../../design';
import { byTestId, cleanUp, click, fakeProgram, mount, settle, snapshot, words } from '../../testing/program';
import GpuPanelScreen from './GpuPanelScreen';

const PANEL = {
  ok: true,
  vendor: 'amd',
  app_title: 'AMD Software: Adrenalin Edition',
  driver: { found: true, gpu: 'AMD Radeon RX 7800 XT', version: 'Adrenalin 24.5.1', date: '01.05.2024', age_days: 50, status: 'check', app: '' },
  where: 'Открой AMD Adrenalin → «Игры» → «Графика» (глобальные настройки).',
  tips: ['Включи EXPO/XMP для памяти в BIOS.', 'Включи Smart Access Memory.'],
  presets: {
    esports: {
      title: 'Киберспорт',
      icon: 'target',
      desc: 'Минимальная задержка и максимум FPS',
      items: [{ name: 'Radeon Anti-Lag', value: 'Вкл.', kind: 'fps', why: 'Уменьшает задержку ввода.' }],
    },
    balance: {
      title: 'Баланс',
      icon: 'scale',
      desc: 'Красиво и плавно, без лишних задержек',
      items: [{ name: 'Качество фильтрации текстур', value: 'Стандартное', kind: 'keep', why: 'Значение по умолчанию.' }],
    },
  },
};

describe('GpuPanelScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
  });

  it('shows the driver, where the settings are, both presets with their reasons and the tips; opens the program', async () => {
    const program = fakeProgram({ '/api/state': snapshot({ gpu_vendor: 'amd' }), '/api/gpu_panel': PANEL, '/api/gpu_panel/open': { ok: false } });
    await mount(<GpuPanelScreen />);
    await settle();
    expect(words(byTestId('gpu-driver')!)).toContain('AMD Radeon RX 7800 XT Возможно, есть новее Версия Adrenalin 24.5.1 · от 01.05.2024');
    expect(words(byTestId('gpu-where')!)).toContain('«Игры» → «Графика»');
    expect(words(byTestId('gpu-preset-esports')!)).toBe('Radeon Anti-Lag FPS и задержка Вкл. Уменьшает задержку ввода.');
    expect(words(byTestId('gpu-preset-balance')!)).toContain('Стандартное Значение по умолчанию.');
    expect(byTestId('gpu-tips')!.querySelectorAll('li')).toHaveLength(2);

    await click(byTestId('gpu-open'));
    expect(program.count('/api/gpu_panel/open')).toBe(1);
    // Not installed: the download page opened instead, and the user is told so.
    expect(toasts.visible.map((t) => t.text).join()).toContain('открываем страницу загрузки');
  });

  it('on an NVIDIA PC points to the NVIDIA screen; a basic driver is named as such', async () => {
    fakeProgram({ '/api/state': snapshot({ gpu_vendor: 'nvidia' }), '/api/gpu_panel': { ok: false } });
    await mount(<GpuPanelScreen />);
    await settle();
    expect(words(byTestId('gpu-none')!)).toContain('NVIDIA');
    expect(byTestId('gpu-none')!.querySelector('a')!.getAttribute('href')).toBe('#/nvidia');
    cleanUp();
    snapshots.reset();

    fakeProgram({ '/api/state': snapshot({ gpu_vendor: 'amd' }), '/api/gpu_panel': { ...PANEL, driver: { found: false, gpu: 'AMD Radeon Basic Display' } } });
    await mount(<GpuPanelScreen />);
    await settle();
    expect(words(byTestId('gpu-driver')!)).toContain('базовом драйвере Windows');
  });
});
