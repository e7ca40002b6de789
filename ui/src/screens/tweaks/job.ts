// The tweak requests, on the shared job runner: a batch of tweaks and a
// restore point made on its own. Each is one request that may take minutes
// (a restore point first); leaving «Твики» meanwhile and coming back shows
// the same progress and the same answer. The screen lets only one of the
// two run at a time.
import { api, type TweaksReply } from '../../api';
import { createJob, useJob as useJobView } from '../../app/jobs';
import { showError } from '../../app/showError';
import { snapshots } from '../../app/snapshot';
import { toast } from '../../design';

export type ChangeKind = 'apply' | 'revert';

export interface Batch {
  kind: ChangeKind;
  ids: readonly string[];
  restorePoint: boolean;
}

export interface Outcome {
  kind: ChangeKind;
  reply: TweaksReply;
}

export const tweakBatch = createJob<Batch, Outcome>({
  async start({ kind, ids, restorePoint }) {
    try {
      const reply = await api.changeTweaks({
        enable: kind === 'apply' ? [...ids] : [],
        disable: kind === 'revert' ? [...ids] : [],
        restorePoint,
      });
      return { done: true, result: { kind, reply } };
    } finally {
      // Even a failed call may have changed some of the tweaks before it broke.
      await snapshots.refresh();
    }
  },
});

export const restorePointJob = createJob<null, boolean>({
  async start() {
    return { done: true, result: await api.restorePoint() };
  },
});

export type Running =
  | { kind: ChangeKind; count: number; restorePoint: boolean }
  | { kind: 'restore-point' };

export interface JobView {
  running: Running | null;
  outcome: Outcome | null;
}

// Resolves with the reply, or null when the call failed (already reported)
// or another request is still running.
export async function changeTweaks(
  kind: ChangeKind,
  ids: readonly string[],
  restorePoint: boolean,
): Promise<TweaksReply | null> {
  if (ids.length === 0 || restorePointJob.view.phase === 'running') return null;
  const outcome = await tweakBatch.start({ kind, ids, restorePoint });
  if (tweakBatch.view.phase === 'failed') {
    showError(tweakBatch.view.error);
    tweakBatch.dismiss();
  }
  return outcome?.reply ?? null;
}

export async function createRestorePoint(): Promise<void> {
  if (tweakBatch.view.phase === 'running') return;
  const made = await restorePointJob.start(null);
  if (restorePointJob.view.phase === 'failed') showError(restorePointJob.view.error);
  else if (made) toast('Точка восстановления Windows создана', 'success');
  else if (made === false) {
    toast(
      'Windows не создала точку восстановления. Проверьте, что защита системы включена для системного диска.',
      'error',
    );
  }
  restorePointJob.dismiss();
}

export function dismissOutcome(): void {
  tweakBatch.dismiss();
}

export function resetJob(): void {
  tweakBatch.reset();
  restorePointJob.reset();
}

export function useJob(): JobView {
  const batch = useJobView(tweakBatch);
  const point = useJobView(restorePointJob);
  let running: Running | null = null;
  if (point.phase === 'running') running = { kind: 'restore-point' };
  else if (batch.phase === 'running' && batch.args) {
    running = { kind: batch.args.kind, count: batch.args.ids.length, restorePoint: batch.args.restorePoint };
  }
  return { running, outcome: batch.phase === 'done' ? batch.result : null };
}
