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

describe('ToastQueue piles', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('collapses the same message into one toast with a count, kept up from the last one', () => {
    vi.useFakeTimers();
    const queue = new ToastQueue(3);
    const id = queue.show('Нет связи', 'error');
    vi.advanceTimersByTime(7000);
    for (let i = 0; i < 4; i++) expect(queue.show('Нет связи', 'error')).toBe(id);
    expect(queue.visible).toEqual([expect.objectContaining({ text: 'Нет связи', count: 5 })]);
    vi.advanceTimersByTime(7000);
    expect(queue.visible).toHaveLength(1);
  });

  it('gathers a group into one toast naming each subject once', () => {
    const queue = new ToastQueue(3);
    const group = (subject: string) => ({
      key: 'launch',
      subject,
      summary: (names: readonly string[]) => `Не запустились: ${names.join(', ')}`,
    });
    queue.show('', 'error', group('Dota 2'));
    queue.show('Другое', 'error');
    queue.show('', 'error', group('Hades'));
    queue.show('', 'error', group('Dota 2'));
    expect(queue.visible.map((item) => [item.text, item.count])).toEqual([
      ['Не запустились: Dota 2, Hades', 3],
      ['Другое', 1],
    ]);
  });
});
