// The search box of the library and the catalogue: finds any Steam game in
// the store and shows its estimate for this PC with the requirement texts the
// estimate came from.
import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type StoreEstimate, type StoreGame } from '../api';
import { Badge, Button, Card, SearchField, Waiting, formatNumber } from '../design';
import { verdictTone } from './catalog';
import './store.css';

const SOURCES: Record<string, string> = {
  db: 'из базы игр Vorlix',
  rec: 'по рекомендуемым требованиям Steam',
  min: 'по минимальным требованиям Steam',
};

export function StoreSearch() {
  const [query, setQuery] = useState('');
  const [found, setFound] = useState<StoreGame[] | null>(null);
  const [error, setError] = useState('');
  const [picked, setPicked] = useState<StoreGame | null>(null);

  useEffect(() => {
    const q = query.trim();
    if ([...q].length < 2) {
      setFound(null);
      return;
    }
    let current = true;
    // One store request per pause in typing, not per key.
    const timer = setTimeout(() => {
      api
        .storeSearch(q)
        .then((list) => current && (setFound(list), setError('')))
        .catch((e) => current && setError(errorText(e)));
    }, 350);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query]);

  return (
    <Card title="Любая игра из Steam" icon="search" class="store-search">
      <SearchField
        label="Поиск игры в Steam"
        placeholder="Название игры в Steam"
        value={query}
        onInput={(v) => {
          setQuery(v);
          setPicked(null);
        }}
        class="store-search__field"
        data-testid="store-search"
      />
      {error && <p class="status-text status-text--red">{error}</p>}
      {found && found.length === 0 && <p class="muted">В Steam ничего не нашлось.</p>}
      {found && found.length > 0 && !picked && (
        <ul class="store-search__results" data-testid="store-results">
          {found.map((g) => (
            <li key={g.appid}>
              <Button onClick={() => setPicked(g)}>{g.name}</Button>
            </li>
          ))}
        </ul>
      )}
      {picked && <EstimateView game={picked} />}
    </Card>
  );
}

function EstimateView({ game }: { game: StoreGame }) {
  const [estimate, setEstimate] = useState<StoreEstimate | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    let current = true;
    setEstimate(null);
    api
      .estimate(game.appid)
      .then((e) => current && setEstimate(e))
      .catch((e) => current && setError(errorText(e)));
    return () => {
      current = false;
    };
  }, [game.appid]);

  if (error) return <p class="status-text status-text--red">{error}</p>;
  if (!estimate) return <Waiting>Смотрим требования {game.name}…</Waiting>;
  if (estimate.error === 'net') return <p class="muted">Магазин Steam не ответил. Попробуйте чуть позже.</p>;
  const fps = estimate.fps;
  return (
    <div class="stack store-estimate" data-testid="store-estimate">
      <h3 class="store-estimate__name">{estimate.name ?? game.name}</h3>
      {fps ? (
        <div class="row">
          <span class="store-estimate__fps tnum">{formatNumber(fps['1080'])} FPS</span>
          <span class="muted tnum">1080p · {formatNumber(fps['1440'])} FPS в 1440p</span>
          <Badge tone={verdictTone(fps.verdict.colour)}>{fps.verdict.label || 'Оценка'}</Badge>
        </div>
      ) : (
        <p class="muted">
          Оценить нельзя: {estimate.source === null ? 'в требованиях нет известных видеокарт' : 'железо ещё определяется'}.
        </p>
      )}
      {estimate.source && <p class="muted">Оценка {SOURCES[estimate.source]}.</p>}
      {(estimate.req_gpu || estimate.req_cpu) && (
        <dl class="store-estimate__req">
          {estimate.req_gpu && (
            <>
              <dt>Видеокарта</dt>
              <dd>{estimate.req_gpu}</dd>
            </>
          )}
          {estimate.req_cpu && (
            <>
              <dt>Процессор</dt>
              <dd>{estimate.req_cpu}</dd>
            </>
          )}
        </dl>
      )}
    </div>
  );
}
