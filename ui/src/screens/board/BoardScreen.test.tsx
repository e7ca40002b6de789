import { afterEach, describe, expect, it } from 'vitest';
import { byTestId, cleanUp, click, fakeProgram, mount, words } from '../../testing/program';
import BoardScreen from './BoardScreen';

const row = (user_id: string, name: string, game: number) => ({
  user_id,
  name,
  avatar: '',
  total: game * 2,
  game,
  cpu: 900,
  gpu: 1100,
  ram: 1000,
  disk: 800,
  gpu_name: 'RTX 3060',
  cpu_name: 'Ryzen 5 5600X',
  ram_gb: 16,
  updated_at: '2026-12-01T10:00:00Z',
});

const BOARD = { ok: true, rows: [row('u2', 'Первый', 1500), row('u1', 'Я', 1000)], me: 'u1', logged: true, local_best: 1200, stale: false };

describe('BoardScreen', () => {
  afterEach(() => cleanUp());

  it('marks this user, shows the local best and sends it', async () => {
    const program = fakeProgram({
      '/api/leaderboard': BOARD,
      '/api/leaderboard/submit': { ok: true, sent: true, best: 1200, prev: 1000 },
    });
    await mount(<BoardScreen />);
    expect(words(byTestId('board-me')!)).toContain('Я');
    expect(words(byTestId('board-me')!)).toContain('Вы');
    expect(document.querySelectorAll('[data-testid="board-row"]')).toHaveLength(1);
    expect(words(byTestId('board-local')!)).toContain('1 200');
    await click(byTestId('board-submit'));
    expect(words(byTestId('board-sent')!)).toContain('Результат отправлен: 1 200 (было 1 000)');
    expect(program.count('/api/leaderboard')).toBe(2);
  });

  it('says when the stored result is not lower, and when there is no result', async () => {
    fakeProgram({ '/api/leaderboard': BOARD, '/api/leaderboard/submit': { ok: true, sent: false, best: 1300 } });
    await mount(<BoardScreen />);
    await click(byTestId('board-submit'));
    expect(words(byTestId('board-sent')!)).toContain('не ниже: 1 300');
    cleanUp();
    fakeProgram({ '/api/leaderboard': BOARD, '/api/leaderboard/submit': { ok: false, error: 'no_result' } });
    await mount(<BoardScreen />);
    await click(byTestId('board-submit'));
    expect(words(byTestId('board-sent')!)).toContain('пройдите тест');
  });

  it('shows stale rows with a notice, offers the sign-in, and says why nothing loaded', async () => {
    fakeProgram({ '/api/leaderboard': { ...BOARD, me: null, logged: false, local_best: null, stale: true } });
    await mount(<BoardScreen />);
    expect(byTestId('board-stale')).not.toBeNull();
    expect(byTestId('board-login')).not.toBeNull();
    expect(byTestId('board-submit')).toBeNull();
    expect(byTestId('board-me')).toBeNull();
    cleanUp();
    fakeProgram({ '/api/leaderboard': { ok: false, error: 'Нет связи с сервером' } });
    await mount(<BoardScreen />);
    expect(words(byTestId('board-error')!)).toContain('Нет связи с сервером');
  });
});
