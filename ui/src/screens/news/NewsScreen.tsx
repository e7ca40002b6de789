// «Новости»: patch notes of the installed Steam games and general game news,
// newest first. Links open only through the program, which opens only links
// of its own last gathering.
import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type NewsItem } from '../../api';
import { Badge, Button, Card, Waiting } from '../../design';
import './news.css';

const DATE = new Intl.DateTimeFormat('ru-RU', { day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' });

export default function NewsScreen() {
  const [items, setItems] = useState<NewsItem[] | null>(null);
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const load = async (force: boolean) => {
    setBusy(true);
    setError('');
    try {
      setItems(await api.news(force));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    void load(false);
  }, []);

  return (
    <div class="news">
      <header class="page-head">
        <h1>Новости</h1>
        <p class="muted">Обновления ваших игр из Steam и новости игровой индустрии.</p>
      </header>
      <div class="toolbar">
        <Button icon="refresh" busy={busy} onClick={() => void load(true)} data-testid="news-refresh">
          Обновить
        </Button>
      </div>
      {error && <p class="status-text status-text--red">{error}</p>}
      {items === null ? (
        <Waiting>Собираем новости…</Waiting>
      ) : items.length === 0 ? (
        <p class="muted" data-testid="news-empty">
          Новостей нет: источники не ответили. Проверьте подключение к интернету и нажмите «Обновить».
        </p>
      ) : (
        <div class="news-list" data-testid="news-list">
          {items.map((item) => (
            <NewsCard key={item.url} item={item} />
          ))}
        </div>
      )}
    </div>
  );
}

function NewsCard({ item }: { item: NewsItem }) {
  const [failed, setFailed] = useState(false);
  // A picture that does not load leaves no broken frame behind.
  const [noImage, setNoImage] = useState(false);
  const open = async () => setFailed(!(await api.openNews(item.url).catch(() => false)));
  return (
    <Card raised class="news-card">
      <div class="news-card__body">
        {item.image && !noImage && (
          <img class="news-card__image" src={item.image} alt="" loading="lazy" onError={() => setNoImage(true)} />
        )}
        <div class="stack">
          <div class="row news-card__meta">
            <Badge tone={item.kind === 'game' ? 'blue' : 'neutral'}>{item.kind === 'game' ? 'Игра' : 'Новости'}</Badge>
            <span class="news-card__source">{item.source}</span>
            <span class="muted tnum">{DATE.format(new Date(item.date * 1000))}</span>
          </div>
          <h2 class="news-card__title">{item.title}</h2>
          {item.text && <p class="muted">{item.text}</p>}
          <div class="row">
            <Button icon="globe" onClick={() => void open()} data-testid="news-open">
              Читать
            </Button>
            {failed && <span class="status-text status-text--red">Эту ссылку открыть нельзя.</span>}
          </div>
        </div>
      </div>
    </Card>
  );
}
