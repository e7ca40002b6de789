import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, MESSAGES } from '../api';
import { deferred } from '../testing/program';
import { createJob, JOB_POLL_MS, STATUS_FAILURES, type JobStatus, type JobView } from './jobs';

describe('createJob', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const tick = (ms = JOB_POLL_MS) => vi.advanceTimersByTimeAsync(ms);

  // A background job whose status answers from a script, one entry per read.
  function polled(statuses: (JobStatus<string> | Error)[]) {
    const status = vi.fn(async () => {
      const next = statuses.shift() ?? { done: false };
      if (next instanceof Error) throw next;
      return next;
    });
    const job = createJob<number, string>({
      start: async () => ({ done: false, progress: { step: 'начали' } }),
      status,
      cancel: vi.fn(async () => {}),
    });
    const seen: JobView<number, string>[] = [];
    return { job, status, seen, watch: () => job.subscribe((view) => seen.push(view)) };
  }

  it('finishes one-request work in start, and runs one at a time', async () => {
    const reply = deferred<JobStatus<string>>();
    const start = vi.fn(() => reply.promise);
    const job = createJob<number, string>({ start });
    const first = job.start(1);
    expect(job.view).toMatchObject({ phase: 'running', args: 1 });
    await expect(job.start(2)).resolves.toBeNull();
    expect(start).toHaveBeenCalledTimes(1);

    reply.resolve({ done: true, result: 'готово' });
    await expect(first).resolves.toBe('готово');
    expect(job.view).toMatchObject({ phase: 'done', result: 'готово', args: 1 });
    job.dismiss();
    expect(job.view.phase).toBe('idle');
  });

  it('keeps what start threw as the failure', async () => {
    const job = createJob<null, string>({
      start: async () => {
        throw new ApiError('admin', MESSAGES.admin);
      },
    });
    await expect(job.start(null)).resolves.toBeNull();
    expect(job.view).toMatchObject({ phase: 'failed', error: { kind: 'admin' } });
  });

  it('polls the status with progress while shown, pauses while not, and catches up when shown again', async () => {
    const { job, status, seen, watch } = polled([
      { done: false, progress: { percent: 40, step: 'Steam' } },
      { done: true, result: 'найдено 6' },
    ]);
    const unwatch = watch();
    const result = job.start(7);
    await tick(0);
    expect(job.view.progress).toEqual({ step: 'начали' });

    await tick();
    expect(status).toHaveBeenCalledWith(7);
    expect(job.view.progress).toEqual({ percent: 40, step: 'Steam' });

    unwatch();
    await tick(10 * JOB_POLL_MS);
    expect(status).toHaveBeenCalledTimes(1);
    expect(job.view.phase).toBe('running');

    // Coming back asks at once rather than after a whole interval.
    watch();
    await tick(0);
    await expect(result).resolves.toBe('найдено 6');
    expect(status).toHaveBeenCalledTimes(2);
    expect(seen.at(-1)).toMatchObject({ phase: 'done', result: 'найдено 6', progress: null });
    await tick(5 * JOB_POLL_MS);
    expect(status).toHaveBeenCalledTimes(2);
  });

  it('rides out a lost status read or two, but not a refusal', async () => {
    const lost = () => new ApiError('network', MESSAGES.network);
    const shaky = polled([...Array(STATUS_FAILURES - 1).fill(0).map(lost), { done: true, result: 'да' }]);
    shaky.watch();
    const result = shaky.job.start(1);
    await tick(STATUS_FAILURES * JOB_POLL_MS);
    await expect(result).resolves.toBe('да');

    const down = polled(Array(STATUS_FAILURES).fill(0).map(lost));
    down.watch();
    void down.job.start(1);
    await tick(STATUS_FAILURES * JOB_POLL_MS);
    expect(down.job.view).toMatchObject({ phase: 'failed', error: { kind: 'network' } });

    const refused = polled([new ApiError('failure', 'Сканирование прервано')]);
    refused.watch();
    void refused.job.start(1);
    await tick();
    expect(refused.job.view).toMatchObject({ phase: 'failed', error: { message: 'Сканирование прервано' } });
  });

  it('cancel asks the program once and the job still ends through its status', async () => {
    const { job, watch } = polled([{ done: false }, { done: true, result: 'остановлено' }]);
    watch();
    const result = job.start(3);
    await tick(0);
    await job.cancel();
    await job.cancel();
    expect(job.cancellable).toBe(true);
    expect(job.view.cancelling).toBe(true);
    await tick(2 * JOB_POLL_MS);
    await expect(result).resolves.toBe('остановлено');
    expect(job.view.cancelling).toBe(false);
  });
});
