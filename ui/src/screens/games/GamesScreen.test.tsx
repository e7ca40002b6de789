import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFps, type CatalogRow, type GameEntry } from '../../api';
import { SNAPSHOT_POLL_MS, snapshots } from '../../state/snapshot';
import { Toaster } from '../../design';
import {
  byTestId,
  cleanUp,
  click,
  deferred,
  dialog,
  estimate,
  fakeProgram,
  hardware,
  mount,
  settle,
  snapshot,
  type,
  words,
} from '../../testing/program';
import {
  catalogItems,
  findInstalled,
  indexGames,
  parseFps,
  visibleItems,
  type SortKey,
} from '../../games/catalog';
import { INVALID_FPS, REFUSED_FPS } from '../../games/FpsFixDialog';
import GamesScreen from './GamesScreen';

const row = (name: string, appid: number | null, fps: ReturnType<typeof estimate> | null = null): CatalogRow => ({
  name,
  appid,
  fps: readFps(fps),
  installed: false,
});

const game = (id: string, name: string, appid: number | null = null): GameEntry => ({
  id,
  source: id.split(':')[0]!,
  appid,
  name,
  folder: `D:\\Games\\${name}`,
  size_gb: 10,
  fps: null,
  launch: '',
});

describe('matching a catalogue row to an installed game', () => {
  const games = [
    game('gog:cs', 'Counter-Strike 2'),
    game('steam:730', 'Counter-Strike 2', 730),
    game('riot:valorant', 'VALORANT'),
    game('gog:witcher', 'The Witcher 3'),
    game('epic:mc', 'Minecraft'),
    game('steam:440', 'TF2 под другим именем', 440),
  ];
  const index = indexGames(games);

  it.each([
    ['the appid wins over a game of the same name', row('Counter-Strike 2', 730), 'steam:730'],
    ['an appid match needs no name match', row('Team Fortress 2', 440), 'steam:440'],
    ['a row without an appid matches by name, whatever the case', row('Valorant', null), 'riot:valorant'],
    ['a row whose appid is not installed falls back to the name', row('The Witcher 3', 292030), 'gog:witcher'],
    ['the whole name must match, not a part of it', row('Minecraft (Java)', null), undefined],
    ['nothing installed', row('Dota 2', 570), undefined],
  ])('%s', (_, catalogRow, id) => {
    expect(findInstalled(catalogRow, index)?.id).toBe(id);
  });

  it('counts a row the program marked installed even when no entry matches it', () => {
    const [item] = catalogItems([{ ...row('Rust', 252490), installed: true }], []);
    expect(item).toMatchObject({ installed: true, game: undefined, key: '252490' });
  });
});

describe('sorting and filtering the catalogue', () => {
  const items = catalogItems(
    [
      row('Cyberpunk 2077', 1091500, estimate(45, 30)),
      row('Counter-Strike 2', 730, estimate(240, 202)),
      row('Без оценки', 1),
      row('Elden Ring', 1245620, estimate(60, 60)),
      row('Apex Legends', 1172470, estimate(240, 150)),
      row('Странный цвет', 2, { ...estimate(100, 90), verdict: ['Новое', '#123456'] }),
      row('Baldur’s Gate 3', 1086940, estimate(20, 12)),
      row('Ёлки-палки', null, estimate(70, 50)),
    ],
    [game('steam:730', 'Counter-Strike 2', 730), game('gog:elki', 'ёлки-палки')],
  );
  const names = (filter: Partial<Parameters<typeof visibleItems>[1]>) =>
    visibleItems(items, { query: '', installedOnly: false, sort: 'catalog', ...filter }).map((item) => item.row.name);

  it.each<[SortKey, string[]]>([
    [
      'catalog',
      ['Cyberpunk 2077', 'Counter-Strike 2', 'Без оценки', 'Elden Ring', 'Apex Legends', 'Странный цвет', 'Baldur’s Gate 3', 'Ёлки-палки'],
    ],
    // The Russian alphabetical order: Cyrillic names come first.
    [
      'name',
      ['Без оценки', 'Ёлки-палки', 'Странный цвет', 'Apex Legends', 'Baldur’s Gate 3', 'Counter-Strike 2', 'Cyberpunk 2077', 'Elden Ring'],
    ],
    // Equal figures go by name; no estimate is last either way.
    [
      'fps-desc',
      ['Apex Legends', 'Counter-Strike 2', 'Странный цвет', 'Ёлки-палки', 'Elden Ring', 'Cyberpunk 2077', 'Baldur’s Gate 3', 'Без оценки'],
    ],
    [
      'fps-asc',
      ['Baldur’s Gate 3', 'Cyberpunk 2077', 'Elden Ring', 'Ёлки-палки', 'Странный цвет', 'Apex Legends', 'Counter-Strike 2', 'Без оценки'],
    ],
    // Best verdict first, then the higher figure; an unknown colour after the known ones.
    [
      'verdict',
      ['Apex Legends', 'Counter-Strike 2', 'Ёлки-палки', 'Elden Ring', 'Cyberpunk 2077', 'Baldur’s Gate 3', 'Странный цвет', 'Без оценки'],
    ],
  ])('sorts by %s', (sort, expected) => {
    expect(names({ sort })).toEqual(expected);
  });

  it.each([
    ['counter', ['Counter-Strike 2']],
    ['COUNTER strike', ['Counter-Strike 2']],
    ['baldurs', ['Baldur’s Gate 3']],
    ['елки', ['Ёлки-палки']],
    ['ёлки палки', ['Ёлки-палки']],
    ['  ', ['Cyberpunk 2077', 'Counter-Strike 2', 'Без оценки', 'Elden Ring', 'Apex Legends', 'Странный цвет', 'Baldur’s Gate 3', 'Ёлки-палки']],
    ['2077 ring', []],
  ])('search %j', (query, expected) => {
    expect(names({ query })).toEqual(expected);
  });

  it('keeps only installed games when asked, combined with search and sorting', () => {
    expect(names({ installedOnly: true, sort: 'fps-desc' })).toEqual(['Counter-Strike 2', 'Ёлки-палки']);
    expect(names({ installedOnly: true, query: 'елки' })).toEqual(['Ёлки-палки']);
  });
});

describe('parseFps', () => {
  it.each([
    ['60', 60],
    [' 144 ', 144],
    ['59,5', 59.5],
    ['59.5', 59.5],
    ['0', null],
    ['-30', null],
    ['', null],
    ['шестьдесят', null],
    ['60 fps', null],
    ['Infinity', null],
    ['100000', null],
  ])('%j → %j', (text, value) => {
    expect(parseFps(text)).toBe(value);
  });
});

describe('GamesScreen', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
    vi.useRealTimers();
  });

  const rows = [
    { name: 'Counter-Strike 2', appid: 730, fps: estimate(240, 202), installed: true },
    { name: 'Valorant', appid: null, fps: estimate(300, 260, { community: 7 }), installed: false },
    { name: 'Cyberpunk 2077', appid: 1091500, fps: estimate(19, 14), installed: false },
    { name: 'Elden Ring', appid: 1245620, fps: null, installed: true },
  ];
  const installed = [
    { ...game('steam:730', 'Counter-Strike 2', 730), launch: '-novid' },
    game('riot:valorant', 'Valorant'),
    game('steam:1245620', 'Elden Ring', 1245620),
  ];
  const state = (catalog: unknown[] = rows) => ({ ...snapshot({ games: installed }), ...hardware({ catalog }) });

  const open = () =>
    mount(
      <>
        <GamesScreen />
        <Toaster />
      </>,
    );
  const order = () => [...document.querySelectorAll('tbody tr')].map((tr) => tr.getAttribute('data-testid'));
  const cells = (testid: string) => [...byTestId(testid)!.children].map(words);

  it('waits for the hardware before it can estimate anything', async () => {
    fakeProgram({ '/api/state': snapshot({ ready: false }) });
    const root = await open();
    expect(root.textContent).toContain('Определяем железо…');
    expect(root.querySelector('table')).toBeNull();
  });

  it('lists every row with its figures, verdict colour and marks; only installed games take a measurement', async () => {
    fakeProgram({ '/api/state': state() });
    const root = await open();

    expect(order()).toEqual(['catalog-row-730', 'catalog-row-Valorant', 'catalog-row-1091500', 'catalog-row-1245620']);
    expect(root.textContent!.replace(/\s+/g, ' ')).toContain('В базе оценок 4 игры. На этом ПК установлено 3 игры, 3 из них есть в базе оценок.');
    expect(cells('catalog-row-730')).toEqual(['Counter-Strike 2 установлена', '240', '202', 'Отлично', 'Мой FPS в Counter-Strike 2']);
    // Installed under another launcher, found by its name.
    expect(cells('catalog-row-Valorant')).toEqual([
      'Valorant установлена по отзывам игроков: 7',
      '300',
      '260',
      'Отлично',
      'Мой FPS в Valorant',
    ]);
    expect(cells('catalog-row-1091500')).toEqual(['Cyberpunk 2077', '19', '14', 'Не потянет', '']);
    // Installed, but nothing to correct without an estimate.
    expect(cells('catalog-row-1245620')).toEqual(['Elden Ring установлена', '—', '—', 'нет оценки', '']);

    expect(byTestId('catalog-row-730')!.querySelector('.badge--green')!.textContent).toBe('Отлично');
    expect(byTestId('catalog-row-1091500')!.querySelector('.badge--red')!.textContent).toBe('Не потянет');
    expect(byTestId('fps-fix-open-steam:730')).not.toBeNull();
    expect(byTestId('fps-fix-open-riot:valorant')).not.toBeNull();
    expect(byTestId('fps-fix-open-steam:1245620')).toBeNull();
  });

  it('keeps reloading while launchers are searched, so the installed marks fill in, then stops', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let current: Record<string, unknown> = { ...state(), games_done: false, games: [] };
    const program = fakeProgram({ '/api/state': () => current });
    const root = await open();
    expect(root.textContent).toContain('Ищем установленные игры…');
    expect(byTestId('fps-fix-open-steam:730')).toBeNull();

    current = state();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SNAPSHOT_POLL_MS);
    });
    expect(byTestId('fps-fix-open-steam:730')).not.toBeNull();
    expect(root.textContent).not.toContain('Ищем установленные игры…');

    const loads = program.count('/api/state');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5 * SNAPSHOT_POLL_MS);
    });
    expect(program.count('/api/state')).toBe(loads);
  });

  it('filters as the user types and re-sorts from the menu', async () => {
    fakeProgram({ '/api/state': state() });
    const root = await open();
    const search = byTestId('catalog-search') as HTMLInputElement;

    await type(search, 'cyber');
    expect(order()).toEqual(['catalog-row-1091500']);
    await type(search, 'нет такой');
    expect(order()).toEqual([]);
    expect(root.textContent).toContain('Ничего не нашлось по запросу «нет такой».');
    await type(search, '');

    const select = root.querySelector('select')!;
    await act(() => {
      select.value = 'fps-asc';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(order()).toEqual(['catalog-row-1091500', 'catalog-row-730', 'catalog-row-Valorant', 'catalog-row-1245620']);
  });

  it('records a measurement: checks the figure, sends the estimate of the chosen resolution, shows the result as the user’s own', async () => {
    let current = state();
    const program = fakeProgram({
      '/api/state': () => current,
      '/api/game_fps': () => {
        current = state([{ ...rows[0], fps: estimate(178, 150, { fixed: true }) }, ...rows.slice(1)]);
        return { ok: true, fix: 0.742 };
      },
    });
    await open();
    await click(byTestId('fps-fix-open-steam:730'));
    expect(dialog()!.textContent).toContain('Мой FPS — Counter-Strike 2');
    const input = byTestId('fps-fix-input') as HTMLInputElement;
    expect(document.activeElement).toBe(input);

    for (const bad of ['', '0', '-5', 'много']) {
      await type(input, bad);
      await click(byTestId('fps-fix-submit'));
      expect(dialog()!.querySelector('[role="alert"]')!.textContent).toBe(INVALID_FPS);
      expect(input.getAttribute('aria-invalid')).toBe('true');
    }
    expect(program.count('/api/game_fps')).toBe(0);

    const at1440 = dialog()!.querySelector<HTMLInputElement>('input[value="1440"]')!;
    await act(() => at1440.click());
    await type(input, '150,5');
    await click(byTestId('fps-fix-submit'));

    expect(program.sent('/api/game_fps')).toEqual([{ id: 'steam:730', fps: 150.5, est: 202 }]);
    expect(dialog()).toBeNull();
    expect(cells('catalog-row-730')).toEqual([
      'Counter-Strike 2 установлена ваш замер',
      '178',
      '150',
      'Отлично',
      'Мой FPS в Counter-Strike 2',
    ]);
    expect(document.querySelector('.toast')!.textContent).toContain('Замер для «Counter-Strike 2» сохранён');
  });

  it('keeps the dialog up, busy while the request runs, and says so when the program refuses the figure', async () => {
    const reply = deferred<unknown>();
    const program = fakeProgram({ '/api/state': state(), '/api/game_fps': () => reply.promise });
    await open();
    await click(byTestId('fps-fix-open-riot:valorant'));
    await type(byTestId('fps-fix-input') as HTMLInputElement, '90');
    await click(byTestId('fps-fix-submit'));

    expect(byTestId('fps-fix-submit')!.getAttribute('aria-busy')).toBe('true');
    // A second press while waiting sends nothing more.
    await click(byTestId('fps-fix-submit'));
    expect(program.sent('/api/game_fps')).toEqual([{ id: 'riot:valorant', fps: 90, est: 300 }]);

    reply.resolve({ ok: false });
    await settle();
    expect(dialog()!.querySelector('[role="alert"]')!.textContent).toBe(REFUSED_FPS);
    expect(byTestId('fps-fix-submit')!.getAttribute('aria-busy')).toBeNull();
    expect(program.count('/api/state')).toBe(1);
  });
});
