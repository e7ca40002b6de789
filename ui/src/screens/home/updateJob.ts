// The update download as a job: started once, its progress polled from
// GET /api/update/status until the installer starts or the download fails.
import { api, ApiError, type DownloadState } from '../../api';
import { createJob } from '../../state/jobs';

export const updateDownload = createJob<void, DownloadState>({
  async start() {
    if (!(await api.updateInstall())) throw new ApiError('failure', 'Скачать обновление сейчас нельзя: оно уже скачивается или недоступно.');
    return { done: false, progress: { percent: 0, step: 'Скачиваем обновление…' } };
  },
  async status() {
    const s = await api.updateStatus();
    if (s.state === 'downloading') return { done: false, progress: { percent: s.progress, step: 'Скачиваем обновление…' } };
    return { done: true, result: s };
  },
  intervalMs: 500,
});
