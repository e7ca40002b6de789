// The one tweak request that may run at a time. It lives outside the screen
// so that leaving «Твики» while a restore point is being made (minutes) and
// coming back shows the same progress and the same answer, and a second
// press cannot start a parallel request.
import { useEffect, useState } from 'preact/hooks';
import { api, type TweaksReply } from '../../api';
import { showError } from '../../app/showError';
import { snapshots } from '../../app/snapshot';
import { toast } from '../../design';

export type ChangeKind = 'apply' | 'revert';

export type Running =
  | { kind: ChangeKind; count: number; restorePoint: boolean }
  | { kind: 'restore-point' };

export interface Outcome {
  kind: ChangeKind;
  reply: TweaksReply;
}

export interface JobView {
  running: Running | null;
  outcome: Outcome | null;
}

let view: JobView = { running: null, outcome: null };
const listeners = new Set<(next: JobView) => void>();

function set(next: Partial<JobView>): void {
  view = { ...view, ...next };
  for (const listener of listeners) listener(view);
}

export function currentJob(): JobView {
  return view;
}

// Resolves with the reply, or null when the call failed (already reported)
// or another request is still running.
export async function changeTweaks(
  kind: ChangeKind,
  ids: readonly string[],
  restorePoint: boolean,
): Promise<TweaksReply | null> {
  if (view.running || ids.length === 0) return null;
  set({ running: { kind, count: ids.length, restorePoint }, outcome: null });
  let reply: TweaksReply | null = null;
  try {
    reply = await api.changeTweaks({
      enable: kind === 'apply' ? [...ids] : [],
      disable: kind === 'revert' ? [...ids] : [],
      restorePoint,
    });
  } catch (error) {
    showError(error);
  }
  // Even a failed call may have changed some of the tweaks before it broke.
  await snapshots.refresh();
  set({ running: null, outcome: reply ? { kind, reply } : null });
  return reply;
}

export async function createRestorePoint(): Promise<void> {
  if (view.running) return;
  set({ running: { kind: 'restore-point' }, outcome: null });
  try {
    if (await api.restorePoint()) {
      toast('Точка восстановления Windows создана', 'success');
    } else {
      toast(
        'Windows не создала точку восстановления. Проверьте, что защита системы включена для системного диска.',
        'error',
      );
    }
  } catch (error) {
    showError(error);
  } finally {
    set({ running: null });
  }
}

export function dismissOutcome(): void {
  set({ outcome: null });
}

// Tests start each case from nothing.
export function resetJob(): void {
  view = { running: null, outcome: null };
}

export function useJob(): JobView {
  const [state, setState] = useState(view);
  useEffect(() => {
    setState(view);
    listeners.add(setState);
    return () => void listeners.delete(setState);
  }, []);
  return state;
}
