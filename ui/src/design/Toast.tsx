import { useEffect, useState } from 'preact/hooks';
import type { Tone } from './Badge';
import { Icon, type IconName } from './icons';
import { toasts as defaultQueue, type ToastQueue, type ToastTone } from './toastQueue';

// Each kind of toast has its icon and the status colour it is framed in.
const LOOK: Record<ToastTone, { icon: IconName; tone: Tone }> = {
  info: { icon: 'info', tone: 'blue' },
  success: { icon: 'check', tone: 'green' },
  warning: { icon: 'alert', tone: 'amber' },
  error: { icon: 'alert', tone: 'red' },
};

// Toasts sit at the bottom right, lifted above a screen's sticky action bar
// so they never cover its buttons; action errors stay in the bar itself.
function useBarClearance(): number {
  const [clearance, setClearance] = useState(0);
  useEffect(() => {
    if (typeof ResizeObserver === 'undefined') return;
    let observed: Element | null = null;
    const sizes = new ResizeObserver(() => measure());
    const measure = () => {
      const bar = document.querySelector('.action-bar');
      if (bar !== observed) {
        if (observed) sizes.unobserve(observed);
        if (bar) sizes.observe(bar);
        observed = bar;
      }
      setClearance(bar ? Math.max(0, window.innerHeight - bar.getBoundingClientRect().top) : 0);
    };
    // Screens come and go under the toaster: watch the document for a bar.
    const changes = new MutationObserver(measure);
    changes.observe(document.body, { childList: true, subtree: true });
    window.addEventListener('resize', measure);
    measure();
    return () => {
      sizes.disconnect();
      changes.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, []);
  return clearance;
}

// Mounted once by the app shell; everything else calls toast().
export function Toaster({ queue = defaultQueue }: { queue?: ToastQueue }) {
  const [items, setItems] = useState(queue.visible);
  useEffect(() => queue.subscribe(setItems), [queue]);
  const clearance = useBarClearance();

  return (
    <div
      class="toaster"
      aria-live="polite"
      aria-relevant="additions text"
      style={clearance > 0 ? { bottom: `${clearance + 16}px` } : undefined}
    >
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
