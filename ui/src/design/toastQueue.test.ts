import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ToastQueue } from './toastQueue';

describe('ToastQueue', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const texts = (queue: ToastQueue) => queue.visible.map((item) => item.text);

  it('shows a few at once and lets the rest wait their turn', () => {
    const queue = new ToastQueue(2);
    const first = queue.show('Один');
    queue.show('Два');
    queue.show('Три');
    expect(texts(queue)).toEqual(['Один', 'Два']);
    expect(queue.waitingCount).toBe(1);

    queue.dismiss(first);
    expect(texts(queue)).toEqual(['Два', 'Три']);
    expect(queue.waitingCount).toBe(0);
  });

  it('times a toast from when it is seen, and keeps errors longer', () => {
    const queue = new ToastQueue(1);
    queue.show('Готово', 'success');
    queue.show('Не удалось', 'error');
    vi.advanceTimersByTime(4000);
    // The success toast went; the error only now became visible.
    expect(texts(queue)).toEqual(['Не удалось']);
    vi.advanceTimersByTime(5000);
    expect(texts(queue)).toEqual(['Не удалось']);
    vi.advanceTimersByTime(3000);
    expect(texts(queue)).toEqual([]);
  });

  it('does not stack copies of the same message', () => {
    const queue = new ToastQueue(3);
    const a = queue.show('Нет связи', 'error');
    const b = queue.show('Нет связи', 'error');
    expect(b).toBe(a);
    expect(texts(queue)).toEqual(['Нет связи']);
  });

  it('tells listeners about each change and ignores unknown ids', () => {
    const queue = new ToastQueue(3);
    const listener = vi.fn();
    queue.subscribe(listener);
    const id = queue.show('Один');
    queue.dismiss(id);
    queue.dismiss(id);
    expect(listener.mock.calls.map(([visible]) => visible.length)).toEqual([1, 0]);
  });
});
