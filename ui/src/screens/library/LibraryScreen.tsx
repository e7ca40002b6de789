import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { GameEntry, Snapshot } from '../../api';
import { useJob } from '../../state/jobs';
import { replaceQuery, usePage, useQuery } from '../../state/route';
import { showError } from '../../state/showError';
import { SnapshotState, snapshots, useSnapshot } from '../../state/snapshot';
import { Badge, Button, formatSize, Icon, plural, ProgressBar, SearchField, toast, Waiting } from '../../design';
import { GameArt } from '../../games/GameArt';
import { FpsLine, PlayButton, SteamLinks } from './GameActions';
import { RecommendLine, refreshRecommendations } from './Recommendation';
import { verdictTone } from '../../games/catalog';
import { StoreSearch } from '../../games/StoreSearch';
import { coverOf } from '../../games/cover';
import { GamePage } from './GamePage';
import { gameScan } from './rescan';
import {
  ALL_SOURCES,
  DEFAULT_FILTER,
  filterFromQuery,
  filterGames,
  filterToQuery,
  gameHref,
  LIBRARY,
  SEARCHING,
  sortGames,
  SORTS,
  sourceLabel,
  sourceOptions,
  WAITING_FOR_GAMES,
  type LibraryFilter,
  type LibrarySort,
  type LibraryView,
} from '../../games/library';
import './library.css';

export const GAMES = ['игра', 'игры', 'игр'] as const;
const GIB = 1024 ** 3;
const COVER = ['cover'] as const;

export { ALREADY_SEARCHING } from './rescan';

const VIEWS: readonly { id: LibraryView; label: string; icon: 'grid' | 'list' }[] = [
  { id: 'grid', label: 'Обложки', icon: 'grid' },
  { id: 'list', label: 'Список', icon: 'list' },
];

function screenArea(): HTMLElement | null {
  return document.getElementById('screen');
}

// The list and the game pages below it (#/library/<id>). The filter lives
// here, so coming back from a game finds the list as it was left.
export default function LibraryScreen() {
  const page = usePage();
  const { snapshot } = useSnapshot();
  const address = useQuery();
  const [filter, setFilter] = useState<LibraryFilter>(() => filterFromQuery(address));
  const changeFilter = (next: LibraryFilter) => {
    setFilter(next);
    replaceQuery(LIBRARY, filterToQuery(next));
  };
  const listScroll = useRef(0);

  // Games keep arriving while launchers are searched; a page opened by its
  // address may be waiting for its game too.
  const searching = snapshot !== null && (!snapshot.games_ready || !snapshot.games_done);
  useEffect(() => (searching ? snapshots.keepFresh() : undefined), [searching]);

  // The screen area scrolls, not the page: a game opens at its top, and the
  // list comes back where it was.
  useEffect(() => {
    const area = screenArea();
    if (!area || page !== null) return;
    const remember = () => (listScroll.current = area.scrollTop);
    area.addEventListener('scroll', remember, { passive: true });
    return () => area.removeEventListener('scroll', remember);
  }, [page]);
  useLayoutEffect(() => {
    const area = screenArea();
    if (area) area.scrollTop = page === null ? listScroll.current : 0;
  }, [page]);

  return page === null ? <LibraryList filter={filter} onFilter={changeFilter} /> : <GamePage id={page} />;
}

function useRescan(snapshot: Snapshot | null) {
  const scan = useJob(gameScan);

  const start = async () => {
    const found = await gameScan.start(null);
    if (gameScan.view.phase === 'failed') showError(gameScan.view.error);
    else if (found !== null) toast(`Поиск игр завершён. Найдено: ${plural(found, GAMES)}.`, 'success');
    gameScan.dismiss();
  };

  return { busy: scan.phase === 'running' || snapshot?.games_done !== true, start };
}

function RescanButton({ busy, onClick }: { busy: boolean; onClick: () => void }) {
  return (
    <Button icon="refresh" busy={busy} data-testid="library-rescan" onClick={onClick}>
      Искать игры заново
    </Button>
  );
}

function Head({ action }: { action?: ComponentChildren }) {
  return (
    <header class="page-head library-head">
      <div class="library-head__text">
        <h1>Библиотека</h1>
        <p class="muted">Игры, установленные на этом компьютере: запуск, оценка FPS и настройки Windows для каждой.</p>
      </div>
      {action}
    </header>
  );
}

function LibraryList({ filter, onFilter }: { filter: LibraryFilter; onFilter: (next: LibraryFilter) => void }) {
  const { snapshot } = useSnapshot();
  const rescan = useRescan(snapshot);
  const games = snapshot?.games;
  const options = useMemo(() => sourceOptions(games ?? []), [games]);
  // A source that the last scan no longer found would filter everything out.
  const source = options.some((option) => option.source === filter.source) ? filter.source : ALL_SOURCES;
  const sorted = useMemo(() => sortGames(games ?? [], filter.sort), [games, filter.sort]);
  const shown = useMemo(() => filterGames(sorted, { query: filter.query, source }), [sorted, filter.query, source]);
  // The advice needs the estimates: asked for once the hardware is known and again as games arrive.
  const ready = snapshot?.ready === true;
  const gameCount = games?.length ?? 0;
  useEffect(() => {
    if (ready) void refreshRecommendations();
  }, [ready, gameCount, snapshot?.games_done]);

  if (!snapshot) {
    return (
      <div class="library" data-testid="library-screen">
        <Head />
        <SnapshotState waiting={WAITING_FOR_GAMES} />
      </div>
    );
  }

  const list = snapshot.games;
  const scanning = snapshot.games_ready && !snapshot.games_done;

  return (
    <div class="library" data-testid="library-screen">
      <Head action={list.length > 0 && <RescanButton busy={rescan.busy} onClick={() => void rescan.start()} />} />
      <StoreSearch />
      {!snapshot.games_ready ? (
        <Waiting class="page-state">{WAITING_FOR_GAMES}</Waiting>
      ) : list.length === 0 && snapshot.games_done ? (
        <Empty rescan={<RescanButton busy={rescan.busy} onClick={() => void rescan.start()} />} />
      ) : (
        <>
          <div class="toolbar">
            <SearchField
              label="Поиск игры"
              class="library-search"
              data-testid="library-search"
              placeholder="Поиск по названию"
              value={filter.query}
              onInput={(query) => onFilter({ ...filter, query })}
            />
            <label class="library-sort">
              <span class="muted">Сортировка</span>
              <select
                class="select"
                data-testid="library-sort"
                value={filter.sort}
                onChange={(event) => onFilter({ ...filter, sort: event.currentTarget.value as LibrarySort })}
              >
                {SORTS.map((sort) => (
                  <option key={sort.id} value={sort.id}>
                    {sort.label}
                  </option>
                ))}
              </select>
            </label>
            <div class="library-views" role="group" aria-label="Вид">
              {VIEWS.map((view) => (
                <button
                  key={view.id}
                  type="button"
                  class="icon-button"
                  data-testid={`library-view-${view.id}`}
                  aria-pressed={filter.view === view.id ? 'true' : 'false'}
                  title={view.label}
                  aria-label={view.label}
                  onClick={() => onFilter({ ...filter, view: view.id })}
                >
                  <Icon name={view.icon} size={16} />
                </button>
              ))}
            </div>
            {options.length > 1 && (
              <div class="library-sources" role="group" aria-label="Лаунчер" data-testid="library-source">
                <SourceButton
                  label="Все"
                  count={list.length}
                  pressed={source === ALL_SOURCES}
                  onClick={() => onFilter({ ...filter, source: ALL_SOURCES })}
                />
                {options.map((option) => (
                  <SourceButton
                    key={option.source}
                    label={option.label}
                    count={option.count}
                    pressed={source === option.source}
                    onClick={() => onFilter({ ...filter, source: option.source })}
                  />
                ))}
              </div>
            )}
          </div>

          {scanning ? (
            <div class="library-progress stack">
              <ProgressBar label={SEARCHING} />
              <p class="muted">{SEARCHING}</p>
            </div>
          ) : (
            <Summary games={list} />
          )}

          {list.length === 0 ? (
            <p class="muted page-state">Пока ничего не нашли — поиск продолжается.</p>
          ) : shown.length === 0 ? (
            <div class="stack page-state">
              <p>
                {filter.query.trim()
                  ? `Ничего не нашлось по запросу «${filter.query.trim()}».`
                  : 'В этом лаунчере игр нет.'}
              </p>
              <div>
                <Button onClick={() => onFilter({ ...DEFAULT_FILTER, sort: filter.sort, view: filter.view })}>
                  Показать все игры
                </Button>
              </div>
            </div>
          ) : filter.view === 'list' ? (
            <GameTable games={shown} />
          ) : (
            <ul class="plain-list library-grid" data-testid="library-grid">
              {shown.map((game) => (
                <GameCard key={game.id} game={game} />
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

function Summary({ games }: { games: readonly GameEntry[] }) {
  const total = games.reduce((sum, game) => sum + game.size_gb, 0);
  return (
    <p class="muted library-summary">
      Установлено на этом ПК: <span class="tnum">{plural(games.length, GAMES)}</span>
      {total > 0 && (
        <>
          , на дисках <span class="tnum">{formatSize(total * GIB)}</span>
        </>
      )}
      .
    </p>
  );
}

function Empty({ rescan }: { rescan: ComponentChildren }) {
  return (
    <div class="library-empty stack">
      <Icon name="package" size={40} class="library-empty__icon" />
      <h2>Игры не найдены</h2>
      <p>
        Vorlix искал установленные игры в Steam, Epic Games, GOG, Xbox (Game Pass) и лаунчерах GTA RP (Majestic RP,
        GTA5RP, Radmir RP, RAGE Multiplayer, FiveM, alt:V) и ничего не нашёл.
      </p>
      <p class="muted">Если игру только что установили или перенесли на другой диск, поищите ещё раз.</p>
      <div>{rescan}</div>
    </div>
  );
}

interface SourceButtonProps {
  label: string;
  count: number;
  pressed: boolean;
  onClick: () => void;
}

function SourceButton({ label, count, pressed, onClick }: SourceButtonProps) {
  return (
    <button type="button" class="chip" aria-pressed={pressed ? 'true' : 'false'} onClick={onClick}>
      {label} <span class="chip__count tnum">{count}</span>
    </button>
  );
}

// A cover with its name and FPS; the actions show on hover and on keyboard
// focus, so a grid of hundreds stays dense.
function GameCard({ game }: { game: GameEntry }) {
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  return (
    <li
      class="game-card"
      data-testid={`game-card-${game.id}`}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocusIn={() => setFocused(true)}
      onFocusOut={(event) => {
        // Focus moving between the link and the buttons stays inside.
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <a class="game-card__link" href={gameHref(game.id)}>
        <GameArt name={game.name} appid={game.appid} kinds={COVER} cover={coverOf(game)} class="game-card__art" />
        <span class="game-card__name clamp-2" title={game.name}>
          {game.name}
        </span>
      </a>
      <div class="game-card__meta">
        <span class="muted">{sourceLabel(game.source)}</span>
        {game.size_gb > 0 && <span class="muted tnum">{formatSize(game.size_gb * GIB)}</span>}
      </div>
      <FpsLine fps={game.fps} compact />
      <RecommendLine id={game.id} />
      {(hovered || focused) && (
        <div class="game-card__actions">
          <PlayButton game={game} compact />
          <SteamLinks game={game} compact />
        </div>
      )}
    </li>
  );
}

// The columns the list compares by; playing and the rest are a click away
// on the game's page. A table to the reader, a grid to the layout: table rows cannot skip their
// layout off screen, grid rows can (content-visibility), which keeps a list
// of hundreds smooth. The roles keep the table's meaning once the display
// is changed.
function GameTable({ games }: { games: readonly GameEntry[] }) {
  return (
    <div class="library-table-wrap">
      <table class="library-table" role="table" data-testid="library-table">
        <thead role="rowgroup">
          <tr role="row">
            <th scope="col" role="columnheader">
              Игра
            </th>
            <th scope="col" role="columnheader">
              Лаунчер
            </th>
            <th scope="col" role="columnheader" class="num">
              Размер
            </th>
            <th scope="col" role="columnheader" class="num">
              1080p
            </th>
            <th scope="col" role="columnheader" class="num">
              1440p
            </th>
            <th scope="col" role="columnheader">
              Оценка
            </th>
          </tr>
        </thead>
        <tbody role="rowgroup">
          {games.map((game) => (
            <tr key={game.id} role="row" data-testid={`game-row-${game.id}`}>
              <th scope="row" role="rowheader" class="library-table__name">
                <a href={gameHref(game.id)}>{game.name}</a>
              </th>
              <td role="cell">{sourceLabel(game.source)}</td>
              <td role="cell" class="num tnum">
                {game.size_gb > 0 ? formatSize(game.size_gb * GIB) : '—'}
              </td>
              <td role="cell" class="num tnum">
                {game.fps ? game.fps['1080'] : '—'}
              </td>
              <td role="cell" class="num tnum">
                {game.fps ? game.fps['1440'] : '—'}
              </td>
              <td role="cell">
                {game.fps ? (
                  <Badge tone={verdictTone(game.fps.verdict.colour)}>{game.fps.verdict.label || 'Оценка'}</Badge>
                ) : (
                  <span class="muted">нет оценки</span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
