// Benchmarks, calibration and the stress test. The program measures processor,
// memory and disk; the window adds the graphics figures it measures itself.
import { finite, isObject, list, text, type Json } from './decoders';
import type { Transport } from './transport';

// One quick-benchmark result in points (1000 = the reference PC). A part
// that was not measured is absent.
export interface BenchResult {
  cpu_single?: number;
  cpu_multi?: number;
  cores?: number;
  ram_gbs?: number;
  ram?: number;
  disk_w?: number;
  disk_r?: number;
  disk?: number;
  scale?: number;
  renderer?: string;
  gpu_mpix?: number;
  gpu?: number;
  total?: number;
  date?: string;
  hw?: { cpu: string; gpu: string; ram: number };
  type?: string;
}

export type BenchStage = 'idle' | 'running' | 'need_gpu' | 'done' | 'error';

export interface BenchStatus {
  state: BenchStage;
  step: string;
  progress: number;
  result: BenchResult | null;
  error: string;
  medium: boolean;
}

export interface Calibration {
  gpu: number;
  cpu: number;
  date: string;
  sustain: number;
  mpix: { mpix720: number; mpix1080: number; mpix1440: number };
  cpu_single: number | null;
  cpu_multi: number | null;
  renderer: string;
}

export interface MediumFigures {
  mpix720: number;
  mpix1080: number;
  mpix1440: number;
  sustain: number;
  renderer: string;
}

export interface Sensors {
  temp: number | null;
  util: number | null;
  power: number | null;
  clock: number | null;
  fan: number | null;
}

export interface StressSample {
  t: number;
  cpu: number | null;
  freq: number | null;
  gpu: Sensors | null;
}

export interface StressRecord {
  running: boolean;
  started?: number;
  stop_at?: number;
  samples: StressSample[];
  cpu?: boolean;
  limit?: number;
  reason?: string;
  max_temp?: number | null;
  left?: number;
}

const NUMBER_KEYS = ['cpu_single', 'cpu_multi', 'cores', 'ram_gbs', 'ram', 'disk_w', 'disk_r', 'disk', 'scale', 'gpu_mpix', 'gpu', 'total'] as const;

export function readBenchResult(raw: unknown): BenchResult | null {
  if (!isObject(raw)) return null;
  const r: BenchResult = {};
  for (const key of NUMBER_KEYS) {
    const v = finite(raw[key]);
    if (v !== null) r[key] = v;
  }
  if (typeof raw.renderer === 'string') r.renderer = raw.renderer;
  if (typeof raw.date === 'string') r.date = raw.date;
  if (typeof raw.type === 'string') r.type = raw.type;
  if (isObject(raw.hw)) r.hw = { cpu: text(raw.hw.cpu), gpu: text(raw.hw.gpu), ram: finite(raw.hw.ram) ?? 0 };
  return r;
}

const STAGES: readonly BenchStage[] = ['idle', 'running', 'need_gpu', 'done', 'error'];

export function readBenchStatus(raw: Json): BenchStatus {
  const stage = STAGES.find((s) => s === raw.state) ?? 'idle';
  return {
    state: stage,
    step: text(raw.step),
    progress: finite(raw.progress) ?? 0,
    result: readBenchResult(raw.result),
    error: text(raw.error),
    medium: raw.kind === 'medium',
  };
}

function readSensors(raw: unknown): Sensors | null {
  if (!isObject(raw)) return null;
  return { temp: finite(raw.temp), util: finite(raw.util), power: finite(raw.power), clock: finite(raw.clock), fan: finite(raw.fan) };
}

function readSample(raw: unknown): StressSample | null {
  if (!isObject(raw)) return null;
  return { t: finite(raw.t) ?? 0, cpu: finite(raw.cpu), freq: finite(raw.freq), gpu: readSensors(raw.gpu) };
}

export function readStress(raw: Json): StressRecord {
  const r: StressRecord = { running: raw.running === true, samples: list(raw.samples, readSample) };
  const started = finite(raw.started);
  if (started !== null) r.started = started;
  const stopAt = finite(raw.stop_at);
  if (stopAt !== null) r.stop_at = stopAt;
  if (typeof raw.cpu === 'boolean') r.cpu = raw.cpu;
  const limit = finite(raw.limit);
  if (limit !== null) r.limit = limit;
  if (typeof raw.reason === 'string') r.reason = raw.reason;
  if ('max_temp' in raw) r.max_temp = finite(raw.max_temp);
  const left = finite(raw.left);
  if (left !== null) r.left = left;
  return r;
}

function readCalibration(raw: Json): Calibration {
  const mpix = isObject(raw.mpix) ? raw.mpix : {};
  return {
    gpu: finite(raw.gpu) ?? 1,
    cpu: finite(raw.cpu) ?? 1,
    date: text(raw.date),
    sustain: finite(raw.sustain) ?? 1,
    mpix: { mpix720: finite(mpix.mpix720) ?? 0, mpix1080: finite(mpix.mpix1080) ?? 0, mpix1440: finite(mpix.mpix1440) ?? 0 },
    cpu_single: finite(raw.cpu_single),
    cpu_multi: finite(raw.cpu_multi),
    renderer: text(raw.renderer),
  };
}

export function benchRoutes(t: Transport) {
  return {
    async benchStatus(): Promise<BenchStatus> {
      return readBenchStatus(await t.get('/api/bench/status'));
    },
    // Newest first, at most 50.
    async benchHistory(): Promise<BenchResult[]> {
      return list(await t.getList('/api/bench/history'), readBenchResult);
    },
    // False when a run is already under way.
    async benchQuick(): Promise<boolean> {
      return (await t.lenient('POST', '/api/bench/quick')).ok === true;
    },
    async benchGpu(mpix: number, renderer: string): Promise<BenchResult> {
      return readBenchResult(await t.post('/api/bench/gpu', { mpix, renderer })) ?? {};
    },
    async benchMedium(): Promise<boolean> {
      return (await t.lenient('POST', '/api/bench/medium')).ok === true;
    },
    async benchMediumGpu(figures: MediumFigures): Promise<Calibration> {
      return readCalibration(await t.post('/api/bench/medium_gpu', figures));
    },
    async stress(): Promise<StressRecord> {
      return readStress(await t.get('/api/bench/stress'));
    },
    async sensors(): Promise<Sensors | null> {
      return readSensors((await t.get('/api/bench/sensors')).gpu);
    },
    async stressStart(minutes: number, cpu: boolean): Promise<boolean> {
      return (await t.lenient('POST', '/api/bench/stress_start', { minutes, cpu })).ok === true;
    },
    async stressStop(): Promise<void> {
      await t.post('/api/bench/stress_stop');
    },
  };
}

export type BenchRoutes = ReturnType<typeof benchRoutes>;
