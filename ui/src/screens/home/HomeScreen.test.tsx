import { afterEach, describe, expect, it } from 'vitest';
import { readGame } from '../../api';
import { ElevationDialog } from '../../app/ElevationDialog';
import { resetDriverJobs } from '../../state/driverJobs';
import { snapshots } from '../../state/snapshot';
import { CS2, FIVEM, FORZA } from '../../testing/games';
import {
  byTestId,
  cleanUp,
  click,
  dialog,
  fakeProgram,
  hardware,
  mount,
  settle,
  snapshot,
  tweak,
  words,
} from '../../testing/program';
import { quotas } from '../../state/assistantQuota';
import { SCREENS } from '../index';
import { tweakBatch } from '../../state/tweakJob';
import { stripGames } from './games';
import HomeScreen from './HomeScreen';

describe('HomeScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    tweakBatch.reset();
    quotas.set(null);
    resetDriverJobs();
  });

  const tweaks = [
    tweak('game_mode', { title: 'Игровой режим' }),
    tweak('fx', { title: 'Без эффектов', risk: 1, tags: ['weak'] }),
    tweak('vbs', { title: 'Без VBS', risk: 2 }),
    tweak('dvr', { title: 'Без DVR', applied: true, revertible: true }),
  ];

  const open = () =>
    mount(
      <>
        <HomeScreen />
        <ElevationDialog />
      </>,
    );

  it('offers the recommended set in one confirmed action with a restore point, then its undo', async () => {
    let state = { ...snapshot({ tweaks }), ...hardware({ weak: true }) };
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/version': { version: '1.8.3' },
      '/api/tweaks': (body: { enable: string[]; disable: string[] }) => {
        state = {
          ...state,
          tweaks: tweaks.map((t) =>
            body.enable.includes(t.id) ? { ...t, applied: true, revertible: true } : body.disable.includes(t.id) ? { ...t, applied: false } : t,
          ),
        };
        return { ok: true, errors: [], reboot: false, count: body.enable.length + body.disable.length };
      },
    });
    await open();
    // A weak PC: the careful weak-PC tweak too, never the dangerous one.
    expect(words(byTestId('home-optimize-list')!)).toBe('Игровой режим Без эффектов');
    await click(byTestId('home-optimize'));
    expect(dialog()!.textContent).toContain('Изменить 2\u00a0твика?');
    expect(program.count('/api/tweaks')).toBe(0);
    await click(byTestId('tweaks-confirm'));
    expect(program.sent('/api/tweaks')).toEqual([{ enable: ['game_mode', 'fx'], disable: [], restore_point: true }]);
    expect(byTestId('home-optimize-result')!.textContent).toContain('Включено: 2\u00a0твика.');
    expect(byTestId('home-optimize-done')).not.toBeNull();

    await click(byTestId('home-optimize-undo'));
    expect(program.sent('/api/tweaks')[1]).toEqual({ enable: [], disable: ['game_mode', 'fx'], restore_point: false });
    expect(byTestId('home-optimize-result')).toBeNull();
  });

  it('shows the score with its tier and the games with their FPS linking to their pages', async () => {
    fakeProgram({
      '/api/state': { ...snapshot({ tweaks, games: [FORZA, FIVEM, CS2] as never }), ...hardware({ pc_score: 98 }) },
      '/api/version': { version: '1.8.3' },
    });
    const root = await open();
    expect(words(byTestId('home-score')!)).toBe('98 баллов');
    expect(byTestId(`home-game-${CS2.id}`)!.getAttribute('href')).toBe('#/library/steam%3A730');
    expect(words(byTestId(`home-game-${CS2.id}`)!)).toContain('240 FPS');
    expect(root.textContent).toContain('Vorlix 1.8.3');
  });

  it('shows the scan state while the loaders run', async () => {
    fakeProgram({ '/api/state': snapshot({ ready: false, games_done: false }), '/api/version': { version: '1.8.3' } });
    await open();
    expect(words(byTestId('home-scan')!)).toContain('Определяем железо…');
  });

  it('puts games with an estimate first, fastest first', () => {
    expect(stripGames([FORZA, FIVEM, CS2].map((g) => readGame(g)!)).map((g) => g.id)).toEqual([CS2.id, FIVEM.id, FORZA.id]);
  });

  // Every screen of the menu has a way in from «Главная»; the graphics panel is
  // the main adapter's vendor's.
  it.each([
    ['nvidia', 'nvidia', 'gpu'],
    ['amd', 'gpu', 'nvidia'],
    ['intel', 'gpu', 'nvidia'],
  ])('links every screen of the menu (%s adapter)', async (vendor, linked, other) => {
    fakeProgram({
      '/api/state': { ...snapshot({ tweaks, games: [CS2] as never }), ...hardware({ gpu_vendor: vendor }) },
      '/api/version': { version: '1.8.3' },
      '/api/auth/me': { configured: true, user: null },
    });
    const root = await open();
    const hrefs = new Set([...root.querySelectorAll('a[href^="#/"]')].map((a) => a.getAttribute('href')!.split('/')[1]));
    const wanted = SCREENS.map((s) => s.id).filter((id) => id !== 'home' && id !== other);
    expect(wanted.filter((id) => !hrefs.has(id))).toEqual([]);
    expect(hrefs.has(linked)).toBe(true);
  });

  const assistantProgram = (user: unknown) =>
    fakeProgram({
      '/api/state': { ...snapshot({ tweaks, games: [CS2] as never }), ...hardware() },
      '/api/version': { version: '1.8.3' },
      '/api/auth/me': { configured: true, user },
    });

  it('says signed out what signing in gives for the assistant on this PC', async () => {
    assistantProgram(null);
    await open();
    await settle();
    expect(words(byTestId('home-assistant')!)).toContain('Войдите в аккаунт');
    expect(words(byTestId('home-assistant')!)).toContain('(NVIDIA GeForce RTX 3060), включённые твики и 1 игру из библиотеки');
    expect(byTestId('home-assistant-login')!.getAttribute('href')).toBe('#/account');
    expect(byTestId('home-assistant-quota')).toBeNull();
    expect(words(byTestId('home-account')!)).toContain('Войдите через Discord или почту');
  });

  it('shows signed in what the assistant can be asked and the quota once an answer told it', async () => {
    assistantProgram({ id: 'u1', name: 'Я', username: '', avatar: '', email: 'a@b.c', provider: 'email' });
    await open();
    await settle();
    expect(byTestId('home-assistant-login')).toBeNull();
    expect(words(byTestId('home-account')!)).toContain('Вы вошли как Я');
    expect(words(byTestId('home-assistant')!)).toContain('«Как поднять FPS в Counter-Strike 2?»');
    expect(words(byTestId('home-assistant-quota')!)).toBe('У каждого ПК свой дневной лимит вопросов.');
    quotas.set({ left: 7, limit: 20 });
    await settle();
    expect(words(byTestId('home-assistant-quota')!)).toBe('Осталось 7 из 20 вопросов на сегодня.');
    expect(byTestId('home-assistant-link')!.getAttribute('href')).toBe('#/assistant');
  });
});
