// The disk scan on the shared job runner: the program walks the drive in the
// background and the status route says how far it got.
import { api } from '../../api';
import { createJob } from '../../state/jobs';
import { plural } from '../../design';

export const FILES = ['файл', 'файла', 'файлов'] as const;

async function scanStatus() {
  const s = await api.diskStatus();
  return s.running
    ? { done: false as const, progress: { step: `${plural(s.files, FILES)} · ${s.current}` } }
    : { done: true as const, result: s.drive ?? '' };
}

export const diskScan = createJob<string, string>({
  async start(drive) {
    await api.diskScan(drive);
    return scanStatus();
  },
  status: scanStatus,
  intervalMs: 700,
});
