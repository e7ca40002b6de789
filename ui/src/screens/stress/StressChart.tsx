// One live chart of the stress test, drawn by uPlot (loaded with the chart).
import { useEffect, useRef } from 'preact/hooks';
import type uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

const HEIGHT = 160;

function token(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

export interface Line {
  label: string;
  values: (number | null)[];
  color: string; // a design token name
}

export function StressChart({ title, times, lines, unit }: { title: string; times: number[]; lines: Line[]; unit: string }) {
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const data = useRef<uPlot.AlignedData>([times, ...lines.map((l) => l.values)]);
  data.current = [times, ...lines.map((l) => l.values)];

  useEffect(() => {
    let live = true;
    import('uplot')
      .then(({ default: UPlot }) => {
        const el = box.current;
        if (!live || !el) return;
        const grid = { stroke: token('--border'), width: 1 };
        const axis = { stroke: token('--text-muted'), grid, ticks: grid, font: `12px ${token('--font')}` };
        plot.current = new UPlot(
          {
            width: el.clientWidth || 500,
            height: HEIGHT,
            scales: { x: { time: false } },
            axes: [{ ...axis, values: (_, ticks) => ticks.map((t) => `${Math.round(t)} с`) }, { ...axis, values: (_, ticks) => ticks.map((t) => `${Math.round(t)} ${unit}`) }],
            series: [{}, ...lines.map((l) => ({ label: l.label, stroke: token(l.color), width: 2 }))],
          },
          data.current,
          el,
        );
      })
      .catch(() => {
        // No canvas: the figures beside the chart still say it.
      });
    return () => {
      live = false;
      plot.current?.destroy();
      plot.current = null;
    };
  }, []);

  useEffect(() => {
    plot.current?.setData(data.current);
  }, [times, lines]);

  return (
    <figure class="stress-chart" data-testid="stress-chart">
      <figcaption>{title}</figcaption>
      <div ref={box} class="stress-chart__plot" aria-hidden="true" />
    </figure>
  );
}
