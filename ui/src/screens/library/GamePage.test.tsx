import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { ElevationDialog } from '../../app/ElevationDialog';
import { snapshots } from '../../state/snapshot';
import { Toaster } from '../../design';
import { CS2, GAMES, PRESETS, SUGAR } from '../../testing/games';
import { button, byTestId, cleanUp, click, dialog, fakeProgram, mount, settle, snapshot, words, type Route } from '../../testing/program';
import { gameHref } from '../../games/library';
import LibraryScreen from './LibraryScreen';

const state = (fields: Record<string, unknown> = {}) => ({ ...snapshot({ presets: PRESETS as never }), games: GAMES, ...fields });

const CS2_EXE = 'D:\\SteamLibrary\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\cs2.exe';
const SDK_EXE = 'D:\\SteamLibrary\\steamapps\\common\\Counter-Strike Global Offensive\\game\\bin\\win64\\csgocfg.exe';
const CS2_DETAIL = '/api/game/steam%3A730';

describe('the game page', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    history.replaceState(null, '', '#');
  });

  const open = async (id: string, routes: Record<string, Route> = {}) => {
    const program = fakeProgram({
      '/api/state': state(),
      [CS2_DETAIL]: {
        exes: [
          { path: CS2_EXE, preset: 'не настроена' },
          { path: SDK_EXE, preset: 'Баланс' },
        ],
      },
      ...routes,
    });
    location.hash = gameHref(id);
    const root = await mount(
      <>
        <LibraryScreen />
        <Toaster />
        <ElevationDialog />
      </>,
    );
    // The files are asked for once the snapshot has shown the game.
    await settle();
    return { program, root };
  };
  const toastText = () => [...document.querySelectorAll('.toast')].map((toast) => toast.textContent).join(' | ');
  const preset = (index: number) => byTestId(`exe-preset-${index}`)!.textContent;

  it.each([
    ['steam:730', CS2_DETAIL, 'Counter-Strike 2'],
    // A folder-scanned Epic game: its id holds its folder's name, spaces and all.
    ['epic:Sugar Rush', '/api/game/epic%3ASugar%20Rush', 'Sugar Rush'],
  ])('opens %j from its address and asks the program for that game’s files', async (id, url, name) => {
    const { program } = await open(id, { [url]: { exes: [] } });
    expect(byTestId('game-page')!.querySelector('h1')!.textContent).toBe(name);
    expect(program.requests.filter((r) => r.url.startsWith('/api/game/')).map((r) => r.url)).toEqual([url]);
  });

  it('is reached from a card, and leads back to the list', async () => {
    fakeProgram({ '/api/state': state(), '/api/game/epic%3ASugar%20Rush': { exes: [] } });
    await mount(<LibraryScreen />);
    await click(byTestId(`game-card-${SUGAR.id}`)!.querySelector('a'));
    expect(location.hash).toBe('#/library/epic%3ASugar%20Rush');
    expect(byTestId('game-page')!.textContent).toContain('Sugar Rush');
    await click(byTestId('game-page')!.querySelector('.back-link'));
    expect(byTestId('library-screen')).not.toBeNull();
  });

  it('shows the game’s facts and opens its folder', async () => {
    const { program } = await open(CS2.id, { '/api/open_folder': { ok: true } });
    const page = words(byTestId('game-page')!);
    expect(page).toContain('Counter-Strike 2 Steam 33,4 ГБ 1080p 240 1440p 202 FPS Отлично');
    expect(byTestId('game-page')!.querySelector('.game-folder .path')!.textContent).toBe(CS2.folder);
    expect(page).toContain('-novid -high +fps_max 0');
    await click(button('Открыть папку'));
    expect(program.sent('/api/open_folder')).toEqual([{ path: CS2.folder }]);
  });

  it('falls back from the hero image to the header, then to the initials tile', async () => {
    await open(CS2.id);
    const art = byTestId('game-page')!.querySelector<HTMLElement>('.game-hero__art')!;
    const fail = () => act(() => void art.querySelector('img')!.dispatchEvent(new Event('error')));
    expect(art.querySelector('img')!.getAttribute('src')).toBe('/img/730/hero');
    await fail();
    expect(art.querySelector('img')!.getAttribute('src')).toBe('/img/730/header');
    await fail();
    expect(art.querySelector('img')).toBeNull();
    expect(art.textContent).toBe('CS');
  });

  it('lists the files with their presets, explains the presets, and asks before applying one', async () => {
    const { program } = await open(CS2.id, { '/api/game/preset': { ok: true, preset: 'Максимум FPS' } });
    const page = byTestId('game-page')!;
    expect(byTestId('exe-row-0')!.querySelector('.exe-row__name')!.textContent).toBe('cs2.exe');
    expect(byTestId('exe-row-0')!.querySelector('.exe-row__path')!.textContent).toBe(CS2_EXE);
    expect([preset(0), preset(1)]).toEqual(['не настроена', 'Баланс']);
    expect(byTestId('preset-balance-1')!.getAttribute('aria-pressed')).toBe('true');
    expect(byTestId('preset-balance-0')!.getAttribute('aria-pressed')).toBe('false');
    for (const { desc } of Object.values(PRESETS)) expect(page.textContent).toContain(desc);
    expect(page.textContent).toContain('«Вернуть всё»');

    await click(byTestId('preset-fps-0'));
    const asked = words(dialog()!);
    expect(asked).toContain('Vorlix изменит настройки Windows для этого файла:');
    expect(dialog()!.querySelector('.path')!.textContent).toBe(CS2_EXE);
    expect(asked).toContain(PRESETS.fps.desc);
    expect(asked).toContain('Оптимизация полноэкранного режима: выключена. Приоритет процессора: высокий.');
    // The safe choice has the focus.
    expect(document.activeElement!.textContent).toBe('Отмена');
    await click(button('Отмена', dialog()!));
    expect(program.count('/api/game/preset')).toBe(0);

    const loads = program.count('/api/state');
    await click(byTestId('preset-fps-0'));
    await click(byTestId('preset-confirm'));
    expect(program.sent('/api/game/preset')).toEqual([{ exe: CS2_EXE, preset: 'fps' }]);
    expect(dialog()).toBeNull();
    expect([preset(0), preset(1)]).toEqual(['Максимум FPS', 'Баланс']);
    expect(byTestId('preset-fps-0')!.getAttribute('aria-pressed')).toBe('true');
    expect(toastText()).toContain('«Максимум FPS» применён к cs2.exe');
    // The roll-back arrow learns that the journal has something now.
    expect(program.count('/api/state')).toBe(loads + 1);
  });

  it('answers "admin" with the elevation dialog alone and leaves the preset as it was', async () => {
    await open(CS2.id, { '/api/game/preset': { ok: false, error: 'admin' } });
    await click(byTestId('preset-quiet-1'));
    await click(byTestId('preset-confirm'));
    expect(document.querySelectorAll('[role="dialog"]')).toHaveLength(1);
    expect(dialog()!.textContent).toContain('Нужны права администратора');
    expect(preset(1)).toBe('Баланс');
    expect(document.querySelector('.toast')).toBeNull();
  });

  it('resets a file to the Windows defaults, and shows the program’s refusal as it is', async () => {
    const { program } = await open(CS2.id, {
      '/api/game/reset': { ok: true, preset: 'не настроена' },
      '/api/game/preset': { ok: false, error: 'Нет доступа к разделу реестра' },
    });
    await click(byTestId('preset-reset-1'));
    expect(program.sent('/api/game/reset')).toEqual([{ exe: SDK_EXE }]);
    expect(preset(1)).toBe('не настроена');
    expect(toastText()).toContain('Настройки Windows для csgocfg.exe сброшены.');

    await click(byTestId('preset-balance-0'));
    await click(byTestId('preset-confirm'));
    expect(toastText()).toContain('Нет доступа к разделу реестра');
    expect(preset(0)).toBe('не настроена');
  });

  it.each([
    ['a game no longer in the list', 'steam:999', {}, 'Игра не найдена'],
    ['a game the program does not know', CS2.id, { [CS2_DETAIL]: { error: 'Игра не найдена' } }, 'Игра не найдена'],
    ['a game whose folder is gone', CS2.id, { [CS2_DETAIL]: { exes: [] } }, 'не нашлось исполняемых файлов'],
  ])('says so for %s', async (_, id, routes, text) => {
    await open(id, routes);
    expect(byTestId('game-page')!.textContent).toContain(text);
    expect(byTestId('exe-row-0')).toBeNull();
  });
});
