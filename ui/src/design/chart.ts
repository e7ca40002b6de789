// The live charts' one set-up around uPlot: the library and its styles load
// with the first chart, never with the window; the axes wear the design
// tokens; the plot follows its box's width. A browser that cannot draw a
// canvas gets no plot, and the chart's own words beside it say what it shows.
import { useEffect, useRef } from 'preact/hooks';
import type uPlot from 'uplot';
import 'uplot/dist/uPlot.min.css';

export function token(name: string): string {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function canDraw(): boolean {
  try {
    return document.createElement('canvas').getContext('2d') !== null;
  } catch {
    return false;
  }
}

export interface ChartSetup {
  height: number;
  // Until the box has a width of its own.
  width: number;
  // Read once, when the plot is made; `axis` is the shared axis style.
  options: (axis: uPlot.Axis) => Omit<uPlot.Options, 'width' | 'height'>;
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
        const { height, width, options } = first.current;
        const grid = { stroke: token('--border'), width: 1 };
        const axis = { stroke: token('--text-muted'), grid, ticks: grid, font: `12px ${token('--font')}` };
        plot.current = new UPlot({ ...options(axis), width: el.clientWidth || width, height }, latest.current, el);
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
