// The toast queue: short messages that answer an action («Твик применён»,
// an error text from the program). A few are shown at once; the rest wait
// their turn so a burst of errors never covers the screen.

export type ToastTone = 'info' | 'success' | 'warning' | 'error';

export interface ToastItem {
  id: number;
  text: string;
  tone: ToastTone;
}

export const MAX_VISIBLE_TOASTS = 3;

// Errors stay longer: they usually need reading, not just noticing.
const DURATION_MS: Record<ToastTone, number> = {
  info: 5000,
  success: 4000,
  warning: 8000,
  error: 8000,
};

type Listener = (visible: readonly ToastItem[]) => void;

export class ToastQueue {
  private visibleItems: ToastItem[] = [];
  private waiting: ToastItem[] = [];
  private readonly timers = new Map<number, ReturnType<typeof setTimeout>>();
  private readonly listeners = new Set<Listener>();
  private nextId = 1;

  constructor(private readonly maxVisible = MAX_VISIBLE_TOASTS) {}

  get visible(): readonly ToastItem[] {
    return this.visibleItems;
  }

  get waitingCount(): number {
    return this.waiting.length;
  }

  show(text: string, tone: ToastTone = 'info'): number {
    // The same message twice in a row (a retried action failing again) is
    // one toast, not a stack of copies.
    const same = [...this.visibleItems, ...this.waiting].find(
      (item) => item.text === text && item.tone === tone,
    );
    if (same) return same.id;
    const item = { id: this.nextId++, text, tone };
    this.waiting.push(item);
    this.promote();
    return item.id;
  }

  dismiss(id: number): void {
    clearTimeout(this.timers.get(id));
    this.timers.delete(id);
    const before = this.visibleItems.length + this.waiting.length;
    this.visibleItems = this.visibleItems.filter((item) => item.id !== id);
    this.waiting = this.waiting.filter((item) => item.id !== id);
    if (this.visibleItems.length + this.waiting.length === before) return;
    this.promote(true);
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private promote(changed = false): void {
    while (this.visibleItems.length < this.maxVisible && this.waiting.length > 0) {
      const item = this.waiting.shift()!;
      this.visibleItems = [...this.visibleItems, item];
      // A toast's time starts when it is seen, not when it was queued.
      this.timers.set(
        item.id,
        setTimeout(() => this.dismiss(item.id), DURATION_MS[item.tone]),
      );
      changed = true;
    }
    if (changed) for (const listener of this.listeners) listener(this.visibleItems);
  }
}

export const toasts = new ToastQueue();

export function toast(text: string, tone: ToastTone = 'info'): number {
  return toasts.show(text, tone);
}
