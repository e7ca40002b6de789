import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type StartupCleanup, type StartupItem, type StartupKind, type StartupList } from '../../api';
import { showError } from '../../state/showError';
import { Badge, Button, Card, Dialog, plural, toast, Waiting, type Tone } from '../../design';
import './startup.css';

export const ENTRIES = ['запись', 'записи', 'записей'] as const;

// The groups in the order the user should look at them.
export const GROUPS: readonly { kind: StartupKind; title: string; hint: string }[] = [
  { kind: 'off', title: 'Лучше отключить', hint: 'Замедляют вход в Windows и нагружают ПК в играх, а нужны редко.' },
  { kind: 'opt', title: 'По желанию', hint: 'Полезны, если вы ими пользуетесь каждый день.' },
  { kind: 'keep', title: 'Нужно оставить', hint: 'Драйверы, защита и античиты: без них что-то перестанет работать.' },
];

const IMPACT_TONE: readonly Tone[] = ['neutral', 'green', 'amber', 'red'];

// What «Отключить ненужное» would switch off: everything on and better off.
export function cleanupPlan(items: readonly StartupItem[]): StartupItem[] {
  return items.filter((item) => item.enabled && item.kind === 'off');
}

type Load = { kind: 'loading' } | { kind: 'error'; text: string } | { kind: 'ready'; list: StartupList };

export default function StartupScreen() {
  const [load, setLoad] = useState<Load>({ kind: 'loading' });
  const [busy, setBusy] = useState<string | null>(null);
  const [asking, setAsking] = useState<'cleanup' | 'restore' | null>(null);
  const [result, setResult] = useState<StartupCleanup | null>(null);

  const reload = async () => {
    try {
      setLoad({ kind: 'ready', list: await api.startupList() });
    } catch (error) {
      setLoad({ kind: 'error', text: errorText(error) });
    }
  };
  useEffect(() => {
    void reload();
  }, []);

  // One change at a time; whatever it did, the list is read again after it.
  const change = async (key: string, work: () => Promise<void>) => {
    setAsking(null);
    setBusy(key);
    try {
      await work();
    } catch (error) {
      showError(error);
    }
    await reload();
    setBusy(null);
  };

  const toggle = (item: StartupItem, enabled: boolean) =>
    change(item.id, () => api.startupToggle(item.id, enabled));

  const cleanup = () =>
    change('cleanup', async () => {
      setResult(await api.startupCleanup());
    });

  const restore = () =>
    change('restore', async () => {
      const r = await api.startupRestore();
      setResult(null);
      if (r.count > 0 || r.ok) toast(`Возвращено: ${plural(r.count, ENTRIES)}.`, 'success');
      if (r.left > 0) toast(`${plural(r.left, ENTRIES)} пока не вернуть: нужны права администратора.`, 'error');
    });

  return (
    <div class="startup">
      <header class="page-head">
        <h1>Автозагрузка</h1>
        <p class="muted">
          Программы, которые Windows запускает при входе. Vorlix выключает их так же, как Диспетчер задач: сама
          запись остаётся, и её всегда можно включить снова.
        </p>
      </header>
      {load.kind === 'loading' ? (
        <Waiting class="page-state">Ищем программы автозагрузки…</Waiting>
      ) : load.kind === 'error' ? (
        <div class="page-state stack">
          <p>{load.text}</p>
          <Button onClick={() => void reload()}>Загрузить снова</Button>
        </div>
      ) : (
        <StartupLists
          list={load.list}
          busy={busy}
          result={result}
          onToggle={(item, on) => void toggle(item, on)}
          onAsk={setAsking}
          onCloseResult={() => setResult(null)}
        />
      )}
      {load.kind === 'ready' && (
        <>
          <Dialog
            open={asking === 'cleanup'}
            title="Отключить ненужное?"
            onClose={() => setAsking(null)}
            actions={
              <>
                <Button variant="primary" data-testid="startup-cleanup-confirm" onClick={() => void cleanup()}>
                  Отключить
                </Button>
                <Button data-autofocus onClick={() => setAsking(null)}>
                  Отмена
                </Button>
              </>
            }
          >
            <p>Эти программы перестанут запускаться при входе в Windows:</p>
            <ul class="startup-plan">
              {cleanupPlan(load.list.items).map((item) => (
                <li key={item.id}>{item.name}</li>
              ))}
            </ul>
            <p class="muted">Удалено ничего не будет: «Вернуть всё» включит их снова.</p>
          </Dialog>
          <Dialog
            open={asking === 'restore'}
            title="Вернуть автозагрузку?"
            onClose={() => setAsking(null)}
            actions={
              <>
                <Button variant="primary" data-testid="startup-restore-confirm" onClick={() => void restore()}>
                  Вернуть
                </Button>
                <Button data-autofocus onClick={() => setAsking(null)}>
                  Отмена
                </Button>
              </>
            }
          >
            <p>
              {plural(load.list.changed, ENTRIES)} вернутся в то состояние, в каком были до того, как их изменил
              Vorlix.
            </p>
          </Dialog>
        </>
      )}
    </div>
  );
}

interface ListsProps {
  list: StartupList;
  busy: string | null;
  result: StartupCleanup | null;
  onToggle: (item: StartupItem, enabled: boolean) => void;
  onAsk: (what: 'cleanup' | 'restore') => void;
  onCloseResult: () => void;
}

function StartupLists({ list, busy, result, onToggle, onAsk, onCloseResult }: ListsProps) {
  const plan = cleanupPlan(list.items);
  return (
    <div class="stack startup-body">
      <div class="toolbar startup-actions">
        <Button
          variant="primary"
          icon="bolt"
          data-testid="startup-cleanup"
          busy={busy === 'cleanup'}
          disabled={plan.length === 0 || (busy !== null && busy !== 'cleanup')}
          onClick={() => onAsk('cleanup')}
        >
          Отключить ненужное{plan.length > 0 ? ` (${plan.length})` : ''}
        </Button>
        <Button
          icon="undo"
          data-testid="startup-restore"
          busy={busy === 'restore'}
          disabled={list.changed === 0 || (busy !== null && busy !== 'restore')}
          onClick={() => onAsk('restore')}
        >
          Вернуть всё
        </Button>
        <span class="muted" data-testid="startup-changed">
          {list.changed > 0 ? `Vorlix изменил: ${plural(list.changed, ENTRIES)}` : 'Vorlix пока ничего здесь не менял'}
        </span>
      </div>
      {result && <CleanupResult result={result} onClose={onCloseResult} />}
      {list.items.length === 0 ? (
        <p class="page-state muted">Windows ничего не запускает при входе — здесь нечего менять.</p>
      ) : (
        GROUPS.map((group) => {
          const items = list.items.filter((item) => item.kind === group.kind);
          if (items.length === 0) return null;
          return (
            <Card key={group.kind} title={`${group.title} · ${items.length}`} class="startup-group">
              <p class="muted">{group.hint}</p>
              <ul class="plain-list startup-list" data-testid={`startup-group-${group.kind}`}>
                {items.map((item) => (
                  <StartupRow
                    key={item.id}
                    item={item}
                    elevated={list.admin}
                    disabled={busy !== null}
                    busy={busy === item.id}
                    onToggle={onToggle}
                  />
                ))}
              </ul>
            </Card>
          );
        })
      )}
    </div>
  );
}

function CleanupResult({ result, onClose }: { result: StartupCleanup; onClose: () => void }) {
  return (
    <div class="notice notice--green startup-result" role="status" data-testid="startup-result">
      <div class="stack">
        <strong>
          {result.done.length > 0 ? `Отключено: ${plural(result.done.length, ENTRIES)}` : 'Ничего не отключено'}
        </strong>
        {result.done.length > 0 && <p>{result.done.join(', ')}</p>}
        {result.skipped.length > 0 && (
          <p>
            {`Пропущено (${plural(result.skipped.length, ENTRIES)}, нужны права администратора): `}
            {result.skipped.join(', ')}
          </p>
        )}
      </div>
      <button type="button" class="notice__close" aria-label="Закрыть" onClick={onClose}>
        ×
      </button>
    </div>
  );
}

interface RowProps {
  item: StartupItem;
  elevated: boolean;
  disabled: boolean;
  busy: boolean;
  onToggle: (item: StartupItem, enabled: boolean) => void;
}

function StartupRow({ item, elevated, disabled, busy, onToggle }: RowProps) {
  const id = `startup-${item.id.replace(/[^A-Za-z0-9_-]/g, '_')}`;
  const about = [item.company, item.desc && item.desc !== item.company ? item.desc : ''].filter(Boolean).join(' · ');
  return (
    <li class="startup-row" data-testid="startup-row">
      <div class="startup-row__text">
        <label for={id} class="startup-row__name">
          {item.name}
        </label>
        {item.label && item.label !== item.name && (
          <span class={item.exists ? 'startup-row__label' : 'startup-row__label startup-row__label--gone'}>
            {item.label}
          </span>
        )}
        {about && <span class="muted startup-row__about">{about}</span>}
        <span class="muted startup-row__path" title={item.cmd}>
          {item.target}
        </span>
      </div>
      <div class="startup-row__marks">
        <Badge tone={IMPACT_TONE[item.impact] ?? 'neutral'}>Влияние: {item.impact_text || '—'}</Badge>
        {item.admin && !elevated && (
          <Badge tone="amber">
            <span title="Запись для всех пользователей: менять её можно с правами администратора">Админ</span>
          </Badge>
        )}
      </div>
      <input
        type="checkbox"
        role="switch"
        class="switch"
        id={id}
        data-testid={id}
        checked={item.enabled}
        disabled={disabled}
        aria-busy={busy ? 'true' : undefined}
        onChange={(event) => onToggle(item, event.currentTarget.checked)}
      />
    </li>
  );
}
