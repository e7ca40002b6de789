import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { GameEntry, Snapshot } from '../../api';
import { useJob } from '../../app/jobs';
import { replaceQuery, usePage, useQuery } from '../../app/route';
import { showError } from '../../app/showError';
import { SnapshotState, snapshots, useSnapshot } from '../../app/snapshot';
import { Badge, Button, formatSize, Icon, plural, ProgressBar, SearchField, toast, Waiting } from '../../design';
import { GameArt } from './GameArt';
import { FpsLine, PlayButton, SteamLinks } from './GameActions';
import { verdictTone } from '../games/catalog';
import { coverOf } from './cover';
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
} from './library';
import './library.css';

export const GAMES = ['игра', 'игры', 'игр'] as const;
const GIB = 1024 ** 3;
const COVER = ['cover'] as const;

export { ALREADY_SEARCHING } from './rescan';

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
              <button
                type="button"
                class="icon-button"
                data-testid="library-view-grid"
                aria-pressed={filter.view === 'grid' ? 'true' : 'false'}
                title="Обложки"
                aria-label="Обложки"
                onClick={() => onFilter({ ...filter, view: 'grid' })}
              >
                <Icon name="grid" size={16} />
              </button>
              <button
                type="button"
                class="icon-button"
                data-testid="library-view-list"
                aria-pressed={filter.view === 'list' ? 'true' : 'false'}
                title="Список"
                aria-label="Список"
                onClick={() => onFilter({ ...filter, view: 'list' })}
              >
                <Icon name="list" size={16} />
              </button>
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
  return (
    <li class="game-card" data-testid={`game-card-${game.id}`}>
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
      <div class="game-card__actions">
        <PlayButton game={game} compact />
        <SteamLinks game={game} compact />
      </div>
    </li>
  );
}

function GameTable({ games }: { games: readonly GameEntry[] }) {
  return (
    <div class="library-table-wrap">
      <table class="library-table" data-testid="library-table">
        <thead>
          <tr>
            <th scope="col">Игра</th>
            <th scope="col">Лаунчер</th>
            <th scope="col" class="num">
              Размер
            </th>
            <th scope="col" class="num">
              1080p
            </th>
            <th scope="col" class="num">
              1440p
            </th>
            <th scope="col">Оценка</th>
            <th scope="col">
              <span class="visually-hidden">Действия</span>
            </th>
          </tr>
        </thead>
        <tbody>
          {games.map((game) => (
            <tr key={game.id} data-testid={`game-row-${game.id}`}>
              <th scope="row" class="library-table__name">
                <a href={gameHref(game.id)}>{game.name}</a>
              </th>
              <td>{sourceLabel(game.source)}</td>
              <td class="num tnum">{game.size_gb > 0 ? formatSize(game.size_gb * GIB) : '—'}</td>
              <td class="num tnum">{game.fps ? game.fps['1080'] : '—'}</td>
              <td class="num tnum">{game.fps ? game.fps['1440'] : '—'}</td>
              <td>
                {game.fps ? (
                  <Badge tone={verdictTone(game.fps.verdict.colour)}>{game.fps.verdict.label || 'Оценка'}</Badge>
                ) : (
                  <span class="muted">нет оценки</span>
                )}
              </td>
              <td class="library-table__play">
                <PlayButton game={game} compact />
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
