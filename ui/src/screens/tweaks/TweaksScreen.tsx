import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { Risk, Tweak } from '../../api';
import { SnapshotState, useSnapshot } from '../../app/snapshot';
import { Badge, Button, Card, Dialog, Icon, plural, ProgressBar, SearchField, Waiting, type Tone } from '../../design';
import { changeTweaks, createRestorePoint, dismissOutcome, useJob, type Outcome, type Running } from './job';
import {
  groupTweaks,
  intentOf,
  isSelected,
  matchesQuery,
  needsConfirmation,
  planChanges,
  type Intent,
  type Selection,
} from './plan';
import './tweaks.css';

const TWEAKS = ['твик', 'твика', 'твиков'] as const;
const CHANGES = ['изменение', 'изменения', 'изменений'] as const;
// After «из»: «из 21 твика», «из 31 твика», «из 5 твиков».
const OF_TWEAKS = ['твика', 'твиков', 'твиков'] as const;

export const RISK: Record<Risk, { text: string; tone: Tone }> = {
  0: { text: 'Безопасно', tone: 'green' },
  1: { text: 'Осторожно', tone: 'amber' },
  2: { text: 'Опасно', tone: 'red' },
};

export default function TweaksScreen() {
  const { snapshot } = useSnapshot();
  const job = useJob();
  const [selection, setSelection] = useState<Selection>(new Map());
  const [query, setQuery] = useState('');
  const [restorePoint, setRestorePoint] = useState(false);
  const [confirming, setConfirming] = useState<Tweak[] | null>(null);

  const tweaks = snapshot?.tweaks ?? [];
  const plan = useMemo(() => planChanges(tweaks, selection), [tweaks, selection]);
  const groups = useMemo(
    () =>
      groupTweaks(
        tweaks.filter((tweak) => matchesQuery(tweak, query)),
        snapshot?.categories ?? [],
      ),
    [tweaks, snapshot?.categories, query],
  );

  const toggle = (tweak: Tweak, on: boolean) => {
    setSelection((prev) => {
      const next = new Map(prev);
      if (on) next.set(tweak.id, intentOf(tweak));
      else next.delete(tweak.id);
      return next;
    });
  };

  const send = async (kind: 'apply' | 'revert', list: Tweak[]) => {
    const ids = list.map((tweak) => tweak.id);
    const reply = await changeTweaks(kind, ids, restorePoint);
    if (!reply) return;
    // What was sent is settled one way or the other; the reloaded list
    // shows how.
    setSelection((prev) => {
      const next = new Map(prev);
      for (const id of ids) next.delete(id);
      return next;
    });
  };

  const apply = () => {
    if (needsConfirmation(plan.enable)) setConfirming(plan.enable);
    else void send('apply', plan.enable);
  };

  if (!snapshot) {
    return (
      <div>
        <Head />
        <SnapshotState waiting="Загружаем список твиков…" />
      </div>
    );
  }

  const running = job.running;
  const busy = running !== null;
  const applied = tweaks.filter((tweak) => tweak.applied).length;

  return (
    <div class="tweaks">
      <Head>
        <p class="muted">
          Включено <span class="tnum">{applied}</span> из{' '}
          <span class="tnum">{plural(tweaks.length, OF_TWEAKS)}</span>. Отметьте выключенные твики, чтобы их
          применить, или включённые, чтобы Vorlix вернул прежние настройки.
        </p>
        {!snapshot.admin && (
          <p class="row tweaks-note">
            <Icon name="alert" size={18} />
            <span>
              Vorlix работает без прав администратора. Для большинства твиков программа попросит перезапуск с
              правами.
            </span>
          </p>
        )}
      </Head>

      <div class="toolbar tweaks-toolbar">
        <SearchField
          label="Поиск твиков"
          class="tweaks-search"
          placeholder="Поиск по названию и описанию"
          value={query}
          onInput={setQuery}
        />
        <Button
          icon="history"
          busy={running?.kind === 'restore-point'}
          disabled={busy && running?.kind !== 'restore-point'}
          onClick={() => void createRestorePoint()}
        >
          Создать точку восстановления
        </Button>
      </div>

      {!snapshot.ready && tweaks.length === 0 ? (
        <Waiting class="page-state">Vorlix проверяет текущие настройки Windows…</Waiting>
      ) : groups.length === 0 ? (
        <div class="stack page-state">
          <p>{query.trim() ? `Ничего не нашлось по запросу «${query.trim()}».` : 'Программа не прислала ни одного твика.'}</p>
          {query.trim() && (
            <div>
              <Button onClick={() => setQuery('')}>Сбросить поиск</Button>
            </div>
          )}
        </div>
      ) : (
        <div class="tweaks-groups">
          {groups.map((group) => (
            <Card
              key={group.category}
              title={group.category}
              aside={
                <span class="row tweaks-group__aside">
                  <span class="muted tnum">
                    включено {group.tweaks.filter((tweak) => tweak.applied).length} из {group.tweaks.length}
                  </span>
                  {group.impact && <Badge tone="blue">{group.impact}</Badge>}
                </span>
              }
            >
              <ul class="plain-list tweak-list">
                {group.tweaks.map((tweak) => (
                  <TweakRow
                    key={tweak.id}
                    tweak={tweak}
                    selected={isSelected(selection, tweak)}
                    disabled={busy}
                    onToggle={(on) => toggle(tweak, on)}
                  />
                ))}
              </ul>
            </Card>
          ))}
        </div>
      )}

      <ActionBar
        applyCount={plan.enable.length}
        revertCount={plan.disable.length}
        restorePoint={restorePoint}
        onRestorePoint={setRestorePoint}
        running={running}
        outcome={job.outcome}
        onApply={apply}
        onRevert={() => void send('revert', plan.disable)}
        onClear={() => setSelection(new Map())}
      />

      <ConfirmApply
        tweaks={confirming}
        restorePoint={restorePoint}
        onCancel={() => setConfirming(null)}
        onConfirm={() => {
          const list = confirming ?? [];
          // Closed before the request starts: an "admin" answer opens the
          // shared dialog, and two dialogs must not be up at once.
          setConfirming(null);
          void send('apply', list);
        }}
      />
    </div>
  );
}

function Head({ children }: { children?: ComponentChildren }) {
  return (
    <header class="page-head">
      <h1>Твики</h1>
      {children ?? <p class="muted">Настройки Windows для игр: питание, видеокарта, фоновые службы, сеть.</p>}
    </header>
  );
}

const INTENT_TEXT: Record<Intent, string> = {
  apply: 'будет включено',
  revert: 'будет отменено',
  none: '',
};

// The program's tags are short codes; only those with a clear meaning for the user are
// shown, in words.
const TAG_LABELS: Record<string, string> = {
  g: 'для игр',
  weak: 'для слабых ПК',
  p: 'приватность',
};

export function tagLabels(tags: readonly string[]): string[] {
  return tags.map((tag) => TAG_LABELS[tag]).filter((label): label is string => Boolean(label));
}

function TweakRow({
  tweak,
  selected,
  disabled,
  onToggle,
}: {
  tweak: Tweak;
  selected: boolean;
  disabled: boolean;
  onToggle: (on: boolean) => void;
}) {
  const intent = intentOf(tweak);
  const id = `tweak-${tweak.id}`;
  const risk = RISK[tweak.risk];
  return (
    <li class={selected ? 'tweak tweak--selected' : 'tweak'}>
      <input
        type="checkbox"
        id={id}
        data-testid={id}
        checked={selected}
        disabled={disabled || intent === 'none'}
        aria-describedby={intent === 'none' ? `${id}-marks ${id}-outside` : `${id}-marks`}
        onChange={(event) => onToggle(event.currentTarget.checked)}
      />
      <div class="tweak__text">
        <label for={id} class="tweak__title">
          {tweak.title}
        </label>
        {tweak.desc && <p class="tweak__desc muted">{tweak.desc}</p>}
        {tagLabels(tweak.tags).length > 0 && <p class="tweak__tags">{tagLabels(tweak.tags).join(' · ')}</p>}
        {intent === 'none' && (
          <p class="tweak__outside" id={`${id}-outside`}>
            Уже настроено в Windows — Vorlix это не менял и отменять не будет.
          </p>
        )}
      </div>
      <div class="tweak__marks" id={`${id}-marks`}>
        {selected && <span class={`tweak__intent tweak__intent--${intent}`}>{INTENT_TEXT[intent]}</span>}
        {tweak.applied && (
          <Badge tone="green" dot>
            Включено
          </Badge>
        )}
        <Badge tone={risk.tone}>{risk.text}</Badge>
        {tweak.reboot && <Badge>нужна перезагрузка</Badge>}
      </div>
    </li>
  );
}

function runningText(running: Running): string {
  if (running.kind === 'restore-point') {
    return 'Создаём точку восстановления Windows. Это может занять несколько минут.';
  }
  const what = running.kind === 'apply' ? 'Применяем' : 'Отменяем';
  const n = plural(running.count, TWEAKS);
  return running.restorePoint
    ? `Создаём точку восстановления, затем ${what.toLowerCase()} ${n}. Это может занять несколько минут — окно можно не закрывать.`
    : `${what} ${n}…`;
}

function ActionBar(props: {
  applyCount: number;
  revertCount: number;
  restorePoint: boolean;
  onRestorePoint: (on: boolean) => void;
  running: Running | null;
  outcome: Outcome | null;
  onApply: () => void;
  onRevert: () => void;
  onClear: () => void;
}) {
  const { applyCount, revertCount, running, outcome } = props;
  const busy = running !== null;
  return (
    <div class="tweaks-bar">
      {outcome && <OutcomePanel outcome={outcome} />}
      {running && (
        <div class="stack tweaks-bar__progress">
          <ProgressBar label={runningText(running)} />
          <p class="muted" aria-live="polite">
            {runningText(running)}
          </p>
        </div>
      )}
      <div class="row tweaks-bar__row">
        <label class="check">
          <input
            type="checkbox"
            data-testid="tweaks-restore-point"
            checked={props.restorePoint}
            disabled={busy}
            onChange={(event) => props.onRestorePoint(event.currentTarget.checked)}
          />
          <span>Создать точку восстановления перед изменениями</span>
        </label>
        <div class="tweaks-bar__buttons">
          {applyCount + revertCount > 0 && !busy && (
            <Button onClick={props.onClear}>Снять отметки</Button>
          )}
          <Button
            data-testid="tweaks-revert"
            icon="undo"
            disabled={revertCount === 0 || (running !== null && running.kind !== 'revert')}
            busy={running?.kind === 'revert'}
            onClick={props.onRevert}
          >
            Отменить ({revertCount})
          </Button>
          <Button
            data-testid="tweaks-apply"
            variant="primary"
            icon="bolt"
            disabled={applyCount === 0 || (running !== null && running.kind !== 'apply')}
            busy={running?.kind === 'apply'}
            onClick={props.onApply}
          >
            Применить ({applyCount})
          </Button>
        </div>
      </div>
    </div>
  );
}

function OutcomePanel({ outcome }: { outcome: Outcome }) {
  const { count, errors, reboot } = outcome.reply;
  const panel = useRef<HTMLDivElement>(null);
  // The pressed button is disabled once its ticks are gone; the answer is
  // where focus belongs next.
  useEffect(() => panel.current?.focus(), [outcome]);
  const tone: Tone = errors.length === 0 ? 'green' : count > 0 ? 'amber' : 'red';
  const done =
    count > 0
      ? `${outcome.kind === 'apply' ? 'Применено' : 'Отменено'} ${plural(count, CHANGES)}.`
      : 'Ничего не изменилось.';
  return (
    <div
      ref={panel}
      class={`notice notice--${tone} tweaks-outcome`}
      role="status"
      tabIndex={-1}
      data-testid="tweaks-result"
    >
      <div class="tweaks-outcome__body">
        <p class="tweaks-outcome__head">{done}</p>
        {errors.length > 0 && (
          <>
            <p>Не получилось:</p>
            <ul class="tweaks-outcome__errors">
              {errors.map((line, index) => (
                <li key={index}>{line}</li>
              ))}
            </ul>
          </>
        )}
        {reboot && (
          <p class="row text-warning">
            <Icon name="refresh" size={18} />
            <span>Часть изменений заработает после перезагрузки компьютера.</span>
          </p>
        )}
      </div>
      <button type="button" class="notice__close" aria-label="Скрыть результат" onClick={dismissOutcome}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}

function ConfirmApply({
  tweaks,
  restorePoint,
  onCancel,
  onConfirm,
}: {
  tweaks: Tweak[] | null;
  restorePoint: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  const list = tweaks ?? [];
  const dangerous = list.filter((tweak) => tweak.risk === 2);
  return (
    <Dialog
      open={tweaks !== null}
      title={`Применить ${plural(list.length, TWEAKS)}?`}
      onClose={onCancel}
      actions={
        <>
          <Button
            data-testid="tweaks-confirm"
            variant={dangerous.length > 0 ? 'danger' : 'primary'}
            icon="bolt"
            onClick={onConfirm}
          >
            Применить
          </Button>
          <Button data-autofocus onClick={onCancel}>
            Отмена
          </Button>
        </>
      }
    >
      <p>Vorlix изменит эти настройки Windows:</p>
      <ul class="plain-list confirm-list">
        {list.map((tweak) => (
          <li key={tweak.id}>
            <span>{tweak.title}</span>
            <Badge tone={RISK[tweak.risk].tone}>{RISK[tweak.risk].text}</Badge>
          </li>
        ))}
      </ul>
      {dangerous.length > 0 && (
        <div class="stack confirm-warnings" data-testid="tweaks-warnings">
          <p class="text-error">Прочитайте перед тем, как продолжить:</p>
          {dangerous.map((tweak) => (
            <div key={tweak.id} class="confirm-warning">
              <p class="confirm-warning__title">{tweak.title}</p>
              <p>{tweak.warning || 'Этот твик может нарушить работу части программ или устройств.'}</p>
            </div>
          ))}
        </div>
      )}
      {list.some((tweak) => tweak.reboot) && (
        <p class="muted">Часть изменений заработает только после перезагрузки.</p>
      )}
      {restorePoint && (
        <p class="muted">Перед изменениями Vorlix создаст точку восстановления Windows — это может занять несколько минут.</p>
      )}
      <p class="muted">
        Каждый из этих твиков можно отменить здесь же, а все изменения Vorlix разом — красной стрелкой «Вернуть всё»
        внизу слева.
      </p>
    </Dialog>
  );
}
