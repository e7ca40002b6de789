// «Тест ПК»: the quick benchmark with its points against the reference PC
// (1000), the history of results, and the medium run that calibrates every
// FPS estimate.
import { useEffect, useState } from 'preact/hooks';
import { api, errorText, type BenchResult, type Calibration } from '../../api';
import { useJob } from '../../state/jobs';
import { showError } from '../../state/showError';
import { Button, Card, formatNumber, ProgressBar } from '../../design';
import { mediumBench, quickBench } from './benchJobs';
import { gameScore } from './score';
import './bench.css';

const PARTS: readonly [keyof BenchResult, string][] = [
  ['cpu_single', 'Процессор, одно ядро'],
  ['cpu_multi', 'Процессор, все ядра'],
  ['ram', 'Память'],
  ['disk', 'Диск'],
  ['gpu', 'Видеокарта'],
];

function points(value: number | string | object | undefined): string {
  return typeof value === 'number' ? formatNumber(value) : '—';
}

export function ResultCard({ result, title = 'Результат' }: { result: BenchResult; title?: string }) {
  return (
    <Card title={title} icon="chart" class="bench-result">
      <p class="bench-result__total tnum" data-testid="bench-total">
        {points(result.total)} <span class="muted">баллов</span>
      </p>
      <p class="muted">1000 баллов — эталонный ПК (RTX 3060 и Ryzen 5 5600X). Игровой балл: {formatNumber(gameScore(result))}.</p>
      <dl class="bench-parts tnum">
        {PARTS.map(([key, label]) => (
          <div key={key} class="bench-parts__row">
            <dt>{label}</dt>
            <dd>{points(result[key])}</dd>
          </div>
        ))}
      </dl>
      <p class="muted tnum">
        {result.ram_gbs !== undefined && `Память ${formatNumber(result.ram_gbs)} ГБ/с. `}
        {result.disk_w !== undefined && `Диск: запись ${formatNumber(result.disk_w)} МБ/с, чтение ${formatNumber(result.disk_r ?? 0)} МБ/с. `}
        {result.renderer && `Графика: ${result.renderer}.`}
      </p>
    </Card>
  );
}

function History({ history }: { history: BenchResult[] }) {
  if (history.length === 0) return <p class="muted">Результатов пока нет: запустите быстрый тест.</p>;
  return (
    <table class="bench-history tnum" data-testid="bench-history">
      <thead>
        <tr>
          <th>Дата</th>
          <th>Итог</th>
          <th>Игровой балл</th>
          <th>Видеокарта</th>
          <th>Процессор</th>
        </tr>
      </thead>
      <tbody>
        {history.map((r, index) => (
          <tr key={index}>
            <td>{r.date ?? '—'}</td>
            <td>{points(r.total)}</td>
            <td>{formatNumber(gameScore(r))}</td>
            <td>{points(r.gpu)}</td>
            <td>
              {points(r.cpu_single)} / {points(r.cpu_multi)}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function CalibrationCard({ calib }: { calib: Calibration }) {
  return (
    <div class="stack" data-testid="bench-calibration">
      <p>
        Поправки оценок FPS: видеокарта ×{formatNumber(calib.gpu)}, процессор ×{formatNumber(calib.cpu)} ({calib.date}).
      </p>
      <p class="muted tnum">
        Графика: {formatNumber(calib.mpix.mpix720)} Мпикс/с при 1280×720, {formatNumber(calib.mpix.mpix1080)} при 1920×1080,{' '}
        {formatNumber(calib.mpix.mpix1440)} при 2560×1440; под долгой нагрузкой {formatNumber(Math.round(calib.sustain * 100))}% от начала.
      </p>
    </div>
  );
}

export default function BenchScreen() {
  const quick = useJob(quickBench);
  const medium = useJob(mediumBench);
  const [history, setHistory] = useState<BenchResult[]>([]);

  const reload = () => api.benchHistory().then(setHistory, showError);
  useEffect(() => void reload(), [quick.phase]);

  const busy = quick.phase === 'running' || medium.phase === 'running';
  const last = quick.result ?? history[0];
  const calib = medium.result;

  return (
    <div class="bench" data-testid="bench-screen">
      <header class="page-head">
        <h1>Тест ПК</h1>
        <p class="muted">Процессор, память и диск измеряет программа, видеокарту — это окно. 1000 баллов — эталонный ПК.</p>
      </header>
      <div class="card-grid">
        <Card title="Быстрый тест" icon="bolt">
          <p class="muted">Около минуты: одно ядро и все ядра процессора, память, диск, затем графика.</p>
          {quick.phase === 'running' && (
            <div class="stack" data-testid="bench-progress">
              <ProgressBar value={quick.progress?.percent ?? 0} label={quick.progress?.step ?? 'Тест'} />
              <p class="muted">{quick.progress?.step ?? 'Начинаем…'}</p>
            </div>
          )}
          {quick.phase === 'failed' && <p class="notice--red">{errorText(quick.error)}</p>}
          <Button variant="primary" icon="play" busy={quick.phase === 'running'} disabled={busy} onClick={() => void quickBench.start()}>
            Запустить быстрый тест
          </Button>
        </Card>
        {last && <ResultCard result={last} title={quick.result ? 'Результат' : 'Последний результат'} />}
        <Card title="Калибровка оценок" icon="target">
          <p class="muted">Длинный тест (около минуты на процессор и полминуты на графику) уточняет оценки FPS всех игр под этот ПК.</p>
          {medium.phase === 'running' && (
            <ProgressBar value={medium.progress?.percent ?? 0} label={medium.progress?.step ?? 'Тест'} />
          )}
          {medium.phase === 'running' && <p class="muted">{medium.progress?.step}</p>}
          {medium.phase === 'failed' && <p class="notice--red">{errorText(medium.error)}</p>}
          {calib && <CalibrationCard calib={calib} />}
          <Button icon="target" busy={medium.phase === 'running'} disabled={busy} onClick={() => void mediumBench.start()}>
            Откалибровать
          </Button>
        </Card>
      </div>
      <Card title="История" icon="history">
        <History history={history} />
      </Card>
    </div>
  );
}
