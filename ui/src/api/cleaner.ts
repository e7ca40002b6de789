// The cleaner: junk categories with their measurement and cleaning, the disk
// analyser's drives, scan and folder tree, and the memory status with its purges.
import { count, finite, isObject, list, text, type Json } from './decoders';
import type { Transport } from './transport';

export interface JunkCategory {
  id: string;
  title: string;
  icon: string;
  desc: string;
  risk: number;
  default: boolean;
  note: string | null;
  admin: boolean;
}

export interface JunkAmount {
  size: number;
  count: number;
}

export interface JunkStatus {
  running: boolean;
  results: Record<string, JunkAmount>;
}

export interface CleanReply {
  freed: number;
  skipped: number;
  per: Record<string, number>;
}

export interface Drive {
  path: string;
  total: number;
  used: number;
  free: number;
  percent: number;
  system: boolean;
}

export interface DiskStatus {
  running: boolean;
  drive: string | null;
  files: number;
  current: string;
  done: boolean;
}

export interface DiskItem {
  path: string;
  name: string;
  size: number;
  file: boolean;
  hint: string;
  kind: string;
  has_children: boolean;
}

export interface DiskNode {
  path: string | null;
  size: number;
  items: DiskItem[];
}

export interface MemoryStatus {
  total: number;
  used: number;
  standby: number;
  free: number;
  percent: number;
}

export interface PurgeReply {
  ok: boolean;
  before: MemoryStatus;
  after: MemoryStatus;
  error: string;
}

function readCategory(raw: unknown): JunkCategory | null {
  if (!isObject(raw) || typeof raw.id !== 'string') return null;
  return {
    id: raw.id,
    title: text(raw.title),
    icon: text(raw.icon),
    desc: text(raw.desc),
    risk: count(raw.risk),
    default: raw.default === true,
    note: typeof raw.note === 'string' ? raw.note : null,
    admin: raw.admin === true,
  };
}

function readAmounts(raw: unknown): Record<string, JunkAmount> {
  const out: Record<string, JunkAmount> = {};
  if (!isObject(raw)) return out;
  for (const [id, value] of Object.entries(raw)) {
    if (isObject(value)) out[id] = { size: count(value.size), count: count(value.count) };
  }
  return out;
}

function readNumbers(raw: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (!isObject(raw)) return out;
  for (const [id, value] of Object.entries(raw)) out[id] = count(value);
  return out;
}

function readDrive(raw: unknown): Drive | null {
  if (!isObject(raw) || typeof raw.path !== 'string') return null;
  return {
    path: raw.path,
    total: count(raw.total),
    used: count(raw.used),
    free: count(raw.free),
    percent: finite(raw.percent) ?? 0,
    system: raw.system === true,
  };
}

function readItem(raw: unknown): DiskItem | null {
  if (!isObject(raw) || typeof raw.path !== 'string') return null;
  return {
    path: raw.path,
    name: text(raw.name),
    size: count(raw.size),
    file: raw.file === true,
    hint: text(raw.hint),
    kind: text(raw.kind),
    has_children: raw.has_children === true,
  };
}

export function readMemory(raw: unknown): MemoryStatus {
  const m: Json = isObject(raw) ? raw : {};
  return {
    total: count(m.total),
    used: count(m.used),
    standby: count(m.standby),
    free: count(m.free),
    percent: finite(m.percent) ?? 0,
  };
}

export function cleanerRoutes(t: Transport) {
  return {
    async junkCategories(): Promise<JunkCategory[]> {
      const reply = await t.getList('/api/clean/cats');
      return list(reply, readCategory);
    },
    async junkStatus(): Promise<JunkStatus> {
      const reply = await t.get('/api/clean/status');
      return { running: reply.running === true, results: readAmounts(reply.results) };
    },
    async junkScan(): Promise<void> {
      await t.post('/api/clean/scan');
    },
    // "admin" throws, and the shared elevation dialog answers it.
    async clean(ids: string[]): Promise<CleanReply> {
      const reply = await t.post('/api/clean/run', { ids });
      return { freed: count(reply.freed), skipped: count(reply.skipped), per: readNumbers(reply.per) };
    },
    async drives(): Promise<Drive[]> {
      const reply = await t.getList('/api/disk/drives');
      return list(reply, readDrive);
    },
    async diskStatus(): Promise<DiskStatus> {
      const r = await t.get('/api/disk/status');
      return {
        running: r.running === true,
        drive: typeof r.drive === 'string' ? r.drive : null,
        files: count(r.files),
        current: text(r.current),
        done: r.done === true,
      };
    },
    async diskScan(drive: string): Promise<void> {
      await t.post('/api/disk/scan', { drive });
    },
    async diskNode(path: string): Promise<DiskNode> {
      const r = await t.get(`/api/disk/node?path=${encodeURIComponent(path)}`);
      return { path: typeof r.path === 'string' ? r.path : null, size: count(r.size), items: list(r.items, readItem) };
    },
    async diskTop(): Promise<DiskItem[]> {
      const reply = await t.getList('/api/disk/top');
      return list(reply, (raw) => {
        const item = readItem(raw);
        return item && { ...item, file: true };
      });
    },
    async memory(): Promise<MemoryStatus> {
      return readMemory(await t.get('/api/mem'));
    },
    // A refused or failed purge throws with its reason («код 0x…», "admin"), which the screen shows.
    async purge(mode: 'standby' | 'working'): Promise<PurgeReply> {
      const r = await t.lenient('POST', '/api/mem/purge', { mode });
      return { ok: r.ok === true, before: readMemory(r.before), after: readMemory(r.after), error: text(r.error) };
    },
  };
}

export type CleanerRoutes = ReturnType<typeof cleanerRoutes>;
