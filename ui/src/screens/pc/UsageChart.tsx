// Processor and memory load over the last minutes; a browser that cannot draw
// a canvas gets the summary line alone.
import type uPlot from 'uplot';
import { useChart } from '../../design/chart';
import { formatNumber, NBSP, percentText } from '../../design';
import type { Sample } from './useUsage';

const HEIGHT = 180;
const percent = (v: number) => percentText(Math.round(v));

function columns(history: readonly Sample[]): uPlot.AlignedData {
  return [history.map((s) => s.at), history.map((s) => s.cpu), history.map((s) => s.ram)];
}

// «процессор: в среднем 23 %, до 61 %»: what the chart shows, in words.
export function summarise(label: string, values: readonly (number | null)[]): string | null {
  const known = values.filter((v): v is number => v !== null);
  if (known.length === 0) return null;
  const mean = Math.round(known.reduce((sum, v) => sum + v, 0) / known.length);
  const peak = Math.round(Math.max(...known));
  return `${label}: в среднем ${percentText(mean)}, до ${percentText(peak)}`;
}

export function UsageChart({ history }: { history: readonly Sample[] }) {
  const box = useChart(
    {
      height: HEIGHT,
      width: 600,
      time: true,
      yTicks: percentText,
      yRange: [0, 100],
      zoom: false,
      lines: [
        { label: 'Процессор', color: '--accent', value: percent },
        { label: 'Память', color: '--status-blue', value: percent },
      ],
    },
    columns(history),
    [history],
  );

  const minutes = history.length < 2 ? 0 : (history.at(-1)!.at - history[0]!.at) / 60;
  const lines = [summarise('процессор', history.map((s) => s.cpu)), summarise('память', history.map((s) => s.ram))].filter(Boolean);
  return (
    <figure class="usage-chart" data-testid="usage-chart">
      <div ref={box} class="usage-chart__plot" aria-hidden="true" />
      <figcaption class="muted tnum">
        {lines.length === 0
          ? 'Собираем данные: график начнётся с первых замеров.'
          : `За ${minutes < 1 ? 'последнюю минуту' : `последние ${formatNumber(Math.ceil(minutes))}${NBSP}мин`} — ${lines.join('; ')}.`}
      </figcaption>
    </figure>
  );
}
