// The driver survey, the Windows Update search and the installation on the
// shared job runner. All three read the same status route; its latest reply is
// kept here, so «Главная» and «Драйверы» show the same figures and leaving the
// screen while a search runs loses nothing.
import { api, ApiError, type DriversStatus } from '../api';
import { createJob, type JobStatus } from './jobs';

type Listener = (status: DriversStatus) => void;
let latest: DriversStatus | null = null;
const listeners = new Set<Listener>();

export function driversStatus(): DriversStatus | null {
  return latest;
}

export function onDriversStatus(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

async function read(): Promise<DriversStatus> {
  const status = await api.drivers();
  latest = status;
  for (const listener of listeners) listener(status);
  return status;
}

async function surveyStatus(): Promise<JobStatus<DriversStatus>> {
  const s = await read();
  return s.scanning ? { done: false, progress: { step: 'Проверяем драйверы…' } } : { done: true, result: s };
}

// `rescan` false: the first read starts a survey only when none has finished.
export const driverSurvey = createJob<{ rescan: boolean }, DriversStatus>({
  async start({ rescan }) {
    if (rescan) await api.driversRescan();
    return surveyStatus();
  },
  status: surveyStatus,
});

export const SEARCH_STEP = 'Ищем обновления в Центре обновления Windows — это может занять несколько минут…';

async function searchStatus(): Promise<JobStatus<DriversStatus>> {
  const s = await read();
  return s.wu.state === 'searching' ? { done: false, progress: { step: SEARCH_STEP } } : { done: true, result: s };
}

export const driverSearch = createJob<null, DriversStatus>({
  async start() {
    await api.driversSearch();
    return searchStatus();
  },
  status: searchStatus,
  intervalMs: 2000,
});

async function installStatus(): Promise<JobStatus<DriversStatus>> {
  const s = await read();
  return s.install.state === 'running'
    ? { done: false, progress: { step: s.install.log[s.install.log.length - 1] ?? 'Устанавливаем…' } }
    : { done: true, result: s };
}

// `ids` null follows an installation the program is already running (the
// window was reloaded meanwhile) without asking for another.
export const driverInstall = createJob<string[] | null, DriversStatus>({
  async start(ids) {
    if (ids === null) return installStatus();
    const started = await api.driversInstall(ids);
    const status = await installStatus();
    // Refused because one already runs: that one's progress is shown instead.
    if (!started && status.done) throw new ApiError('failure', 'Установку не удалось начать — обновите список и попробуйте снова.');
    return status;
  },
  status: installStatus,
  intervalMs: 1500,
});

// Tests start each case from nothing.
export function resetDriverJobs(): void {
  latest = null;
  for (const job of [driverSurvey, driverSearch, driverInstall]) job.reset();
}
