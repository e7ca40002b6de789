// The toast queue: short messages that answer an action («Твик применён»,
// an error text from the program). A few are shown at once; the rest wait
// their turn so a burst of errors never covers the screen.

export type ToastTone = 'info' | 'success' | 'warning' | 'error';

export interface ToastItem {
  id: number;
  text: string;
  tone: ToastTone;
  // How many times it was asked for while up or waiting; shown from 2 on.
  count: number;
  // For a group: the group's key and what it is about, in order of arrival.
  key?: string;
  subjects?: readonly string[];
}

// Toasts about the same kind of event (failed launches) pile into one that
// names each subject: «Не удалось запустить 3 игры: A, B, C».
export interface ToastGroup {
  key: string;
  subject: string;
  summary: (subjects: readonly string[]) => string;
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

  show(text: string, tone: ToastTone = 'info', group?: ToastGroup): number {
    // The same message again (a retried action failing again) or another of
    // its group is one toast with a count, not a stack of copies.
    const same = [...this.visibleItems, ...this.waiting].find((item) =>
      group ? item.key === group.key && item.tone === tone : item.key === undefined && item.text === text && item.tone === tone,
    );
    if (same) {
      const subjects = group && !same.subjects!.includes(group.subject) ? [...same.subjects!, group.subject] : same.subjects;
      this.replace({
        ...same,
        count: same.count + 1,
        subjects,
        text: group ? group.summary(subjects!) : same.text,
      });
      return same.id;
    }
    const item: ToastItem = group
      ? { id: this.nextId++, text: group.summary([group.subject]), tone, count: 1, key: group.key, subjects: [group.subject] }
      : { id: this.nextId++, text, tone, count: 1 };
    this.waiting.push(item);
    this.promote();
    return item.id;
  }

  // A toast that grew stays up for its full time again from now.
  private replace(next: ToastItem): void {
    const visible = this.visibleItems.some((item) => item.id === next.id);
    this.waiting = this.waiting.map((item) => (item.id === next.id ? next : item));
    if (!visible) return;
    this.visibleItems = this.visibleItems.map((item) => (item.id === next.id ? next : item));
    clearTimeout(this.timers.get(next.id));
    this.timers.set(next.id, setTimeout(() => this.dismiss(next.id), DURATION_MS[next.tone]));
    for (const listener of this.listeners) listener(this.visibleItems);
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

export function toast(text: string, tone: ToastTone = 'info', group?: ToastGroup): number {
  return toasts.show(text, tone, group);
}
