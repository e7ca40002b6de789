// The PC itself: detected hardware, its ratings, the reference ladder, advice
// and the live load.
import { count, finite, isObject, list, text, type Json } from './decoders';
import type { Transport } from './transport';

export interface CpuInfo {
  name: string;
  cores: number | null;
  threads: number | null;
  mhz: number | null;
}

export interface GpuInfo {
  name: string;
  // GiB with one decimal; 0 when Windows did not say.
  vram_gb: number;
  driver: string | null;
}

export interface RamInfo {
  total_gb: number;
  sticks: number;
  // The fastest module's MHz; 0 when unknown.
  speed: number;
}

// "NVMe SSD", "SSD", "HDD" or "Диск" (kind not determined); kept as text so
// a kind added later still shows.
export interface DiskInfo {
  name: string;
  type: string;
  // Decimal gigabytes, as drives are sold.
  size_gb: number;
  // Holds the Windows system drive.
  system: boolean;
}

export interface OsInfo {
  name: string;
  build: string;
}

export interface HardwareInfo {
  // null when the processor query gave nothing.
  cpu: CpuInfo | null;
  gpus: GpuInfo[];
  ram: RamInfo;
  disks: DiskInfo[];
  os: OsInfo | null;
}

// RTX 3060 = Ryzen 5 5600X = 100. "known" false: the part is not in the
// program's tables and its figure is a guess.
export interface Scores {
  gpu: number;
  cpu: number;
  gpu_known: boolean;
  cpu_known: boolean;
}

export interface LadderStep {
  name: string;
  spec: string;
  score: number;
}

export interface Advice {
  title: string;
  text: string;
}

// GET /api/usage. Every key may be missing: the disk ones when the system
// drive cannot be measured, all of them when Windows gives no figures.
export interface Usage {
  cpu?: number;
  ram?: number;
  ram_used?: number;
  ram_total?: number;
  disk?: number;
  disk_free?: number;
}

// The snapshot's keys that exist only once the hardware is known.
export interface PcState {
  hw?: HardwareInfo;
  // The main adapter; named «Не определена» with vram_gb 0 when there is none.
  gpu?: GpuInfo;
  scores?: Scores;
  pc_score?: number;
  gpu_vendor?: string;
  weak?: boolean;
  ladder?: LadderStep[];
  advice?: Advice[];
}

function readGpu(raw: unknown): GpuInfo | null {
  if (!isObject(raw) || typeof raw.name !== 'string') return null;
  return { name: raw.name, vram_gb: finite(raw.vram_gb) ?? 0, driver: typeof raw.driver === 'string' ? raw.driver : null };
}

function readDisk(raw: unknown): DiskInfo | null {
  if (!isObject(raw)) return null;
  return {
    name: text(raw.name),
    type: text(raw.type) || 'Диск',
    size_gb: finite(raw.size_gb) ?? 0,
    system: raw.system === true,
  };
}

function readHardware(raw: Json): HardwareInfo {
  const cpu = isObject(raw.cpu) ? raw.cpu : {};
  const ram = isObject(raw.ram) ? raw.ram : {};
  const os = isObject(raw.os) ? raw.os : {};
  return {
    cpu:
      Object.keys(cpu).length === 0
        ? null
        : { name: text(cpu.name), cores: finite(cpu.cores), threads: finite(cpu.threads), mhz: finite(cpu.mhz) },
    gpus: list(raw.gpus, readGpu),
    ram: { total_gb: finite(ram.total_gb) ?? 0, sticks: count(ram.sticks), speed: count(ram.speed) },
    disks: list(raw.disks, readDisk),
    os: typeof os.name === 'string' ? { name: os.name, build: text(os.build) } : null,
  };
}

// Only the parts the program sent are filled in: before "ready" the
// hardware keys stay absent rather than turning into zeros.
export function readPc(reply: Json): PcState {
  const pc: PcState = {};
  if (isObject(reply.hw)) pc.hw = readHardware(reply.hw);
  const gpu = readGpu(reply.gpu);
  if (gpu) pc.gpu = gpu;
  if (isObject(reply.scores)) {
    const s = reply.scores;
    pc.scores = {
      gpu: finite(s.gpu) ?? 0,
      cpu: finite(s.cpu) ?? 0,
      // Not saying is not vouching: only an explicit true counts as known.
      gpu_known: s.gpu_known === true,
      cpu_known: s.cpu_known === true,
    };
  }
  const score = finite(reply.pc_score);
  if (score !== null) pc.pc_score = score;
  if (typeof reply.gpu_vendor === 'string') pc.gpu_vendor = reply.gpu_vendor;
  if (typeof reply.weak === 'boolean') pc.weak = reply.weak;
  if (Array.isArray(reply.ladder)) {
    pc.ladder = list(reply.ladder, (raw) =>
      isObject(raw) && typeof raw.name === 'string' && finite(raw.score) !== null
        ? { name: raw.name, spec: text(raw.spec), score: finite(raw.score)! }
        : null,
    );
  }
  if (Array.isArray(reply.advice)) {
    pc.advice = list(reply.advice, (raw) =>
      isObject(raw) && typeof raw.title === 'string' ? { title: raw.title, text: text(raw.text) } : null,
    );
  }
  return pc;
}

function readUsage(reply: Json): Usage {
  const usage: Usage = {};
  for (const key of ['cpu', 'ram', 'ram_used', 'ram_total', 'disk', 'disk_free'] as const) {
    const value = finite(reply[key]);
    if (value !== null) usage[key] = value;
  }
  return usage;
}

export function pcRoutes(t: Transport) {
  return {
    // The live load of the processor, memory and system drive.
    async usage(): Promise<Usage> {
      return readUsage(await t.get('/api/usage'));
    },
  };
}

export type PcRoutes = ReturnType<typeof pcRoutes>;
