// Long work the program does for the user (a tweak batch, a game scan, and
// later benchmarks, cleaning, disk scans, driver searches, downloads), seen
// from the window. A job lives outside any screen: leaving a screen while it
// runs and coming back shows the same progress and the same answer, and a
// second press cannot start it twice. Its status route is polled only while
// some screen shows the job.
import { useEffect, useState } from 'preact/hooks';
import { ApiError } from '../api';

export interface JobProgress {
  // 0 to 100; absent for work that cannot say how far it is.
  percent?: number;
  // What is being done now, in Russian: «Ищем игры в Steam…».
  step?: string;
}

// What starting or polling says: still running (with how far), or finished
// with its result.
export type JobStatus<R> = { done: false; progress?: JobProgress } | { done: true; result: R };

export interface JobSpec<A, R> {
  // Begins the work. Work that is one request answers done with its result;
  // work the program carries on in the background answers not done, and
  // `status` is then polled until it says done.
  start(args: A): Promise<JobStatus<R>>;
  status?(args: A): Promise<JobStatus<R>>;
  // Asks the program to stop; the job still ends through `status`.
  cancel?(args: A): Promise<void>;
  // Time between the end of one status read and the next.
  intervalMs?: number;
}

export type JobPhase = 'idle' | 'running' | 'done' | 'failed';

export interface JobView<A, R> {
  phase: JobPhase;
  // What the running or last run was started with.
  args: A | null;
  progress: JobProgress | null;
  // Set in phase done.
  result: R | null;
  // Set in phase failed: what start or the status route threw.
  error: unknown;
  cancelling: boolean;
}

export interface Job<A, R> {
  readonly view: JobView<A, R>;
  readonly cancellable: boolean;
  // Resolves with the result, or null when the job was already running or
  // failed (the error is in the view). A job that polls resolves when a
  // screen has seen it to the end.
  start(args: A): Promise<R | null>;
  cancel(): Promise<void>;
  // Back to idle after a result or failure was read.
  dismiss(): void;
  subscribe(listener: (view: JobView<A, R>) => void): () => void;
  // Tests start each case from nothing.
  reset(): void;
}

export const JOB_POLL_MS = 1000;
// A status read that fails once (a busy machine) is tried again; this many
// in a row end the job as failed.
export const STATUS_FAILURES = 3;

const IDLE = {
  phase: 'idle',
  args: null,
  progress: null,
  result: null,
  error: null,
  cancelling: false,
} as const;

export function createJob<A, R>(spec: JobSpec<A, R>): Job<A, R> {
  let view: JobView<A, R> = IDLE;
  const listeners = new Set<(view: JobView<A, R>) => void>();
  let timer: ReturnType<typeof setTimeout> | undefined;
  let polling = false;
  let failures = 0;
  // Each run gets its own number, so a status read answered after a reset
  // or a newer run does not land in it.
  let run = 0;
  let settle: ((result: R | null) => void) | null = null;
  const interval = spec.intervalMs ?? JOB_POLL_MS;

  const set = (next: Partial<JobView<A, R>>) => {
    view = { ...view, ...next };
    for (const listener of listeners) listener(view);
  };

  const end = (next: Partial<JobView<A, R>>, result: R | null) => {
    clearTimeout(timer);
    set({ ...next, cancelling: false });
    settle?.(result);
    settle = null;
  };
  const fail = (error: unknown) => end({ phase: 'failed', error, result: null }, null);

  const apply = (status: JobStatus<R>) => {
    if (status.done) end({ phase: 'done', result: status.result, progress: null }, status.result);
    else if (status.progress) set({ progress: status.progress });
  };

  const schedule = () => {
    clearTimeout(timer);
    if (view.phase !== 'running' || !spec.status || listeners.size === 0 || polling) return;
    timer = setTimeout(() => void poll(run), interval);
  };

  const poll = async (mine: number) => {
    if (mine !== run || view.phase !== 'running' || !spec.status) return;
    polling = true;
    try {
      const status = await spec.status(view.args as A);
      failures = 0;
      if (mine === run) apply(status);
    } catch (error) {
      // "admin" and the like will not get better by asking again.
      const final = error instanceof ApiError && error.kind !== 'network';
      if (mine === run && (final || ++failures >= STATUS_FAILURES)) fail(error);
    } finally {
      polling = false;
    }
    if (mine === run) schedule();
  };

  return {
    get view() {
      return view;
    },
    cancellable: spec.cancel !== undefined,

    async start(args) {
      if (view.phase === 'running') return null;
      const mine = ++run;
      failures = 0;
      set({ ...IDLE, phase: 'running', args });
      const done = new Promise<R | null>((resolve) => (settle = resolve));
      try {
        const status = await spec.start(args);
        if (mine !== run) return null;
        apply(status);
        // A spec without a status route must finish in start.
        console.assert(status.done || spec.status !== undefined, 'a job without a status route did not finish');
      } catch (error) {
        if (mine === run) fail(error);
        return null;
      }
      schedule();
      return done;
    },

    async cancel() {
      if (view.phase !== 'running' || !spec.cancel || view.cancelling) return;
      set({ cancelling: true });
      try {
        await spec.cancel(view.args as A);
      } catch (error) {
        set({ cancelling: false });
        throw error;
      }
    },

    dismiss() {
      if (view.phase === 'done' || view.phase === 'failed') set({ ...IDLE });
    },

    subscribe(listener) {
      listeners.add(listener);
      // Coming back to a screen: the job may have ended meanwhile, so ask at once.
      if (view.phase === 'running' && spec.status && !polling && listeners.size === 1) void poll(run);
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0) clearTimeout(timer);
      };
    },

    reset() {
      run++;
      clearTimeout(timer);
      polling = false;
      settle = null;
      view = IDLE;
      listeners.clear();
    },
  };
}

// The job's view, kept current while the component is mounted; mounting is
// what keeps a polling job polled.
export function useJob<A, R>(job: Job<A, R>): JobView<A, R> {
  const [state, setState] = useState(job.view);
  useEffect(() => {
    setState(job.view);
    return job.subscribe(setState);
  }, [job]);
  return state;
}
