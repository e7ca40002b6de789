import { useEffect, useState } from 'preact/hooks';
import { api, type Usage } from '../../api';

export const USAGE_POLL_MS = 2000;
// Five minutes of samples for the chart; older ones fall off the left.
export const HISTORY_SAMPLES = 150;

export interface Sample {
  // Seconds since the epoch, as the chart's x axis wants them.
  at: number;
  cpu: number | null;
  ram: number | null;
}

export interface UsageView {
  // The last sample that arrived; kept through a failed poll so the gauges
  // do not blink.
  usage: Usage | null;
  failed: boolean;
  // Oldest first, while the screen is open; a new screen starts empty.
  history: readonly Sample[];
}

export function addSample(history: readonly Sample[], usage: Usage, at: number): Sample[] {
  const next = [...history, { at, cpu: usage.cpu ?? null, ram: usage.ram ?? null }];
  return next.length > HISTORY_SAMPLES ? next.slice(next.length - HISTORY_SAMPLES) : next;
}

// Polls while the component using it is mounted and the window is in view.
// The next request is timed from the end of the last one, so a slow answer
// never stacks requests up.
export function useUsage(): UsageView {
  const [view, setView] = useState<UsageView>({ usage: null, failed: false, history: [] });

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let inFlight = false;

    const hidden = () => document.visibilityState === 'hidden';

    const poll = async () => {
      clearTimeout(timer);
      if (!live || inFlight || hidden()) return;
      inFlight = true;
      try {
        const usage = await api.usage();
        if (live) {
          setView((prev) => ({ usage, failed: false, history: addSample(prev.history, usage, Date.now() / 1000) }));
        }
      } catch {
        if (live) setView((prev) => ({ ...prev, failed: true }));
      } finally {
        inFlight = false;
      }
      if (live && !hidden()) timer = setTimeout(() => void poll(), USAGE_POLL_MS);
    };

    // Back in view: a fresh figure at once rather than one up to 2 s old.
    const onVisibility = () => {
      if (hidden()) clearTimeout(timer);
      else void poll();
    };

    document.addEventListener('visibilitychange', onVisibility);
    void poll();
    return () => {
      live = false;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, []);

  return view;
}
