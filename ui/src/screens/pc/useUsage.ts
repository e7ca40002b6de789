import { useEffect, useState } from 'preact/hooks';
import { api, type Usage } from '../../api';

export const USAGE_POLL_MS = 2000;

export interface UsageView {
  // The last sample that arrived; kept through a failed poll so the gauges
  // do not blink.
  usage: Usage | null;
  failed: boolean;
}

// Polls while the component using it is mounted and the window is in view.
// The next request is timed from the end of the last one, so a slow answer
// never stacks requests up.
export function useUsage(): UsageView {
  const [view, setView] = useState<UsageView>({ usage: null, failed: false });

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
        if (live) setView({ usage, failed: false });
      } catch {
        if (live) setView((prev) => ({ usage: prev.usage, failed: true }));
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
