import type { RefObject } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { Tone } from './Badge';
import { Icon, type IconName } from './icons';
import { OBSTACLES, placeToaster } from './toastPlace';
import { toasts as defaultQueue, type ToastQueue, type ToastTone } from './toastQueue';

// Each kind of toast has its icon and the status colour it is framed in.
const LOOK: Record<ToastTone, { icon: IconName; tone: Tone }> = {
  info: { icon: 'info', tone: 'blue' },
  success: { icon: 'check', tone: 'green' },
  warning: { icon: 'alert', tone: 'amber' },
  error: { icon: 'alert', tone: 'red' },
};

// Toasts sit at the bottom right, lifted to the lowest place in their column
// where they cover no action bar and no primary button (toastPlace.ts);
// action errors stay in the bar itself. Screens, scrolling and the toasts'
// own height move that place, so it is measured again once a frame after any.
const GAP = 24; // the corner's margin, --space-5

function useClearPlace(toaster: RefObject<HTMLDivElement | null>): number {
  const [bottom, setBottom] = useState(GAP);
  useEffect(() => {
    let frame = 0;
    const measure = () => {
      frame = 0;
      const own = toaster.current;
      if (!own) return;
      const stack = own.getBoundingClientRect();
      const obstacles = [...document.querySelectorAll(OBSTACLES)]
        .filter((e) => !own.contains(e))
        .map((e) => e.getBoundingClientRect());
      setBottom(placeToaster({ width: window.innerWidth, height: window.innerHeight }, stack, stack.height, obstacles, GAP));
    };
    const soon = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    const changes = new MutationObserver(soon);
    changes.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['class'] });
    const sizes = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(soon);
    if (toaster.current) sizes?.observe(toaster.current);
    window.addEventListener('resize', soon);
    document.addEventListener('scroll', soon, { capture: true, passive: true });
    measure();
    return () => {
      if (frame) cancelAnimationFrame(frame);
      changes.disconnect();
      sizes?.disconnect();
      window.removeEventListener('resize', soon);
      document.removeEventListener('scroll', soon, { capture: true });
    };
  }, [toaster]);
  return bottom;
}

// Mounted once by the app shell; everything else calls toast().
export function Toaster({ queue = defaultQueue }: { queue?: ToastQueue }) {
  const [items, setItems] = useState(queue.visible);
  useEffect(() => queue.subscribe(setItems), [queue]);
  const own = useRef<HTMLDivElement>(null);
  const bottom = useClearPlace(own);

  return (
    <div ref={own} class="toaster" aria-live="polite" aria-relevant="additions text" style={{ bottom: `${bottom}px` }}>
      {items.map((item) => (
        <div
          key={item.id}
          class={`notice notice--${LOOK[item.tone].tone} toast`}
          role={item.tone === 'error' ? 'alert' : 'status'}
        >
          <Icon name={LOOK[item.tone].icon} class="toast__icon" />
          <p class="toast__text">{item.text}</p>
          {item.count > 1 && !item.subjects && (
            <span class="toast__count tnum" aria-label={`повторилось ${item.count} раза`}>
              ×{item.count}
            </span>
          )}
          <button
            type="button"
            class="notice__close"
            aria-label="Закрыть уведомление"
            onClick={() => queue.dismiss(item.id)}
          >
            <Icon name="close" size={16} />
          </button>
        </div>
      ))}
    </div>
  );
}
