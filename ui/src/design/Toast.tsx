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

// Mounted once by the app shell; everything else calls toast().
export function Toaster({ queue = defaultQueue }: { queue?: ToastQueue }) {
  const [items, setItems] = useState(queue.visible);
  useEffect(() => queue.subscribe(setItems), [queue]);

  return (
    <div class="toaster" aria-live="polite" aria-relevant="additions">
      {items.map((item) => (
        <div
          key={item.id}
          class={`notice notice--${LOOK[item.tone].tone} toast`}
          role={item.tone === 'error' ? 'alert' : 'status'}
        >
          <Icon name={LOOK[item.tone].icon} class="toast__icon" />
          <p class="toast__text">{item.text}</p>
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
