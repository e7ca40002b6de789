import { addSample, HISTORY_SAMPLES, type Sample } from './useUsage';
import { summarise } from './UsageChart';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SNAPSHOT_POLL_MS, snapshots } from '../../state/snapshot';
import { byTestId, cleanUp, fakeProgram, hardware, LADDER, mount, snapshot, words } from '../../testing/program';
import { placeOnLadder } from '../../pc/ladder';
import PcScreen, { UNKNOWN_PART } from './PcScreen';
import { USAGE_POLL_MS } from './useUsage';

describe('placeOnLadder', () => {
  const names = (score: number) =>
    placeOnLadder(LADDER, score, 'Ваш ПК').rungs.map((rung) => (rung.self ? `[${rung.score}]` : rung.score));

  it.each([
    ['below every reference PC', 5, ['[5]', 12, 52, 53, 100, 104, 152, 187, 244], null, 'Офисный ПК со встройкой'],
    ['between two', 120, [12, 52, 53, 100, 104, '[120]', 152, 187, 244], 'Популярный 2025', 'Хороший'],
    ['equal to one: at its level, so after it', 100, [12, 52, 53, 100, '[100]', 104, 152, 187, 244], 'Средний 2021', 'Популярный 2025'],
    ['equal to the lower of two a point apart', 52, [12, 52, '[52]', 53, 100, 104, 152, 187, 244], 'Бюджетный', 'Старый игровой'],
    ['above every reference PC', 300, [12, 52, 53, 100, 104, 152, 187, 244, '[300]'], 'Топовый', null],
  ])('%s', (_, score, order, reached, next) => {
    expect(names(score)).toEqual(order);
    const placement = placeOnLadder(LADDER, score, 'Ваш ПК');
    expect(placement.reached?.name ?? null).toBe(reached);
    expect(placement.next?.name ?? null).toBe(next);
  });

  it('sorts a ladder sent out of order and scales the bars to the strongest machine', () => {
    const { rungs } = placeOnLadder([LADDER[7]!, LADDER[0]!, LADDER[3]!], 488, 'Ваш ПК');
    expect(rungs.map((rung) => [rung.name, rung.share])).toEqual([
      ['Офисный ПК со встройкой', 12 / 488],
      ['Средний 2021', 100 / 488],
      ['Топовый', 0.5],
      ['Ваш ПК', 1],
    ]);
  });
});

// Fake time forward, with the replies and renders it sets off.
const elapse = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });

describe('PcScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    vi.useRealTimers();
  });

  const ready = (fields: Record<string, unknown> = {}) => ({ ...snapshot(), ...hardware(fields) });
  const usage = { cpu: 23.4, ram: 51, ram_used: 8.1, ram_total: 15.9, disk: 64, disk_free: 331 };
  const text = (id: string) => words(byTestId(id)!);

  it('shows the parts, marks the main card and the system disk, and places the PC on the ladder', async () => {
    fakeProgram({ '/api/state': ready({ pc_score: 120, weak: false }), '/api/usage': usage });
    const root = await mount(<PcScreen />);

    expect(byTestId('pc-screen')).not.toBeNull();
    const page = root.textContent!.replace(/\s+/g, ' ');
    for (const fact of [
      'AMD Ryzen 5 5600X 6-Core Processor',
      '6 ядер · 12 потоков',
      'частота 3 701 МГц',
      '16 ГБ',
      '2 модуля, 3 200 МГц',
      'Microsoft Windows 11 Pro',
      'сборка 22631',
      'NVMe SSD · 1 ТБ',
      'HDD · 2 ТБ',
      'Процессор и видеокарта сбалансированы.',
    ]) {
      expect(page).toContain(fact);
    }
    // The card is second in Windows' list; the mark follows the rating, not the order.
    expect(text('pc-gpu-name')).toBe('NVIDIA GeForce RTX 3060');
    expect(byTestId('pc-gpu-name')!.closest('li')!.textContent).toContain('основная');
    expect(root.querySelectorAll('.pc-list__item')[0]!.textContent).not.toContain('основная');
    const disks = [...root.querySelectorAll('.pc-list__item')].filter((li) => /SSD|HDD/.test(li.textContent!));
    expect(disks.map((li) => li.textContent!.includes('системный'))).toEqual([true, false]);
    expect(root.textContent).not.toContain('для слабых ПК');

    const ladder = byTestId('pc-ladder')!;
    const rungs = [...ladder.querySelectorAll('li')];
    expect(rungs).toHaveLength(LADDER.length + 1);
    const self = rungs.findIndex((li) => li.getAttribute('aria-current') === 'true');
    expect(self).toBe(5);
    expect(rungs[self]!.textContent).toContain('Ваш ПК');
    expect(rungs[self]!.textContent).toContain('NVIDIA GeForce RTX 3060 + AMD Ryzen 5 5600X');
    expect(rungs[self]!.classList).toContain('ladder__rung--self');
    expect(ladder.querySelector('figcaption')!.textContent).toBe(
      'Ваш ПК сильнее, чем «Популярный 2025», но слабее, чем «Хороший».',
    );
  });

  it.each([
    ['both parts in the tables', true, true, []],
    ['an unknown card', false, true, ['Видеокарта']],
    ['an unknown processor', true, false, ['Процессор']],
    ['neither', false, false, ['Видеокарта', 'Процессор']],
  ])('marks a rating that is a guess: %s', async (_, gpuKnown, cpuKnown, marked) => {
    fakeProgram({
      '/api/state': ready({ scores: { gpu: 40, cpu: 97, gpu_known: gpuKnown, cpu_known: cpuKnown } }),
      '/api/usage': usage,
    });
    const root = await mount(<PcScreen />);
    const rows = [...root.querySelectorAll('.pc-ratings dt')].map((dt) => [
      dt.textContent,
      dt.nextElementSibling!.textContent!.includes(UNKNOWN_PART),
    ]);
    expect(rows).toEqual([
      ['Видеокарта', marked.includes('Видеокарта')],
      ['Процессор', marked.includes('Процессор')],
    ]);
  });

  it('waits for the hardware with the store polling, and tells a weak PC about the tweaks for it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let state: Record<string, unknown> = snapshot({ ready: false });
    const program = fakeProgram({ '/api/state': () => state, '/api/usage': {} });
    const root = await mount(<PcScreen />);
    expect(root.textContent).toContain('Определяем железо…');
    expect(byTestId('pc-ladder')).toBeNull();
    expect(byTestId('usage-cpu')).not.toBeNull();

    state = ready({ weak: true, gpu: { name: 'Не определена', vram_gb: 0 }, hw: { ...(hardware().hw as object), gpus: [] } });
    await elapse(SNAPSHOT_POLL_MS);
    expect(program.count('/api/state')).toBe(2);
    expect(root.textContent).not.toContain('Определяем железо…');
    expect(text('pc-gpu-name')).toBe('Видеокарта не определена.');
    const note = root.querySelector('[role="note"]')!;
    expect(note.textContent).toContain('«для слабых ПК»');
    expect(note.querySelector('a')!.getAttribute('href')).toBe('#/tweaks?tag=weak');
  });

  describe('usage', () => {
    const setVisibility = (state: 'visible' | 'hidden') =>
      act(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
        document.dispatchEvent(new Event('visibilitychange'));
      });

    afterEach(() => {
      delete (document as { visibilityState?: string }).visibilityState;
    });

    it('polls every 2 s while shown, pauses while the window is hidden, and stops when the screen is left', async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      let cpu = 10;
      const program = fakeProgram({ '/api/state': ready(), '/api/usage': () => ({ ...usage, cpu: cpu++ }) });
      const root = await mount(<PcScreen />);
      expect(program.count('/api/usage')).toBe(1);
      expect(text('usage-cpu')).toBe('Процессор 10 %');
      expect(text('usage-ram')).toBe('Память 51 % 8,1 из 15,9 ГБ');
      expect(text('usage-disk')).toBe('Системный диск 64 % свободно 331 ГБ');

      await elapse(USAGE_POLL_MS);
      expect(program.count('/api/usage')).toBe(2);
      expect(text('usage-cpu')).toBe('Процессор 11 %');

      await setVisibility('hidden');
      await elapse(5 * USAGE_POLL_MS);
      expect(program.count('/api/usage')).toBe(2);
      await setVisibility('visible');
      await elapse(0);
      expect(program.count('/api/usage')).toBe(3);

      await act(() => render(null, root));
      await elapse(5 * USAGE_POLL_MS);
      expect(program.count('/api/usage')).toBe(3);
    });

    it('keeps the last figures through a failed poll and says what is not measured', async () => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      let reply: unknown = { cpu: 5, ram: 40, ram_used: 6, ram_total: 16 };
      fakeProgram({
        '/api/state': ready(),
        '/api/usage': () => (reply === 'down' ? Promise.reject(new TypeError('Failed to fetch')) : reply),
      });
      const root = await mount(<PcScreen />);
      expect(text('usage-disk')).toBe('Системный диск — нет данных');
      expect(byTestId('usage-disk')!.getAttribute('role')).toBeNull();
      expect(byTestId('usage-cpu')!.getAttribute('aria-valuenow')).toBe('5');

      reply = 'down';
      await elapse(USAGE_POLL_MS);
      expect(text('usage-cpu')).toBe('Процессор 5 %');
      expect(root.textContent).toContain('нет связи');

      reply = {};
      await elapse(USAGE_POLL_MS);
      expect(text('usage-cpu')).toBe('Процессор — нет данных');
      expect(root.textContent).not.toContain('нет связи');
      expect(root.textContent).toContain('Windows не отдаёт сведения о нагрузке');
    });
  });
});

describe('usage history', () => {
  it('keeps the last samples in order, with gaps where a figure was missing', () => {
    let history: Sample[] = [];
    for (let i = 0; i < HISTORY_SAMPLES + 3; i++) history = addSample(history, i === 1 ? { ram: 40 } : { cpu: i, ram: 50 }, i);
    expect(history).toHaveLength(HISTORY_SAMPLES);
    expect(history[0]!.at).toBe(3);
    expect(addSample([], { ram: 40 }, 7)).toEqual([{ at: 7, cpu: null, ram: 40 }]);
  });

  it('says in words what the chart shows', () => {
    expect(summarise('процессор', [10, null, 31])).toBe('процессор: в среднем 21\u00a0%, до 31\u00a0%');
    expect(summarise('память', [null])).toBeNull();
  });
});
