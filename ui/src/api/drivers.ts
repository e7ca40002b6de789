// The driver survey by device kind, devices Windows reports with a problem, the
// Windows Update search for driver updates and their installation.
import { count, finite, isObject, list, strings, text } from './decoders';
import type { Transport } from './transport';

// "ok", "check" (worth a look), "old", "bad" (the basic Windows driver).
export type DriverStatus = 'ok' | 'check' | 'old' | 'bad';

export interface DriverEntry {
  name: string;
  version: string;
  provider: string;
  // day.month.year, empty without a date.
  date: string;
  age_days: number | null;
  status: DriverStatus;
  note: string;
  // Graphics entries only: "nvidia", "amd", "intel" or empty.
  vendor: string;
  link_title: string;
  link: string;
  // NVIDIA's own short version (560.94).
  pretty: string;
}

export interface DriverGroup {
  id: string;
  title: string;
  icon: string;
  items: DriverEntry[];
}

export interface ProblemDevice {
  name: string;
  cls: string;
  code: number;
  text: string;
}

export interface DriverUpdate {
  id: string;
  title: string;
  cls: string;
  maker: string;
  model: string;
  date: string;
  // Bytes to download at most.
  size: number;
  gpu: boolean;
}

export type SearchState = 'idle' | 'searching' | 'done' | 'error';
export type InstallState = 'idle' | 'running' | 'done' | 'error';

export interface DriversStatus {
  scanning: boolean;
  // A survey has finished at least once.
  ready: boolean;
  groups: DriverGroup[];
  problems: ProblemDevice[];
  wu: { state: SearchState; updates: DriverUpdate[]; error: string };
  install: { state: InstallState; log: string[]; reboot: boolean };
}

const STATUSES: readonly DriverStatus[] = ['ok', 'check', 'old', 'bad'];

function oneOf<T extends string>(value: unknown, allowed: readonly T[], otherwise: T): T {
  return allowed.includes(value as T) ? (value as T) : otherwise;
}

export function readDriver(raw: unknown): DriverEntry | null {
  if (!isObject(raw) || typeof raw.name !== 'string') return null;
  const age = finite(raw.age_days);
  return {
    name: raw.name,
    version: text(raw.version),
    provider: text(raw.provider),
    date: text(raw.date),
    age_days: age === null ? null : Math.max(0, Math.floor(age)),
    // An unknown status is shown as one to check rather than as fine.
    status: oneOf(raw.status, STATUSES, 'check'),
    note: text(raw.note),
    vendor: text(raw.vendor),
    link_title: text(raw.link_title),
    link: text(raw.link),
    pretty: text(raw.pretty),
  };
}

function readGroup(raw: unknown): DriverGroup | null {
  if (!isObject(raw) || typeof raw.id !== 'string') return null;
  return { id: raw.id, title: text(raw.title) || raw.id, icon: text(raw.icon), items: list(raw.items, readDriver) };
}

function readProblem(raw: unknown): ProblemDevice | null {
  if (!isObject(raw)) return null;
  return { name: text(raw.name), cls: text(raw.class), code: count(raw.code), text: text(raw.text) };
}

function readUpdate(raw: unknown): DriverUpdate | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  return {
    id: raw.id,
    title: text(raw.title),
    cls: text(raw.cls),
    maker: text(raw.maker),
    model: text(raw.model),
    date: text(raw.date),
    size: count(raw.size),
    gpu: raw.gpu === true,
  };
}

export function readDrivers(reply: Record<string, unknown>): DriversStatus {
  const wu = isObject(reply.wu) ? reply.wu : {};
  const install = isObject(reply.install) ? reply.install : {};
  return {
    scanning: reply.scanning === true,
    ready: reply.ready === true,
    groups: list(reply.groups, readGroup),
    problems: list(reply.problems, readProblem),
    wu: {
      state: oneOf(wu.state, ['idle', 'searching', 'done', 'error'] as const, 'idle'),
      updates: list(wu.updates, readUpdate),
      error: text(wu.error),
    },
    install: {
      state: oneOf(install.state, ['idle', 'running', 'done', 'error'] as const, 'idle'),
      log: strings(install.log),
      reboot: install.reboot === true,
    },
  };
}

export function driverRoutes(t: Transport) {
  return {
    // The first read starts the survey; later ones only report.
    async drivers(): Promise<DriversStatus> {
      return readDrivers(await t.get('/api/drivers'));
    },

    async driversRescan(): Promise<void> {
      await t.post('/api/drivers/rescan');
    },

    async driversSearch(): Promise<void> {
      await t.post('/api/drivers/wu_search');
    },

    // False: an installation is already running, or nothing was chosen.
    // Throws ApiError "admin" while the program is not elevated.
    async driversInstall(ids: string[]): Promise<boolean> {
      return (await t.lenient('POST', '/api/drivers/wu_install', { ids })).ok === true;
    },

    async openDeviceManager(): Promise<void> {
      await t.post('/api/devmgmt');
    },

    // Only the addresses the program knows (the vendors' driver pages) are
    // opened; for any other it answers false.
    async openUrl(url: string): Promise<boolean> {
      return (await t.lenient('POST', '/api/open_url', { url })).ok === true;
    },
  };
}

export type DriverRoutes = ReturnType<typeof driverRoutes>;
