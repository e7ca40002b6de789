// «Стресс-тест»: full load for 1 to 30 minutes with live charts; the program
// loads the processor and watches the sensors, this window loads the graphics
// card for as long as the test runs. At 87 °C on the graphics card the
// program stops the test by itself.
import { useEffect, useRef, useState } from 'preact/hooks';
import { api, type StressRecord } from '../../api';
import { showError } from '../../state/showError';
import { Button, Card, formatNumber, plural } from '../../design';
import { gpuLoad } from '../../pc/webgl';
import { StressChart, type Line } from './StressChart';
import './stress.css';

const POLL_MS = 2000;
const SECONDS = ['секунда', 'секунды', 'секунд'] as const;

export default function StressScreen() {
  const [record, setRecord] = useState<StressRecord | null>(null);
  const [minutes, setMinutes] = useState(10);
  const [cpu, setCpu] = useState(true);
  const [starting, setStarting] = useState(false);
  const running = useRef(false);

  const poll = () =>
    api.stress().then((r) => {
      setRecord(r);
      running.current = r.running;
      return r;
    }, showError);

  useEffect(() => {
    void poll();
    const timer = setInterval(() => void poll(), POLL_MS);
    return () => {
      clearInterval(timer);
      running.current = false;
    };
  }, []);

  const start = async () => {
    setStarting(true);
    try {
      if (await api.stressStart(minutes, cpu)) {
        const r = await poll();
        if (r && r.running) gpuLoad(() => running.current);
      }
    } catch (error) {
      showError(error);
    } finally {
      setStarting(false);
    }
  };
  const stop = () => api.stressStop().then(() => void poll(), showError);

  const samples = record?.samples ?? [];
  const times = samples.map((s) => s.t);
  const gpuLines = (pick: (g: NonNullable<(typeof samples)[number]['gpu']>) => number | null) =>
    samples.map((s) => (s.gpu ? pick(s.gpu) : null));
  const hasGpu = samples.some((s) => s.gpu && s.gpu.temp !== null);
  const charts: { title: string; unit: string; lines: Line[] }[] = [
    { title: 'Загрузка процессора', unit: '%', lines: [{ label: 'Процессор', values: samples.map((s) => s.cpu), color: '--accent' }] },
    { title: 'Частота процессора', unit: 'МГц', lines: [{ label: 'Частота', values: samples.map((s) => s.freq), color: '--status-blue' }] },
  ];
  if (hasGpu) {
    charts.push(
      { title: 'Температура видеокарты', unit: '°C', lines: [{ label: 'Температура', values: gpuLines((g) => g.temp), color: '--status-red' }] },
      {
        title: 'Видеокарта: загрузка и вентилятор',
        unit: '%',
        lines: [
          { label: 'Загрузка', values: gpuLines((g) => g.util), color: '--accent' },
          { label: 'Вентилятор', values: gpuLines((g) => g.fan), color: '--status-blue' },
        ],
      },
      { title: 'Видеокарта: мощность', unit: 'Вт', lines: [{ label: 'Мощность', values: gpuLines((g) => g.power), color: '--status-amber' }] },
      { title: 'Видеокарта: частота', unit: 'МГц', lines: [{ label: 'Частота', values: gpuLines((g) => g.clock), color: '--status-green' }] },
    );
  }

  return (
    <div class="stress" data-testid="stress-screen">
      <header class="page-head">
        <h1>Стресс-тест</h1>
        <p class="muted">Полная нагрузка на выбранное время. При 87 °C на видеокарте тест остановится сам.</p>
      </header>
      <Card title="Нагрузка" icon="bolt">
        <div class="toolbar">
          <label>
            Длительность, минут{' '}
            <input
              type="number"
              min={1}
              max={30}
              value={minutes}
              disabled={record?.running}
              data-testid="stress-minutes"
              onInput={(e) => setMinutes(Math.max(1, Math.min(30, Math.trunc(Number(e.currentTarget.value)) || 1)))}
            />
          </label>
          <label>
            <input type="checkbox" checked={cpu} disabled={record?.running} onChange={(e) => setCpu(e.currentTarget.checked)} /> Нагружать процессор
          </label>
          {record?.running ? (
            <Button variant="danger" icon="close" onClick={() => void stop()}>
              Остановить
            </Button>
          ) : (
            <Button variant="primary" icon="play" busy={starting} onClick={() => void start()}>
              Запустить
            </Button>
          )}
        </div>
        {record?.running && (
          <p class="tnum" data-testid="stress-left">
            Идёт тест: осталось {plural(record.left ?? 0, SECONDS)}.
          </p>
        )}
        {record && !record.running && record.reason && (
          <p class="notice--blue" data-testid="stress-reason">
            {record.reason}
            {record.max_temp ? `. Максимум видеокарты: ${formatNumber(record.max_temp)} °C.` : '.'}
          </p>
        )}
        {samples.length > 0 && !hasGpu && <p class="muted">Датчики видеокарты недоступны: температура не отслеживается.</p>}
      </Card>
      {samples.length > 0 && (
        <div class="card-grid">
          {charts.map((c) => (
            <Card key={c.title}>
              <StressChart title={c.title} unit={c.unit} times={times} lines={c.lines} />
            </Card>
          ))}
        </div>
      )}
    </div>
  );
}
