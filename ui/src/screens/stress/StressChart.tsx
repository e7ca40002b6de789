// One live chart of the stress test.
import { token, useChart } from '../../design/chart';

const HEIGHT = 160;

export interface Line {
  label: string;
  values: (number | null)[];
  color: string; // a design token name
}

export function StressChart({ title, times, lines, unit }: { title: string; times: number[]; lines: Line[]; unit: string }) {
  const box = useChart(
    {
      height: HEIGHT,
      width: 500,
      options: (axis) => ({
        scales: { x: { time: false } },
        axes: [{ ...axis, values: (_, ticks) => ticks.map((t) => `${Math.round(t)} с`) }, { ...axis, values: (_, ticks) => ticks.map((t) => `${Math.round(t)} ${unit}`) }],
        series: [{}, ...lines.map((l) => ({ label: l.label, stroke: token(l.color), width: 2 }))],
      }),
    },
    [times, ...lines.map((l) => l.values)],
    [times, lines],
  );

  return (
    <figure class="stress-chart" data-testid="stress-chart">
      <figcaption>{title}</figcaption>
      <div ref={box} class="stress-chart__plot" aria-hidden="true" />
    </figure>
  );
}
