import type { ComponentChildren } from 'preact';
import type { HardwareInfo, Scores, Snapshot, Usage } from '../../api';
import { SnapshotState, useSnapshot } from '../../state/snapshot';
import { Badge, Card, formatNumber, Icon, percentText, pluralForm } from '../../design';
import { cpuCounts, driveSize, gigabytes, NBSP, ramLine, ramTotal, SCORE_NOTE } from './describe';
import { placeOnLadder } from '../../pc/ladder';
import { UsageChart } from './UsageChart';
import { useUsage } from './useUsage';
import './pc.css';

export const UNKNOWN_PART = 'нет в базе — оценка приблизительная';
const POINTS = ['балл', 'балла', 'баллов'] as const;

export default function PcScreen() {
  const { snapshot } = useSnapshot();
  const ready = snapshot !== null && snapshot.ready && snapshot.hw !== undefined;

  return (
    <div class="pc" data-testid="pc-screen">
      <header class="page-head">
        <h1>Мой ПК</h1>
        <p class="muted">Из чего собран компьютер, насколько он силён для игр и чем занят прямо сейчас.</p>
      </header>
      {ready ? (
        snapshot.weak && <WeakNote />
      ) : (
        // The store keeps polling while "ready" is false, so this turns into
        // the full screen by itself.
        <SnapshotState waiting="Определяем железо…" />
      )}
      <div class="card-grid pc-grid">
        {ready ? <Parts snapshot={snapshot} hw={snapshot.hw!} /> : null}
        {/* Always in the same place, so the hardware arriving does not
            restart its polling. */}
        <UsageCard key="usage" />
      </div>
      {ready && <ScoreCard snapshot={snapshot} />}
      {ready && (snapshot.advice?.length ?? 0) > 0 && (
        <Card title="Что улучшить" icon="star">
          <ul class="plain-list card-grid pc-advice">
            {snapshot.advice!.map((advice, index) => (
              <li key={index} class="pc-advice__item">
                <h3 class="pc-advice__title">{advice.title}</h3>
                <p>{advice.text}</p>
              </li>
            ))}
          </ul>
        </Card>
      )}
    </div>
  );
}

function WeakNote() {
  return (
    <p class="pc-weak" role="note">
      <Icon name="info" size={18} />
      <span>
        Этот компьютер слабее, чем просят большинство современных игр. Выжать из него больше помогут твики с пометкой
        «для слабых ПК» — <a href="#/tweaks?tag=weak">показать эти твики</a>.
      </span>
    </p>
  );
}

function Parts({ snapshot, hw }: { snapshot: Snapshot; hw: HardwareInfo }) {
  return (
    <>
      <CpuCard hw={hw} />
      <GpuCard hw={hw} main={snapshot.gpu?.name ?? ''} mainVram={snapshot.gpu?.vram_gb ?? 0} />
      <Card title="Память" icon="memory">
        <div class="pc-facts">
          <p class="pc-main tnum">{ramTotal(hw)}</p>
          {ramLine(hw.ram) && <p class="muted tnum">{ramLine(hw.ram)}</p>}
        </div>
      </Card>
      <DisksCard hw={hw} />
      <Card title="Windows" icon="window">
        {hw.os ? (
          <div class="pc-facts">
            <p class="pc-main">{hw.os.name || 'Windows'}</p>
            {hw.os.build && <p class="muted tnum">сборка {hw.os.build}</p>}
          </div>
        ) : (
          <p class="muted">Выпуск Windows определить не удалось.</p>
        )}
      </Card>
    </>
  );
}

function CpuCard({ hw }: { hw: HardwareInfo }) {
  const cpu = hw.cpu;
  return (
    <Card title="Процессор" icon="cpu">
      {cpu && cpu.name ? (
        <div class="pc-facts">
          <p class="pc-main">{cpu.name}</p>
          {cpuCounts(cpu) && <p class="muted tnum">{cpuCounts(cpu)}</p>}
          {cpu.mhz ? (
            <p class="muted tnum">
              частота {formatNumber(cpu.mhz)}
              {NBSP}МГц
            </p>
          ) : null}
        </div>
      ) : (
        <p class="muted">Процессор определить не удалось.</p>
      )}
    </Card>
  );
}

function GpuCard({ hw, main, mainVram }: { hw: HardwareInfo; main: string; mainVram: number }) {
  const mainIndex = hw.gpus.findIndex((gpu) => gpu.name === main && gpu.vram_gb === mainVram);
  return (
    <Card title={hw.gpus.length > 1 ? 'Видеокарты' : 'Видеокарта'} icon="image">
      {hw.gpus.length === 0 ? (
        <p class="muted" data-testid="pc-gpu-name">
          Видеокарта не определена.
        </p>
      ) : (
        <ul class="plain-list pc-list">
          {hw.gpus.map((gpu, index) => (
            <li key={index} class="pc-list__item">
              <p class="row pc-list__head">
                <span class="pc-main" data-testid={index === mainIndex ? 'pc-gpu-name' : undefined}>
                  {gpu.name}
                </span>
                {index === mainIndex && hw.gpus.length > 1 && <Badge tone="blue">основная</Badge>}
              </p>
              <p class="muted tnum">
                {gpu.vram_gb > 0 ? `видеопамять ${gigabytes(gpu.vram_gb)}` : 'объём видеопамяти не определён'}
                {gpu.driver && ` · драйвер ${gpu.driver}`}
              </p>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function DisksCard({ hw }: { hw: HardwareInfo }) {
  return (
    <Card title="Диски" icon="disk">
      {hw.disks.length === 0 ? (
        <p class="muted">Диски определить не удалось.</p>
      ) : (
        <ul class="plain-list pc-list">
          {hw.disks.map((disk, index) => (
            <li key={index} class="pc-list__item">
              <p class="row pc-list__head">
                <span class="pc-main">{disk.name || disk.type}</span>
                {disk.system && <Badge tone="blue">системный</Badge>}
              </p>
              <p class="muted tnum">
                {disk.type === 'Диск' ? 'тип не определён' : disk.type}
                {disk.size_gb > 0 && ` · ${driveSize(disk.size_gb)}`}
              </p>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

function Rating({ label, value, known }: { label: string; value: number; known: boolean }) {
  return (
    <>
      <dt>{label}</dt>
      <dd class="row pc-rating">
        <span class="tnum pc-rating__value">{formatNumber(Math.round(value))}</span>
        {!known && <Badge tone="amber">{UNKNOWN_PART}</Badge>}
      </dd>
    </>
  );
}

function ScoreCard({ snapshot }: { snapshot: Snapshot }) {
  const scores: Scores | undefined = snapshot.scores;
  const score = snapshot.pc_score;
  const ladder = snapshot.ladder ?? [];
  return (
    <Card title="Оценка для игр" icon="target">
      <div class="pc-score__top">
        {score !== undefined && (
          <p class="pc-score__total">
            <span class="tnum pc-score__figure" data-testid="pc-score">
              {formatNumber(Math.round(score))}
            </span>
            <span>
              {NBSP}
              {pluralForm(Math.round(score), POINTS)}
            </span>
            <span class="muted"> — общая оценка компьютера</span>
          </p>
        )}
        {scores && (
          <dl class="pc-ratings">
            <Rating label="Видеокарта" value={scores.gpu} known={scores.gpu_known} />
            <Rating label="Процессор" value={scores.cpu} known={scores.cpu_known} />
          </dl>
        )}
        <p class="muted pc-score__note">{SCORE_NOTE}. Цифры ориентировочные.</p>
      </div>
      {score !== undefined && ladder.length > 0 && (
        <Ladder snapshot={snapshot} score={score} />
      )}
    </Card>
  );
}

function selfParts(snapshot: Snapshot): string {
  const gpu = snapshot.hw?.gpus.length ? snapshot.gpu?.name : '';
  return [gpu, snapshot.hw?.cpu?.name].filter(Boolean).join(' + ');
}

function Ladder({ snapshot, score }: { snapshot: Snapshot; score: number }) {
  const { rungs, reached, next } = placeOnLadder(snapshot.ladder ?? [], score, 'Ваш ПК');
  const parts = selfParts(snapshot);
  let caption: ComponentChildren;
  if (!reached) caption = <>Ваш ПК слабее всех эталонных, даже «{next?.name}».</>;
  else if (!next) caption = <>Ваш ПК сильнее всех эталонных, включая «{reached.name}».</>;
  else if (reached.score === score) caption = <>Ваш ПК на уровне «{reached.name}».</>;
  else caption = <>Ваш ПК сильнее, чем «{reached.name}», но слабее, чем «{next.name}».</>;
  return (
    <figure class="ladder" data-testid="pc-ladder">
      <figcaption class="ladder__caption">{caption}</figcaption>
      <ol class="plain-list ladder__list">
        {rungs.map((rung) => (
          <li
            key={rung.self ? 'self' : rung.name}
            class={rung.self ? 'ladder__rung ladder__rung--self' : 'ladder__rung'}
            aria-current={rung.self ? 'true' : undefined}
          >
            <span class="ladder__label">
              <span class="ladder__name">{rung.name}</span>
              <span class="ladder__parts muted" title={rung.self ? parts : rung.spec}>
                {rung.self ? parts : rung.spec}
              </span>
            </span>
            <span class="ladder__track" aria-hidden="true">
              <span class="ladder__bar" style={{ width: `${Math.max(rung.share * 100, 1.5)}%` }} />
            </span>
            <span class="ladder__score tnum">{formatNumber(Math.round(rung.score))}</span>
          </li>
        ))}
      </ol>
    </figure>
  );
}

function percent(value: number | undefined): number | undefined {
  return value === undefined ? undefined : Math.round(Math.min(100, Math.max(0, value)));
}

function Gauge({ id, label, value, detail }: { id: string; label: string; value: number | undefined; detail: string }) {
  const level = value === undefined ? 'none' : value >= 90 ? 'high' : value >= 75 ? 'warn' : 'ok';
  return (
    <div
      class="gauge"
      data-testid={id}
      role={value === undefined ? undefined : 'meter'}
      aria-label={value === undefined ? undefined : label}
      aria-valuemin={value === undefined ? undefined : 0}
      aria-valuemax={value === undefined ? undefined : 100}
      aria-valuenow={value}
      aria-valuetext={value === undefined ? undefined : `${percentText(value)}${detail ? `, ${detail}` : ''}`}
    >
      <p class="gauge__head">
        <span>{label}</span>
        <span class="gauge__value tnum">{value === undefined ? '—' : percentText(value)}</span>
      </p>
      <span class="gauge__track" aria-hidden="true">
        <span class={`gauge__fill gauge__fill--${level}`} style={{ width: `${value ?? 0}%` }} />
      </span>
      <p class="gauge__detail muted tnum">{detail}</p>
    </div>
  );
}

// The line under each gauge: what the percentage is of.
function usageDetails(usage: Usage | null): { cpu: string; ram: string; disk: string } {
  if (usage === null) return { cpu: 'измеряем…', ram: 'измеряем…', disk: 'измеряем…' };
  const none = 'нет данных';
  return {
    cpu: usage.cpu === undefined ? none : '',
    ram:
      usage.ram === undefined
        ? none
        : usage.ram_used !== undefined && usage.ram_total !== undefined
          ? `${formatNumber(usage.ram_used)} из ${gigabytes(usage.ram_total)}`
          : '',
    disk:
      usage.disk === undefined
        ? none
        : usage.disk_free !== undefined
          ? `свободно ${gigabytes(Math.round(usage.disk_free))}`
          : '',
  };
}

function UsageCard() {
  const { usage, failed, history } = useUsage();
  const details = usageDetails(usage);
  const empty = usage !== null && Object.keys(usage).length === 0;
  return (
    <Card title="Нагрузка" icon="chart" class="pc-usage" aside={failed ? <Badge tone="amber">нет связи</Badge> : undefined}>
      <div class="gauges">
        <Gauge id="usage-cpu" label="Процессор" value={percent(usage?.cpu)} detail={details.cpu} />
        <Gauge id="usage-ram" label="Память" value={percent(usage?.ram)} detail={details.ram} />
        <Gauge id="usage-disk" label="Системный диск" value={percent(usage?.disk)} detail={details.disk} />
      </div>
      {empty ? (
        <p class="muted">Windows не отдаёт сведения о нагрузке на этом компьютере.</p>
      ) : (
        <UsageChart history={history} />
      )}
    </Card>
  );
}
