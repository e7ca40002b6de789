// Processor and memory load over the last minutes, drawn by uPlot. The
// library loads with the chart, not with the window, and a browser that
// cannot draw a canvas gets the summary line alone.
import { useEffect, useRef } from 'preact/hooks';
import type uPlot from 'uplot';
import { formatNumber, NBSP, percentText } from '../../design';
import type { Sample } from './useUsage';
import 'uplot/dist/uPlot.min.css';

const HEIGHT = 180;

function token(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function canDraw(): boolean {
  try {
    return document.createElement('canvas').getContext('2d') !== null;
  } catch {
    return false;
  }
}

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
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const latest = useRef(history);
  latest.current = history;

  useEffect(() => {
    let live = true;
    let sizes: ResizeObserver | undefined;
    if (!canDraw()) return;
    import('uplot')
      .then(({ default: UPlot }) => {
        const el = box.current;
        if (!live || !el) return;
        const grid = { stroke: token('--border'), width: 1 };
        const axis = { stroke: token('--text-muted'), grid, ticks: grid, font: `12px ${token('--font')}` };
        plot.current = new UPlot(
          {
            width: el.clientWidth || 600,
            height: HEIGHT,
            legend: { show: true },
            cursor: { drag: { x: false, y: false } },
            scales: { x: { time: true }, y: { range: [0, 100] } },
            axes: [axis, { ...axis, values: (_, ticks) => ticks.map((t) => percentText(t)) }],
            series: [
              {},
              { label: 'Процессор', stroke: token('--accent'), width: 2, value: (_, v) => (v == null ? '—' : percentText(Math.round(v))) },
              { label: 'Память', stroke: token('--status-blue'), width: 2, value: (_, v) => (v == null ? '—' : percentText(Math.round(v))) },
            ],
          },
          columns(latest.current),
          el,
        );
        if (typeof ResizeObserver !== 'undefined') {
          sizes = new ResizeObserver(() => plot.current?.setSize({ width: el.clientWidth, height: HEIGHT }));
          sizes.observe(el);
        }
      })
      .catch(() => {
        // No canvas here: the summary below still says it in words.
      });
    return () => {
      live = false;
      sizes?.disconnect();
      plot.current?.destroy();
      plot.current = null;
    };
  }, []);

  useEffect(() => {
    plot.current?.setData(columns(history));
  }, [history]);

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
