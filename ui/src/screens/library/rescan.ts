// A new search of every launcher, on the shared job runner. The program
// answers the start at once and searches in the background; the snapshot's
// games_done says when it is over, so the snapshot is the status route.
import { api } from '../../api';
import { createJob } from '../../state/jobs';
import { SNAPSHOT_POLL_MS, snapshots } from '../../state/snapshot';
import { toast } from '../../design';
import { SEARCHING } from '../../games/library';

export const ALREADY_SEARCHING = 'Поиск игр уже идёт. Список обновится, когда он закончится.';

async function scanStatus() {
  await snapshots.refresh();
  const { snapshot, error } = snapshots.current;
  if (error) throw error;
  // How many games the finished scan listed.
  return snapshot?.games_done
    ? { done: true as const, result: snapshot.games.length }
    : { done: false as const, progress: { step: SEARCHING } };
}

export const gameScan = createJob<null, number>({
  async start() {
    // Refused: a scan is running already, and this press follows that one.
    if (!(await api.rescanGames()).ok) toast(ALREADY_SEARCHING, 'info');
    return scanStatus();
  },
  status: scanStatus,
  // The snapshot's own polling rhythm: the two land on the same loads.
  intervalMs: SNAPSHOT_POLL_MS,
});
