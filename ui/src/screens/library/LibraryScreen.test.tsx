import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readSnapshot, type GameEntry } from '../../api';
import { pageFromHash } from '../../state/route';
import { screenFromHash } from '../../app/screenRoute';
import { SNAPSHOT_POLL_MS, snapshots } from '../../state/snapshot';
import { Toaster } from '../../design';
import { CS2, FIVEM, FORZA, GAMES, PRESETS, SUGAR, WITCHER } from '../../testing/games';
import { button, byTestId, cleanUp, click, fakeProgram, mount, snapshot, type, words } from '../../testing/program';
import { cannotLaunch } from './GameActions';
import { ALL_SOURCES, filterFromQuery, filterGames, filterToQuery, gameHref, initials, SEARCHING, sortGames, sourceOptions } from '../../games/library';
import { gameScan } from './rescan';
import LibraryScreen, { ALREADY_SEARCHING } from './LibraryScreen';

const state = (fields: Record<string, unknown> = {}) => ({ ...snapshot({ presets: PRESETS as never }), games: GAMES, ...fields });

// The entries the screen works on, read the way the app reads them.
const entries = (games: unknown[]): GameEntry[] =>
  readSnapshot({ ...snapshot(), games } as unknown as Record<string, unknown>).games;

describe('filtering the library', () => {
  const games = entries([...GAMES, { ...SUGAR, id: 'battlenet:ow', source: 'battlenet', name: 'Overwatch 2' }]);
  const ids = (query: string, source = ALL_SOURCES) => filterGames(games, { query, source }).map((game) => game.id);

  it.each([
    ['', ALL_SOURCES, GAMES.map((game) => game.id).concat('battlenet:ow')],
    ['counter strike', ALL_SOURCES, ['steam:730']],
    ['  WITCHER   wild ', ALL_SOURCES, ['gog:1207664643']],
    // Any part of a word: the search runs as the user types.
    ['f', ALL_SOURCES, ['rp:fivem', 'xbox:Microsoft.624F8B84B80']],
    ['', 'gog', ['gog:1207664643']],
    ['forza', 'steam', []],
    ['горизонт', ALL_SOURCES, []],
  ])('query %j in %s', (query, source, expected) => {
    expect(ids(query, source)).toEqual(expected);
  });

  it('offers only the sources that have games, launchers it knows first', () => {
    const options = sourceOptions([...games, ...entries([{ ...CS2, id: 'steam:570', name: 'Dota 2' }])]);
    expect(options.map((option) => `${option.label} ${option.count}`)).toEqual([
      'Steam 2',
      'Epic Games 1',
      'GOG 1',
      'Xbox 1',
      'GTA RP 1',
      'battlenet 1',
    ]);
  });

  it.each([
    ['Counter-Strike 2', 'CS'],
    ['Dota 2', 'D2'],
    ['Minecraft', 'M'],
    ["Baldur's Gate 3", 'BG'],
    ['ведьмак 3', 'В3'],
    ['— ', '?'],
  ])('initials of %j are %j', (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe('the game page address', () => {
  it.each(['steam:730', 'epic:Sugar Rush', 'xbox:Microsoft.624F8B84B80', 'epic:50% off/#1?', 'gog:Ведьмак 3'])(
    'carries %j whole and opens the library',
    (id) => {
      const href = gameHref(id);
      expect(href.slice('#/library/'.length)).not.toMatch(/[:\s/#?]/);
      expect(screenFromHash(href).id).toBe('library');
      expect(pageFromHash(href)).toBe(id);
    },
  );

  it.each(['#/library', '#/library/', '#/library/%E0%A4%A'])('%j is the list itself', (hash) => {
    expect(pageFromHash(hash)).toBeNull();
  });
});

describe('sorting and the address', () => {
  const games = readSnapshot(state()).games;
  const ids = (list: readonly GameEntry[]) => list.map((game) => game.id);

  it.each([
    ['name', [CS2, FIVEM, FORZA, SUGAR, WITCHER]],
    // Largest first; no size last.
    ['size', [FORZA, WITCHER, CS2, SUGAR, FIVEM]],
    // Fastest first; no estimate last.
    ['fps', [CS2, FIVEM, WITCHER, FORZA, SUGAR]],
    ['source', [CS2, WITCHER, SUGAR, FORZA, FIVEM]],
  ] as const)('by %s', (sort, expected) => {
    const sorted = sortGames(games, sort);
    expect(ids(sorted).slice(0, 1)).toEqual([expected[0].id]);
    expect(ids(sorted).at(-1)).toBe(expected.at(-1)!.id);
  });

  it('reads back what it wrote, and falls back on anything it does not know', () => {
    const filter = { query: 'witcher', source: 'gog', sort: 'fps' as const, view: 'list' as const };
    const query = new URLSearchParams(
      Object.entries(filterToQuery(filter)).filter((entry): entry is [string, string] => entry[1] !== null),
    );
    expect(filterFromQuery(query)).toEqual(filter);
    expect(filterFromQuery(new URLSearchParams('sort=price&view=tiles'))).toEqual({
      query: '',
      source: ALL_SOURCES,
      sort: 'name',
      view: 'grid',
    });
  });
});

describe('LibraryScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    gameScan.reset();
    vi.useRealTimers();
    history.replaceState(null, '', '#/');
  });

  const open = () =>
    mount(
      <>
        <LibraryScreen />
        <Toaster />
      </>,
    );
  const cards = () => [...document.querySelectorAll('[data-testid^="game-card-"]')].map((card) => card.getAttribute('data-testid'));
  const card = (game: { id: string }) => byTestId(`game-card-${game.id}`)!;
  // A card's actions exist while it is hovered or focused.
  const reveal = (...games: { id: string }[]) =>
    act(() => {
      for (const game of games) card(game).dispatchEvent(new Event('mouseenter'));
    });
  const toastText = () => [...document.querySelectorAll('.toast')].map((toast) => toast.textContent!.replace(/\s+/g, ' ')).join(' | ');
  const poll = () =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(SNAPSHOT_POLL_MS);
    });

  it('says it is looking until the first Steam scan is in, even with the hardware known', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let current = state({ games_ready: false, games_done: false, games: [] });
    fakeProgram({ '/api/state': () => current });
    const root = await open();
    expect(byTestId('library-screen')!.textContent).toContain('Ищем игры…');
    expect(root.querySelector('.library-grid')).toBeNull();

    current = state({ games_done: false, games: [CS2] });
    await poll();
    expect(cards()).toEqual(['game-card-steam:730']);
    expect(root.textContent).toContain(SEARCHING);
  });

  it('shows each game as a cover with its name, source, size and FPS; Steam links only on Steam games', async () => {
    fakeProgram({ '/api/state': state() });
    const root = await open();

    expect(cards()).toEqual(GAMES.map((game) => `game-card-${game.id}`));
    expect(card(CS2).querySelector('button')).toBeNull();
    await reveal(CS2, FIVEM, FORZA);
    expect(words(root.querySelector('.library-summary')!)).toBe('Установлено на этом ПК: 5 игр , на дисках 194,2 ГБ .');
    expect(words(card(CS2))).toBe(
      'CS Counter-Strike 2 Steam 33,4 ГБ 240 / 202 FPS в 1080p и 1440p, Отлично ' +
        'Играть в Counter-Strike 2 Магазин : Counter-Strike 2 В Steam : Counter-Strike 2',
    );
    expect(card(CS2).querySelector('.fps-line__dot--green')).not.toBeNull();
    // No size for a launcher that gives none, and no Steam links off Steam,
    // even for a game with an appid.
    expect(words(card(FIVEM))).toBe('F FiveM GTA RP 120 / 90 FPS в 1080p и 1440p, Отлично Играть в FiveM');
    expect(words(card(FORZA))).toBe('FH Forza Horizon 5 Xbox 110,2 ГБ нет оценки FPS Играть в Forza Horizon 5');
    expect(card(SUGAR).querySelector('a')!.getAttribute('href')).toBe('#/library/epic%3ASugar%20Rush');
  });

  it('draws the cover through /img, and the initials tile without an appid or once the image fails', async () => {
    fakeProgram({ '/api/state': state() });
    await open();
    const art = (game: { id: string }) => card(game).querySelector<HTMLElement>('.art')!;

    const cover = art(CS2).querySelector('img')!;
    expect(cover.getAttribute('src')).toBe('/img/730/cover');
    expect(art(CS2).dataset.art).toBe('loading');
    await act(() => void cover.dispatchEvent(new Event('load')));
    expect(art(CS2).dataset.art).toBe('image');

    expect(art(SUGAR).querySelector('img')).toBeNull();
    expect(art(SUGAR).dataset.art).toBe('placeholder');
    expect(art(SUGAR).textContent).toBe('SR');

    // Offline the route redirects to a CDN that cannot be reached.
    await act(() => void art(WITCHER).querySelector('img')!.dispatchEvent(new Event('error')));
    expect(art(WITCHER).querySelector('img')).toBeNull();
    expect(art(WITCHER).dataset.art).toBe('placeholder');
    expect(art(WITCHER).textContent).toBe('TW');
  });

  it('narrows the grid by search and launcher, and says when nothing matches', async () => {
    fakeProgram({ '/api/state': state() });
    const root = await open();
    const search = byTestId('library-search') as HTMLInputElement;
    const chip = (label: string) =>
      [...byTestId('library-source')!.querySelectorAll('button')].find((b) => b.textContent!.startsWith(label))!;

    expect([...byTestId('library-source')!.querySelectorAll('button')].map((b) => words(b))).toEqual([
      'Все 5',
      'Steam 1',
      'Epic Games 1',
      'GOG 1',
      'Xbox 1',
      'GTA RP 1',
    ]);
    await click(chip('GOG'));
    expect(chip('GOG').getAttribute('aria-pressed')).toBe('true');
    expect(cards()).toEqual(['game-card-gog:1207664643']);

    await type(search, 'forza');
    expect(cards()).toEqual([]);
    expect(root.textContent).toContain('Ничего не нашлось по запросу «forza».');
    await click(button('Показать все игры'));
    expect(search.value).toBe('');
    expect(cards()).toHaveLength(5);

    await type(search, 'FORZA horizon');
    expect(cards()).toEqual([`game-card-${FORZA.id}`]);
  });

  it('starts a game by its id and says so when the program cannot start it', async () => {
    const program = fakeProgram({
      '/api/state': state(),
      '/api/launch': ({ id }: { id: string }) => ({ ok: id !== FORZA.id }),
    });
    await open();
    await reveal(FORZA, CS2);

    await click(byTestId(`game-play-${FORZA.id}`));
    expect(toastText()).toBe(cannotLaunch('Forza Horizon 5'));
    await click(byTestId(`game-play-${CS2.id}`));
    expect(toastText()).toContain('Запускаем «Counter-Strike 2»…');
    expect(program.sent('/api/launch')).toEqual([{ id: FORZA.id }, { id: CS2.id }]);
  });

  it('switches to a list with columns, sorted, and keeps the view in the address for the way back', async () => {
    fakeProgram({ '/api/state': state() });
    const root = await open();
    await click(byTestId('library-view-list'));
    const sort = byTestId('library-sort') as HTMLSelectElement;
    await act(() => {
      sort.value = 'size';
      sort.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect([...root.querySelectorAll('thead th')].map((th) => th.textContent)).toEqual([
      'Игра',
      'Лаунчер',
      'Размер',
      '1080p',
      '1440p',
      'Оценка',
    ]);
    expect(words(root.querySelector('tbody tr')!)).toBe('Forza Horizon 5 Xbox 110,2 ГБ — — нет оценки');
    expect(location.hash).toBe('#/library?sort=size&view=list');

    cleanUp();
    await open();
    expect(byTestId('library-table')).not.toBeNull();
    expect((byTestId('library-sort') as HTMLSelectElement).value).toBe('size');
  });

  it('shows a card’s actions while it holds keyboard focus, and drops them when focus leaves it', async () => {
    fakeProgram({ '/api/state': state() });
    await open();
    const link = card(CS2).querySelector('a')!;
    await act(() => void link.dispatchEvent(new FocusEvent('focusin', { bubbles: true })));
    expect(byTestId(`game-play-${CS2.id}`)).not.toBeNull();
    await act(
      () => void link.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: card(FIVEM).querySelector('a') })),
    );
    expect(byTestId(`game-play-${CS2.id}`)).toBeNull();
  });

  it('opens the store and details pages in Steam', async () => {
    const program = fakeProgram({ '/api/state': state(), '/api/steam': { ok: true } });
    await open();
    await reveal(CS2);

    await click(button('Магазин: Counter-Strike 2', card(CS2)));
    await click(card(CS2).querySelector('[title*="библиотеке"]'));
    expect(program.sent('/api/steam')).toEqual([
      { appid: 730, action: 'store' },
      { appid: 730, action: 'details' },
    ]);
  });

  it('rescans: progress while the launchers are searched, then the new list, and polling stops', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const ELDEN = { ...CS2, id: 'steam:1245620', appid: 1245620, name: 'ELDEN RING', launch: '', fps: null };
    let current = state();
    const program = fakeProgram({
      '/api/state': () => current,
      '/api/games/rescan': () => {
        current = state({ games_done: false });
        return { ok: true, count: 5 };
      },
    });
    const root = await open();
    expect(root.querySelector('[role="progressbar"]')).toBeNull();

    await click(byTestId('library-rescan'));
    expect(program.sent('/api/games/rescan')).toEqual([{}]);
    expect(root.querySelector('[role="progressbar"]')!.getAttribute('aria-label')).toBe(SEARCHING);
    expect(root.textContent).toContain(SEARCHING);
    expect(byTestId('library-rescan')!.getAttribute('aria-busy')).toBe('true');
    // The old list stays in view meanwhile.
    expect(cards()).toHaveLength(5);

    await poll();
    expect(root.querySelector('[role="progressbar"]')).not.toBeNull();

    current = state({ games: [CS2, ELDEN, ...GAMES.slice(1)] });
    await poll();
    expect(root.querySelector('[role="progressbar"]')).toBeNull();
    expect(cards()).toContain('game-card-steam:1245620');
    expect(toastText()).toContain('Поиск игр завершён. Найдено: 6 игр.');
    expect(byTestId('library-rescan')!.getAttribute('aria-busy')).toBeNull();

    const loads = program.count('/api/state');
    await poll();
    await poll();
    expect(program.count('/api/state')).toBe(loads);
  });

  it('says a scan is already running when the program refuses a second one, and shows its progress', async () => {
    // The window last heard "done"; another rescan started since.
    let current = state();
    fakeProgram({
      '/api/state': () => current,
      '/api/games/rescan': () => {
        current = state({ games_done: false });
        return { ok: false, count: 5 };
      },
    });
    const root = await open();
    await click(byTestId('library-rescan'));
    expect(toastText()).toBe(ALREADY_SEARCHING);
    expect(root.querySelector('[role="progressbar"]')).not.toBeNull();
  });

  it('names the launchers it searched when it found nothing, and offers to search again', async () => {
    const program = fakeProgram({ '/api/state': state({ games: [] }), '/api/games/rescan': { ok: true, count: 0 } });
    const root = await open();
    const text = words(byTestId('library-screen')!);
    expect(text).toContain('Игры не найдены');
    expect(text).toContain('Steam, Epic Games, GOG, Xbox (Game Pass) и лаунчерах GTA RP');
    expect(byTestId('library-search')).toBeNull();
    expect(root.querySelectorAll('[data-testid="library-rescan"]')).toHaveLength(1);
    await click(byTestId('library-rescan'));
    expect(program.count('/api/games/rescan')).toBe(1);
  });
});
