import { Component } from 'preact';
import { useCallback, useEffect, useMemo, useState } from 'preact/hooks';
import { SnapshotState, snapshots, useSnapshot } from '../../state/snapshot';
import { Badge, Button, Icon, plural, SearchField, Spinner } from '../../design';
import { catalogItems, SORTS, verdictTone, visibleItems, type CatalogItem, type SortKey } from '../../games/catalog';
import { FpsFixDialog } from '../../games/FpsFixDialog';
import { gameHref } from '../../games/library';
import './games.css';
import { StoreSearch } from '../../games/StoreSearch';

const GAMES = ['игра', 'игры', 'игр'] as const;

export default function GamesScreen() {
  const { snapshot } = useSnapshot();
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<SortKey>('catalog');
  const [installedOnly, setInstalledOnly] = useState(false);
  // The game id, not the item: after the reload that follows a correction
  // the dialog's row is the fresh one.
  const [fixing, setFixing] = useState<string | null>(null);

  // While launchers are still searched the installed marks change by
  // themselves; the store polls only as long as someone asks it to.
  const scanning = snapshot !== null && !snapshot.games_done;
  useEffect(() => (scanning ? snapshots.keepFresh() : undefined), [scanning]);

  const catalog = snapshot?.catalog;
  const games = snapshot?.games;
  const items = useMemo(() => catalogItems(catalog ?? [], games ?? []), [catalog, games]);
  const shown = useMemo(() => visibleItems(items, { query, installedOnly, sort }), [items, query, installedOnly, sort]);
  const openFix = useCallback((id: string) => setFixing(id), []);
  const closeFix = useCallback(() => setFixing(null), []);

  const head = (
    <header class="page-head">
      <h1>Игры</h1>
      <p class="muted">Сколько FPS ждать в популярных играх на этом компьютере, в 1080p и 1440p.</p>
    </header>
  );

  if (!snapshot?.ready || !catalog) {
    return (
      <div>
        {head}
        <SnapshotState waiting="Определяем железо…" />
      </div>
    );
  }

  const installed = items.filter((item) => item.installed).length;
  const fixItem = fixing === null ? undefined : items.find((item) => item.game?.id === fixing);

  return (
    <div class="games">
      {head}
      <StoreSearch />
      <p class="row muted games-summary">
        <span>
          В базе оценок <span class="tnum">{plural(items.length, GAMES)}</span>.
          {snapshot.games_done || installed > 0 ? (
            <>
              {' '}
              На этом ПК установлено <span class="tnum">{plural(snapshot.games.length, GAMES)}</span>,{' '}
              <span class="tnum">{installed}</span> из них есть в базе оценок. Все установленные — в{' '}
              <a href="#/library">«Библиотеке»</a>.
            </>
          ) : null}
        </span>
        {scanning && (
          <span class="row games-scan">
            <Spinner size={14} label={null} />
            Ищем установленные игры…
          </span>
        )}
      </p>

      <div class="toolbar games-toolbar">
        <SearchField
          label="Поиск игры"
          data-testid="catalog-search"
          placeholder="Поиск по названию"
          value={query}
          onInput={setQuery}
        />
        <label class="games-sort">
          <span class="muted">Порядок</span>
          <select value={sort} onChange={(event) => setSort(event.currentTarget.value as SortKey)}>
            {SORTS.map((option) => (
              <option key={option.key} value={option.key}>
                {option.label}
              </option>
            ))}
          </select>
        </label>
        <label class="check">
          <input
            type="checkbox"
            checked={installedOnly}
            onChange={(event) => setInstalledOnly(event.currentTarget.checked)}
          />
          <span>Только установленные</span>
        </label>
      </div>

      {shown.length === 0 ? (
        <div class="stack page-state">
          <p>
            {items.length === 0
              ? 'Программа не прислала базу игр.'
              : query.trim()
                ? `Ничего не нашлось по запросу «${query.trim()}».`
                : 'Ни одна игра из базы не найдена среди установленных.'}
          </p>
          {(query.trim() || installedOnly) && items.length > 0 && (
            <div>
              <Button
                onClick={() => {
                  setQuery('');
                  setInstalledOnly(false);
                }}
              >
                Показать все игры
              </Button>
            </div>
          )}
        </div>
      ) : (
        <table class="catalog">
          <thead>
            <tr>
              <th scope="col" aria-sort={sort === 'name' ? 'ascending' : undefined}>
                Игра
              </th>
              <th
                scope="col"
                class="catalog__num"
                aria-sort={sort === 'fps-desc' ? 'descending' : sort === 'fps-asc' ? 'ascending' : undefined}
              >
                1080p
              </th>
              <th scope="col" class="catalog__num">
                1440p
              </th>
              <th scope="col">Оценка</th>
              <th scope="col">
                <span class="visually-hidden">Ваш замер</span>
              </th>
            </tr>
          </thead>
          <tbody>
            {shown.map((item) => (
              <Row key={item.key} item={item} onFix={openFix} />
            ))}
          </tbody>
        </table>
      )}

      {fixItem?.game && fixItem.row.fps && (
        <FpsFixDialog
          key={fixItem.game.id}
          name={fixItem.row.name}
          game={fixItem.game}
          fps={fixItem.row.fps}
          onClose={closeFix}
        />
      )}
    </div>
  );
}

// Two items that would draw the same row. Every reload makes new objects,
// so identity alone would redraw all 201 rows for nothing.
function sameRow(a: CatalogItem, b: CatalogItem): boolean {
  const x = a.row.fps;
  const y = b.row.fps;
  return (
    a.key === b.key &&
    a.row.name === b.row.name &&
    a.installed === b.installed &&
    a.game?.id === b.game?.id &&
    (x === y ||
      (x !== null &&
        y !== null &&
        x['1080'] === y['1080'] &&
        x['1440'] === y['1440'] &&
        x.verdict.label === y.verdict.label &&
        x.verdict.colour === y.verdict.colour &&
        x.fixed === y.fixed &&
        x.community === y.community))
  );
}

interface RowProps {
  item: CatalogItem;
  onFix: (gameId: string) => void;
}

class Row extends Component<RowProps> {
  override shouldComponentUpdate(next: RowProps): boolean {
    return next.onFix !== this.props.onFix || !sameRow(next.item, this.props.item);
  }

  override render() {
    const { item, onFix } = this.props;
    const { row, game } = item;
    const fps = row.fps;
    return (
      <tr data-testid={`catalog-row-${item.key}`} class={item.installed ? 'catalog__row catalog__row--installed' : 'catalog__row'}>
        <th scope="row" class="catalog__game">
          {game ? (
            <a class="catalog__name" href={gameHref(game.id)}>
              {row.name}
            </a>
          ) : (
            <span class="catalog__name">{row.name}</span>
          )}
          <span class="catalog__marks">
            {item.installed && (
              <Badge tone="neutral">
                <Icon name="check" size={14} />
                установлена
              </Badge>
            )}
            {fps?.fixed ? (
              <span class="catalog__source catalog__source--own">ваш замер</span>
            ) : fps && fps.community > 0 ? (
              <span class="catalog__source">по отзывам игроков: {fps.community}</span>
            ) : null}
          </span>
        </th>
        <td class="catalog__num tnum">{fps ? fps['1080'] : <span class="muted">—</span>}</td>
        <td class="catalog__num tnum">{fps ? fps['1440'] : <span class="muted">—</span>}</td>
        <td>
          {fps ? (
            <Badge tone={verdictTone(fps.verdict.colour)}>{fps.verdict.label || 'Оценка'}</Badge>
          ) : (
            <span class="muted">нет оценки</span>
          )}
        </td>
        <td class="catalog__action">
          {game && fps && (
            <Button class="btn--compact" data-testid={`fps-fix-open-${game.id}`} onClick={() => onFix(game.id)}>
              Мой FPS<span class="visually-hidden"> в {row.name}</span>
            </Button>
          )}
        </td>
      </tr>
    );
  }
}
