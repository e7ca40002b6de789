// The live charts' one set-up around uPlot: the library and its styles load
// with the first chart, never with the window; the axes and lines wear the
// design tokens; the plot follows its box's width. A screen says what to draw
// (lines, scales, tick labels), never how uPlot wants it. A browser that
// cannot draw a canvas gets no plot, and the chart's own words beside it say
// what it shows.
import { useEffect, useRef } from 'preact/hooks';
import type uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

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

export interface ChartLine {
  label: string;
  // A design token's name, e.g. '--accent'.
  color: string;
  // The legend's figure for a point ('—' where there is none); uPlot's own without it.
  value?: (v: number) => string;
}

// Read once, when the plot is made.
export interface ChartSetup {
  height: number;
  // Until the box has a width of its own.
  width: number;
  // An x of seconds since 1970, labelled as times of day, or plain numbers.
  time: boolean;
  // Tick labels; uPlot's own for an x without them.
  xTicks?: (t: number) => string;
  yTicks: (t: number) => string;
  yRange?: [number, number];
  // Whether dragging across the plot zooms into it (uPlot's default).
  zoom: boolean;
  lines: readonly ChartLine[];
}

// What uPlot is given for a setup, all but the size of the box.
export function chartOptions(setup: ChartSetup): Omit<uPlot.Options, 'width' | 'height'> {
  const grid = { stroke: token('--border'), width: 1 };
  const axis = { stroke: token('--text-muted'), grid, ticks: grid, font: `12px ${token('--font')}` };
  const labelled = (label: (t: number) => string): uPlot.Axis => ({ ...axis, values: (_, ticks) => ticks.map((t) => label(t)) });
  const line = ({ label, color, value }: ChartLine): uPlot.Series => ({
    label,
    stroke: token(color),
    width: 2,
    ...(value && { value: (_: uPlot, v: number | null) => (v == null ? '—' : value(v)) }),
  });
  return {
    ...(!setup.zoom && { cursor: { drag: { x: false, y: false } } }),
    scales: { x: { time: setup.time }, ...(setup.yRange && { y: { range: setup.yRange } }) },
    axes: [setup.xTicks ? labelled(setup.xTicks) : axis, labelled(setup.yTicks)],
    series: [{}, ...setup.lines.map(line)],
  };
}

// The box to give the plot's <div>; `data` is drawn again whenever `deps` change.
export function useChart(setup: ChartSetup, data: uPlot.AlignedData, deps: readonly unknown[]) {
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const latest = useRef(data);
  latest.current = data;
  const first = useRef(setup);

  useEffect(() => {
    let live = true;
    let sizes: ResizeObserver | undefined;
    if (!canDraw()) return;
    import('uplot')
      .then(({ default: UPlot }) => {
        const el = box.current;
        if (!live || !el) return;
        const { height, width } = first.current;
        plot.current = new UPlot({ ...chartOptions(first.current), width: el.clientWidth || width, height }, latest.current, el);
        if (typeof ResizeObserver !== 'undefined') {
          sizes = new ResizeObserver(() => plot.current?.setSize({ width: el.clientWidth, height }));
          sizes.observe(el);
        }
      })
      .catch(() => {
        // No plot: the words beside it still say it.
      });
    return () => {
      live = false;
      sizes?.disconnect();
      plot.current?.destroy();
      plot.current = null;
    };
  }, []);

  useEffect(() => {
    plot.current?.setData(latest.current);
  }, deps);

  return box;
}
