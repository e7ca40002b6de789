// One live chart of the stress test.
import { useChart, type ChartLine } from '../../design/chart';

const HEIGHT = 160;

export interface Line extends ChartLine {
  values: (number | null)[];
}

export function StressChart({ title, times, lines, unit }: { title: string; times: number[]; lines: Line[]; unit: string }) {
  const box = useChart(
    {
      height: HEIGHT,
      width: 500,
      time: false,
      xTicks: (t) => `${Math.round(t)} с`,
      yTicks: (t) => `${Math.round(t)} ${unit}`,
      zoom: true,
      lines,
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
