import type uPlot from 'uplot';
import { afterEach, describe, expect, it } from 'vitest';
import { chartOptions, type ChartSetup } from './chart';

const TOKENS = { '--accent': '#58a6ff', '--border': '#30363d', '--text-muted': '#8b949e', '--font': 'Inter' };

// The formatters take the plot as their first argument and never read it.
const plot = null as unknown as uPlot;
const labels = (axis: uPlot.Axis | undefined, ticks: number[]) =>
  (axis?.values as ((u: uPlot, t: number[]) => string[]) | undefined)?.(plot, ticks);

describe('chartOptions', () => {
  afterEach(() => {
    for (const name of Object.keys(TOKENS)) document.documentElement.style.removeProperty(name);
  });

  const setup = (fields: Partial<ChartSetup>): ChartSetup => ({
    height: 100,
    width: 100,
    time: false,
    yTicks: (t) => `${t} %`,
    zoom: true,
    lines: [{ label: 'Процессор', color: '--accent' }],
    ...fields,
  });

  it('draws the lines and axes in the design tokens, with the screen’s tick labels', () => {
    for (const [name, value] of Object.entries(TOKENS)) document.documentElement.style.setProperty(name, value);
    const options = chartOptions(setup({ xTicks: (t) => `${t} с` }));
    expect(options.series).toEqual([{}, { label: 'Процессор', stroke: '#58a6ff', width: 2 }]);
    expect(options.axes?.[1]).toMatchObject({ stroke: '#8b949e', grid: { stroke: '#30363d', width: 1 }, font: '12px Inter' });
    expect(labels(options.axes?.[0], [0, 30])).toEqual(['0 с', '30 с']);
    expect(labels(options.axes?.[1], [50])).toEqual(['50 %']);
    expect(options.scales).toEqual({ x: { time: false } });
    expect(options.cursor).toBeUndefined();
  });

  it('keeps uPlot’s time labels, fixes the range, turns zoom off and says «—» for a missing point', () => {
    const options = chartOptions(
      setup({ time: true, yRange: [0, 100], zoom: false, lines: [{ label: 'Память', color: '--accent', value: (v) => `${Math.round(v)} %` }] }),
    );
    expect(options.axes?.[0]?.values).toBeUndefined();
    expect(options.scales).toEqual({ x: { time: true }, y: { range: [0, 100] } });
    expect(options.cursor).toEqual({ drag: { x: false, y: false } });
    const value = options.series[1]!.value as (u: uPlot, v: number | null) => string;
    expect([value(plot, 12.6), value(plot, null)]).toEqual(['13 %', '—']);
  });
});
