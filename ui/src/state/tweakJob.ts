// The tweak batch on the shared job runner: one request that may take
// minutes (a restore point first). Leaving «Твики» meanwhile and coming back
// shows the same progress and the same answer; «Главная» starts the same
// job, so the two screens never send two batches side by side.
import { api, type TweaksReply } from '../api';
import { createJob } from './jobs';
import { snapshots } from './snapshot';

export interface Batch {
  enable: readonly string[];
  disable: readonly string[];
  restorePoint: boolean;
}

export const tweakBatch = createJob<Batch, TweaksReply>({
  async start({ enable, disable, restorePoint }) {
    try {
      const reply = await api.changeTweaks({ enable: [...enable], disable: [...disable], restorePoint });
      return { done: true, result: reply };
    } finally {
      // Even a failed call may have changed some of the tweaks before it broke.
      await snapshots.refresh();
    }
  },
});
