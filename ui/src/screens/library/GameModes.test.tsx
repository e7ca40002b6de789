import { afterEach, describe, expect, it } from 'vitest';
import { snapshots } from '../../state/snapshot';
import { Toaster } from '../../design';
import { GAMES, PRESETS } from '../../testing/games';
import { byTestId, cleanUp, click, fakeProgram, mount, settle, snapshot, type Route } from '../../testing/program';
import { gameHref } from '../../games/library';
import LibraryScreen from './LibraryScreen';

const CS2_EXE = 'D:\\Steam\\cs2.exe';

const mode = (id: string, fps: number, ok: boolean, win = 'fps') => ({
  id,
  title: id === 'pro' ? 'Про-пресет' : id,
  icon: id === 'pro' ? 'star' : 'bolt',
  fps,
  win,
  desc: `desc ${id}`,
  settings: [`${id} — 1`, `${id} — 2`],
  ok,
});

const MODES = {
  kind: 'esports',
  target: 144,
  modes: [mode('pro', 250, true), mode('fps', 360, true), mode('quality', 120, false, 'balance')],
  res: '1280×960 · 4:3 (из конфига CS2)',
  hz: 144,
  source: 'db',
  fix: null,
  community: 0,
  cs2: true,
  cs2_running: false,
  gta: false,
  gta_running: false,
  gta_files: [],
  gta_backup: false,
  gta_status: [],
};

const cs2 = (same: boolean, backup: boolean) => ({
  found: true,
  path: 'C:\\Steam\\userdata\\1\\730\\local\\cfg\\cs2_video.txt',
  running: false,
  res: '1280×960',
  aspect: '4:3',
  fullscreen: true,
  fps_vs_1080: 11,
  changes: [
    { key: 'msaa_samples', label: 'Сглаживание MSAA', old: same ? '8x' : '2x', new: '8x', same },
    { key: 'mat_vsync', label: 'V-Sync', old: 'Выкл.', new: 'Выкл.', same: true },
  ],
  has_backup: backup,
});

describe('the game modes', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    history.replaceState(null, '', '#');
  });

  const open = async (routes: Record<string, Route>, admin = false) => {
    const program = fakeProgram({
      '/api/state': { ...snapshot({ presets: PRESETS as never, admin }), games: GAMES },
      '/api/game/steam%3A730': { exes: [{ path: CS2_EXE, preset: 'не настроена' }] },
      ...routes,
    });
    location.hash = gameHref('steam:730');
    await mount(
      <>
        <LibraryScreen />
        <Toaster />
      </>,
    );
    await settle();
    return program;
  };

  it('shows each mode against the target and the CS2 values that would change', async () => {
    await open({ '/api/game_modes/steam%3A730': MODES, '/api/cfg/cs2': cs2(false, false) });
    expect(byTestId('modes-target')!.textContent).toContain('Цель 144 FPS · 1280×960 · 4:3 (из конфига CS2)');
    const pro = byTestId('mode-pro')!;
    expect(pro.textContent).toContain('≈ 250 FPS');
    expect(pro.textContent).toContain('Профиль Windows: «Максимум FPS»');
    expect(pro.querySelectorAll('.mode-card__settings li')).toHaveLength(2);
    expect(byTestId('mode-quality')!.querySelector('.badge--amber')).not.toBeNull();
    expect(byTestId('cs2-row-msaa_samples')!.dataset.same).toBe('false');
    expect(byTestId('cs2-row-msaa_samples')!.textContent).toContain('изменится');
    expect(byTestId('cs2-row-mat_vsync')!.textContent).toContain('то же');
    expect((byTestId('cs2-restore') as HTMLButtonElement).disabled).toBe(true);
  });

  it('applies a mode with the profile only when asked, and shows each step', async () => {
    let applied = false;
    const program = await open(
      {
        '/api/game_modes/steam%3A730': MODES,
        '/api/cfg/cs2': () => cs2(applied, applied),
        '/api/game_mode/apply': () => {
          applied = true;
          return { ok: false, done: ['графика CS2'], errors: ['профиль Windows — нужны права администратора'] };
        },
      },
      true,
    );
    await click(byTestId('mode-apply-pro'));
    await settle();
    expect(program.sent('/api/game_mode/apply')).toEqual([{ id: 'steam:730', mode: 'pro', win: 'fps', exe: CS2_EXE }]);
    expect(byTestId('mode-result')!.textContent).toContain('графика CS2');
    expect(byTestId('mode-errors')!.textContent).toContain('нужны права администратора');
    // The comparison is read again: now the same, and restorable.
    expect(byTestId('cs2-row-msaa_samples')!.dataset.same).toBe('true');
    expect((byTestId('cs2-restore') as HTMLButtonElement).disabled).toBe(false);

    await click(byTestId('modes-with-profile'));
    await click(byTestId('mode-apply-fps'));
    await settle();
    expect(program.sent('/api/game_mode/apply')[1]).toEqual({ id: 'steam:730', mode: 'fps', win: 'fps' });
  });

  it('says why there are no modes', async () => {
    await open({ '/api/game_modes/steam%3A730': { error: 'Нет оценки FPS для этой игры' } });
    expect(byTestId('modes-error')!.textContent).toBe('Нет оценки FPS для этой игры');
  });

  it('puts each game’s recommended preset and tips on its library card', async () => {
    fakeProgram({
      '/api/state': { ...snapshot({ presets: PRESETS as never, ready: true }), games: GAMES },
      '/api/bench/recommend': {
        monitor: { hz: 60, w: 1920, h: 1080 },
        games: [
          {
            id: 'steam:730',
            name: 'Counter-Strike 2',
            preset: 'Высокие',
            fps: 70,
            target: 60,
            res: '1080p',
            upscale: 'DLSS «Качество»',
            competitive: true,
            kind: 'esports',
            enough: true,
            table: [],
            tips: ['Тени — низкие (меньше задержка и лучше видно врагов)'],
          },
        ],
        calib: null,
      },
    });
    await mount(<LibraryScreen />);
    await settle();
    const rec = byTestId('rec-steam:730')!;
    expect(rec.textContent).toContain('Рекомендуем «Высокие» + DLSS «Качество» · ≈ 70 FPS из 60');
    expect(rec.querySelector('details li')!.textContent).toContain('Тени — низкие');
    expect(byTestId('rec-gog:1207664643')).toBeNull();
  });
});
