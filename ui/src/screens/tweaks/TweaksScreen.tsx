import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { errorText, type Risk, type Tweak, type TweaksReply } from '../../api';
import { useJob } from '../../state/jobs';
import { replaceQuery, useQuery } from '../../state/route';
import { SnapshotState, useSnapshot } from '../../state/snapshot';
import { Badge, Button, Card, Icon, plural, ProgressBar, SearchField, Waiting, type Tone } from '../../design';
import { ConfirmApply, RISK, TWEAKS } from '../../pc/ConfirmApply';
import { tweakBatch, type Batch } from '../../state/tweakJob';
import { loadPending, savePending } from './keep';
import {
  canSwitch,
  groupTweaks,
  isOn,
  matchesFilter,
  needsConfirmation,
  NO_FILTER,
  planChanges,
  profileSet,
  prunePending,
  setSwitch,
  switchOn,
  TAG_LABELS,
  tagLabels,
  type Pending,
  type ProfileId,
  type TweakFilter,
} from '../../pc/tweakPlan';
import './tweaks.css';

// After «из»: «из 21 твика», «из 31 твика», «из 5 твиков».
const OF_TWEAKS = ['твика', 'твиков', 'твиков'] as const;


const PROFILES: { id: ProfileId; label: string }[] = [
  { id: 'safe', label: 'Безопасные' },
  { id: 'recommended', label: 'Рекомендуемые для вашего ПК' },
  { id: 'weak', label: 'Для слабых ПК' },
];

const SCREEN = 'tweaks';

function filterFromQuery(query: URLSearchParams): TweakFilter {
  const risk = Number(query.get('risk'));
  const tag = query.get('tag');
  return {
    query: query.get('q') ?? '',
    risk: query.has('risk') && (risk === 0 || risk === 1 || risk === 2) ? risk : null,
    tag: tag && tag in TAG_LABELS ? tag : null,
  };
}

export default function TweaksScreen() {
  const { snapshot } = useSnapshot();
  const job = useJob(tweakBatch);
  const address = useQuery();
  const [pending, setPending] = useState<Pending>(loadPending);
  const [filter, setFilter] = useState<TweakFilter>(() => filterFromQuery(address));
  const [restorePoint, setRestorePoint] = useState(false);
  const [confirming, setConfirming] = useState<Batch | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  // A link from elsewhere (the advice on «Мой ПК») opens with its filter.
  useEffect(() => setFilter(filterFromQuery(address)), [address.toString()]);

  const tweaks = snapshot?.tweaks ?? [];
  const pc = { weak: snapshot?.weak === true, laptop: snapshot?.laptop === true };
  const live = useMemo(() => prunePending(tweaks, pending), [tweaks, pending]);
  const plan = useMemo(() => planChanges(tweaks, live), [tweaks, live]);
  const groups = useMemo(
    () => groupTweaks(tweaks.filter((tweak) => matchesFilter(tweak, filter)), snapshot?.categories ?? []),
    [tweaks, snapshot?.categories, filter],
  );

  // Through the previous value: several flips before a render all count.
  const changePending = (change: (current: Pending) => Pending) => {
    setPending((previous) => {
      const next = change(prunePending(tweaks, previous));
      savePending(next);
      return next;
    });
    setFailure(null);
  };
  const changeFilter = (next: TweakFilter) => {
    setFilter(next);
    replaceQuery(SCREEN, { q: next.query.trim(), risk: next.risk === null ? null : String(next.risk), tag: next.tag });
  };

  const send = async (batch: Batch) => {
    setFailure(null);
    await tweakBatch.start(batch);
    const view = tweakBatch.view;
    if (view.phase === 'failed') {
      const error = view.error as { kind?: string };
      // "admin" opens the shared dialog; the switches stay as they are, so
      // the restart with rights finds them again.
      if (error.kind !== 'admin' && error.kind !== 'login') setFailure(errorText(view.error));
      tweakBatch.dismiss();
      return;
    }
    // What was sent is settled one way or the other; the reloaded list shows how.
    const sent = new Set([...batch.enable, ...batch.disable]);
    changePending((current) => new Map([...current].filter(([id]) => !sent.has(id))));
  };

  const apply = () => {
    const batch = { enable: plan.enable.map((t) => t.id), disable: plan.disable.map((t) => t.id), restorePoint };
    if (needsConfirmation(plan.enable)) setConfirming(batch);
    else void send(batch);
  };

  if (!snapshot) {
    return (
      <div>
        <Head />
        <SnapshotState waiting="Загружаем список твиков…" />
      </div>
    );
  }

  const busy = job.phase === 'running';
  const applied = tweaks.filter((tweak) => tweak.applied).length;
  const filtered = filter.query.trim() !== '' || filter.risk !== null || filter.tag !== null;

  return (
    <div class="tweaks">
      <Head>
        <p class="muted">
          Включено <span class="tnum">{applied}</span> из <span class="tnum">{plural(tweaks.length, OF_TWEAKS)}</span>.
          Переключатель показывает, включён ли твик сейчас; изменения вступят в силу после «Применить изменения».
        </p>
        {!snapshot.admin && (
          <p class="row tweaks-note">
            <Icon name="alert" size={18} />
            <span>
              Vorlix работает без прав администратора. Для большинства твиков программа попросит перезапуск с
              правами; выбранные переключатели сохранятся.
            </span>
          </p>
        )}
      </Head>

      <div class="tweaks-profiles" role="group" aria-label="Наборы твиков">
        {PROFILES.map((profile) => {
          const set = profileSet(profile.id, tweaks, pc);
          if (profile.id === 'weak' && !tweaks.some((t) => t.tags.includes('weak'))) return null;
          return (
            <button
              key={profile.id}
              type="button"
              class="chip chip--profile"
              data-testid={`tweaks-profile-${profile.id}`}
              disabled={busy || set.length === 0}
              onClick={() => changePending((current) => switchOn(current, set))}
            >
              <Icon name="bolt" size={16} />
              {profile.label} <span class="chip__count tnum">{set.length}</span>
            </button>
          );
        })}
      </div>

      <div class="toolbar tweaks-toolbar">
        <SearchField
          label="Поиск твиков"
          class="tweaks-search"
          data-testid="tweaks-search"
          placeholder="Название, описание или метка"
          value={filter.query}
          onInput={(query) => changeFilter({ ...filter, query })}
        />
        <FilterChips
          label="Риск"
          testid="tweaks-risk"
          options={([0, 1, 2] as Risk[]).map((risk) => ({ value: risk, label: RISK[risk].text }))}
          value={filter.risk}
          onChange={(risk) => changeFilter({ ...filter, risk })}
        />
        <FilterChips
          label="Метка"
          testid="tweaks-tag"
          options={Object.entries(TAG_LABELS).map(([tag, label]) => ({ value: tag, label }))}
          value={filter.tag}
          onChange={(tag) => changeFilter({ ...filter, tag })}
        />
      </div>

      {!snapshot.ready && tweaks.length === 0 ? (
        <Waiting class="page-state">Vorlix проверяет текущие настройки Windows…</Waiting>
      ) : groups.length === 0 ? (
        <div class="stack page-state">
          <p>
            {filter.query.trim()
              ? `Ничего не нашлось по запросу «${filter.query.trim()}».`
              : filtered
                ? 'Под эти условия не подходит ни один твик.'
                : 'Программа не прислала ни одного твика.'}
          </p>
          {filtered && (
            <div>
              <Button onClick={() => changeFilter(NO_FILTER)}>Сбросить фильтры</Button>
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
                    pending={live.has(tweak.id)}
                    on={isOn(tweak, live)}
                    disabled={busy}
                    onSwitch={(on) => changePending((current) => setSwitch(current, tweak, on))}
                  />
                ))}
              </ul>
            </Card>
          ))}
        </div>
      )}

      <ActionBar
        enableCount={plan.enable.length}
        disableCount={plan.disable.length}
        restorePoint={restorePoint}
        onRestorePoint={setRestorePoint}
        running={busy ? job.args : null}
        reply={job.phase === 'done' ? job.result : null}
        failure={failure}
        onApply={apply}
        onReset={() => changePending(() => new Map())}
      />

      <ConfirmApply
        batch={confirming}
        tweaks={tweaks}
        onCancel={() => setConfirming(null)}
        onConfirm={() => {
          const batch = confirming!;
          // Closed before the request starts: an "admin" answer opens the
          // shared dialog, and two dialogs must not be up at once.
          setConfirming(null);
          void send(batch);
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

function FilterChips<T extends string | number>(props: {
  label: string;
  testid: string;
  options: { value: T; label: string }[];
  value: T | null;
  onChange: (value: T | null) => void;
}) {
  return (
    <div class="tweaks-filter" role="group" aria-label={props.label} data-testid={props.testid}>
      <button
        type="button"
        class="chip"
        aria-pressed={props.value === null ? 'true' : 'false'}
        onClick={() => props.onChange(null)}
      >
        {props.label}: все
      </button>
      {props.options.map((option) => (
        <button
          key={option.value}
          type="button"
          class="chip"
          aria-pressed={props.value === option.value ? 'true' : 'false'}
          onClick={() => props.onChange(props.value === option.value ? null : option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

function TweakRow({
  tweak,
  on,
  pending,
  disabled,
  onSwitch,
}: {
  tweak: Tweak;
  on: boolean;
  pending: boolean;
  disabled: boolean;
  onSwitch: (on: boolean) => void;
}) {
  const id = `tweak-${tweak.id}`;
  const risk = RISK[tweak.risk];
  const locked = !canSwitch(tweak);
  const tags = tagLabels(tweak.tags);
  return (
    <li class={pending ? 'tweak tweak--pending' : 'tweak'}>
      <div class="tweak__text">
        <label for={id} class="tweak__title">
          {tweak.title}
        </label>
        {tweak.desc && <p class="tweak__desc muted">{tweak.desc}</p>}
        <p class="tweak__marks" id={`${id}-marks`}>
          <Badge tone={risk.tone}>{risk.text}</Badge>
          {tweak.reboot && <Badge>нужна перезагрузка</Badge>}
          {tags.map((tag) => (
            <span key={tag} class="tweak__tag">
              {tag}
            </span>
          ))}
        </p>
        {locked && (
          <p class="tweak__outside" id={`${id}-outside`}>
            Уже настроено в Windows — Vorlix это не менял и отменять не будет.
          </p>
        )}
      </div>
      <div class="tweak__switch">
        {pending && (
          <span class={`tweak__intent tweak__intent--${on ? 'on' : 'off'}`}>
            {on ? 'будет включено' : 'будет выключено'}
          </span>
        )}
        <span class={tweak.applied ? 'tweak__state tweak__state--on' : 'tweak__state'} aria-hidden="true">
          {tweak.applied ? 'Включено' : 'Выключено'}
        </span>
        <input
          type="checkbox"
          role="switch"
          class="switch"
          id={id}
          data-testid={id}
          checked={on}
          disabled={disabled || locked}
          aria-describedby={locked ? `${id}-marks ${id}-outside` : `${id}-marks`}
          onChange={(event) => onSwitch(event.currentTarget.checked)}
        />
      </div>
    </li>
  );
}

function runningText(batch: Batch): string {
  const n = plural(batch.enable.length + batch.disable.length, TWEAKS);
  return batch.restorePoint
    ? `Создаём точку восстановления, затем меняем ${n}. Это может занять несколько минут — окно можно не закрывать.`
    : `Меняем ${n}…`;
}

// «включить 2, выключить 1»: the switches the bar will send, each way.
export function changeCounts(enable: number, disable: number): string {
  const parts: string[] = [];
  if (enable > 0) parts.push(`включить ${enable}`);
  if (disable > 0) parts.push(`выключить ${disable}`);
  return parts.join(', ');
}

function ActionBar(props: {
  enableCount: number;
  disableCount: number;
  restorePoint: boolean;
  onRestorePoint: (on: boolean) => void;
  running: Batch | null;
  reply: TweaksReply | null;
  failure: string | null;
  onApply: () => void;
  onReset: () => void;
}) {
  const { enableCount, disableCount, running, reply, failure } = props;
  const total = enableCount + disableCount;
  const busy = running !== null;
  return (
    <div class="tweaks-bar action-bar" data-testid="tweaks-bar">
      {reply && <OutcomePanel reply={reply} />}
      {failure && (
        <p class="notice notice--red tweaks-bar__failure" role="alert" data-testid="tweaks-failure">
          <Icon name="alert" size={18} />
          <span>{failure}</span>
        </p>
      )}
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
          {total > 0 && <span class="muted tnum tweaks-bar__counts">{changeCounts(enableCount, disableCount)}</span>}
          <Button data-testid="tweaks-reset" icon="undo" disabled={total === 0 || busy} onClick={props.onReset}>
            Сбросить
          </Button>
          <Button
            data-testid="tweaks-apply"
            variant="primary"
            icon="bolt"
            disabled={total === 0 && !busy}
            busy={busy}
            onClick={props.onApply}
          >
            Применить изменения ({total})
          </Button>
        </div>
      </div>
    </div>
  );
}

function OutcomePanel({ reply }: { reply: TweaksReply }) {
  const { count, errors, reboot } = reply;
  const panel = useRef<HTMLDivElement>(null);
  // The pressed button is disabled once its switches are sent; the answer
  // is where focus belongs next.
  useEffect(() => panel.current?.focus(), [reply]);
  const tone: Tone = errors.length === 0 ? 'green' : count > 0 ? 'amber' : 'red';
  const done = count > 0 ? `Изменено: ${plural(count, TWEAKS)}.` : 'Ничего не изменилось.';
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
      <button type="button" class="notice__close" aria-label="Скрыть результат" onClick={() => tweakBatch.dismiss()}>
        <Icon name="close" size={16} />
      </button>
    </div>
  );
}
