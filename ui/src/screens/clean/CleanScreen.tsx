import { useEffect, useState } from 'preact/hooks';
import { api, type JunkAmount, type JunkCategory } from '../../api';
import { useJob } from '../../state/jobs';
import { showError } from '../../state/showError';
import { Badge, Button, Card, Dialog, formatSize, Icon, isIconName, plural, ProgressBar } from '../../design';
import { junkClean, junkResults, junkScan, onJunkResults } from './jobs';
import './clean.css';

const FILES = ['файл', 'файла', 'файлов'] as const;
const CATEGORIES = ['категорию', 'категории', 'категорий'] as const;

export default function CleanScreen() {
  const [cats, setCats] = useState<JunkCategory[] | null>(null);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [results, setResults] = useState<Record<string, JunkAmount>>(junkResults());
  const [asking, setAsking] = useState(false);
  const scan = useJob(junkScan);
  const cleaning = useJob(junkClean);

  useEffect(() => {
    api
      .junkCategories()
      .then((list) => {
        setCats(list);
        setTicked(new Set(list.filter((c) => c.default).map((c) => c.id)));
      })
      .catch(showError);
    const off = onJunkResults(setResults);
    // The first visit measures at once; a later one shows the last figures.
    if (junkScan.view.phase === 'idle') void junkScan.start(null);
    return off;
  }, []);

  const toggle = (id: string) => {
    const next = new Set(ticked);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    setTicked(next);
  };
  const chosen = (cats ?? []).filter((c) => ticked.has(c.id));
  const chosenBytes = chosen.reduce((sum, c) => sum + (results[c.id]?.size ?? 0), 0);
  const running = scan.phase === 'running';
  const reply = cleaning.result;

  const run = async () => {
    setAsking(false);
    const done = await junkClean.start(chosen.map((c) => c.id));
    if (!done && junkClean.view.error) showError(junkClean.view.error);
    if (done) void junkScan.start(null);
  };

  return (
    <div class="clean stack">
      <header class="page-head">
        <h1>Очистка</h1>
        <p class="muted">Мусор, который можно удалить без вреда: временные файлы, кэши, отчёты об ошибках.</p>
      </header>
      <div class="toolbar">
        <Button onClick={() => void junkScan.start(null)} busy={running} icon="refresh">
          Замерить заново
        </Button>
        <Button
          variant="primary"
          icon="trash"
          disabled={chosen.length === 0}
          busy={cleaning.phase === 'running'}
          onClick={() => setAsking(true)}
          data-testid="clean-run"
        >
          Очистить {chosenBytes > 0 ? formatSize(chosenBytes) : ''}
        </Button>
      </div>
      {running && <ProgressBar value={(scan.progress?.percent ?? 0) / 100} label="Замеряем мусор" />}
      {reply && (
        <div class="notice notice--green" data-testid="clean-result">
          Освобождено {formatSize(reply.freed)}.
          {reply.skipped > 0 && ` Пропущено ${plural(reply.skipped, FILES)}: они заняты другой программой или защищены.`}
        </div>
      )}
      {!cats ? (
        <ProgressBar label="Загружаем категории" />
      ) : (
        <div class="card-grid clean-list">
          {cats.map((c) => (
            <CategoryRow
              key={c.id}
              cat={c}
              amount={results[c.id]}
              measuring={running && !results[c.id]}
              ticked={ticked.has(c.id)}
              freed={reply?.per[c.id]}
              onToggle={() => toggle(c.id)}
            />
          ))}
        </div>
      )}
      <Dialog
        open={asking}
        title="Удалить выбранный мусор?"
        onClose={() => setAsking(false)}
        actions={
          <>
            <Button variant="danger" onClick={() => void run()} data-testid="clean-confirm">
              Удалить
            </Button>
            <Button onClick={() => setAsking(false)}>Отмена</Button>
          </>
        }
      >
        <p>
          Будет очищено {plural(chosen.length, CATEGORIES)}
          {chosenBytes > 0 ? `, около ${formatSize(chosenBytes)}` : ''}. Удалённое вернуть нельзя. Файлы, которые
          сейчас заняты, останутся на месте.
        </p>
        {chosen.some((c) => c.note) && (
          <ul class="plain-list">
            {chosen
              .filter((c) => c.note)
              .map((c) => (
                <li key={c.id}>
                  <strong>{c.title}:</strong> {c.note}
                </li>
              ))}
          </ul>
        )}
      </Dialog>
    </div>
  );
}

interface RowProps {
  cat: JunkCategory;
  amount: JunkAmount | undefined;
  measuring: boolean;
  ticked: boolean;
  freed: number | undefined;
  onToggle: () => void;
}

function CategoryRow({ cat, amount, measuring, ticked, freed, onToggle }: RowProps) {
  return (
    <Card class="clean-row" raised={ticked}>
      <label class="check clean-row__check">
        <input type="checkbox" checked={ticked} onChange={onToggle} data-testid={`clean-${cat.id}`} />
        <span class="clean-row__title">
          <Icon name={isIconName(cat.icon) ? cat.icon : 'info'} class="clean-row__icon" />
          {cat.title}
          {cat.admin && (
            <span title="Нужны права администратора">
              <Badge tone="amber">Админ</Badge>
            </span>
          )}
          {cat.risk > 0 && <Badge tone="blue">Осторожно</Badge>}
        </span>
      </label>
      <p class="muted clean-row__desc">{cat.desc}</p>
      {cat.note && <p class="clean-row__note">{cat.note}</p>}
      <div class="clean-row__size tnum">
        {amount ? (
          <>
            <strong>{formatSize(amount.size)}</strong>
            <span class="muted"> · {plural(amount.count, FILES)}</span>
          </>
        ) : measuring ? (
          <span class="muted">замеряем…</span>
        ) : (
          <span class="muted">—</span>
        )}
        {freed !== undefined && <span class="clean-row__freed"> · освобождено {formatSize(freed)}</span>}
      </div>
    </Card>
  );
}
