// The junk measurement and the cleaning on the shared job runner. The
// measurement fills in category by category; its latest figures are kept here
// so that leaving «Очистка» and coming back shows them at once.
import { api, type CleanReply, type JunkAmount } from '../../api';
import { createJob } from '../../state/jobs';

type Listener = (results: Record<string, JunkAmount>) => void;
let latest: Record<string, JunkAmount> = {};
const listeners = new Set<Listener>();

export function junkResults(): Record<string, JunkAmount> {
  return latest;
}

export function onJunkResults(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const CATEGORY_COUNT = 12;

async function scanStatus() {
  const status = await api.junkStatus();
  latest = status.results;
  for (const listener of listeners) listener(latest);
  const measured = Object.keys(status.results).length;
  return status.running
    ? { done: false as const, progress: { percent: Math.round((measured / CATEGORY_COUNT) * 100), step: 'Замеряем мусор…' } }
    : { done: true as const, result: measured };
}

export const junkScan = createJob<null, number>({
  async start() {
    await api.junkScan();
    return scanStatus();
  },
  status: scanStatus,
  intervalMs: 500,
});

export const junkClean = createJob<string[], CleanReply>({
  async start(ids) {
    return { done: true, result: await api.clean(ids) };
  },
});
