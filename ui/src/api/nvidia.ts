// NVIDIA Control Panel 3D settings, globally or for one game's executable:
// each option with its variants and the one in force, presets, "as it was",
// and the driver's version and age.
import { count, finite, isObject, strings, text } from './decoders';
import { readGpuDriver, type GpuDriver } from './gpu';
import type { Transport } from './transport';

export interface NvOption {
  key: string;
  title: string;
  desc: string;
  // The variants' labels; the first is the driver's default.
  options: string[];
  // The variant in force, null when the values match none.
  current: number | null;
  // Takes a free number besides its variants (the FPS limit).
  custom: boolean;
  value: number;
}

export interface NvPreset {
  key: string;
  title: string;
  icon: string;
  desc: string;
  // Option key to variant index; empty for "default" (everything back).
  set: Record<string, number>;
}

export interface NvStatus {
  // False: the driver could not be reached; `error` says why.
  ok: boolean;
  error: string;
  options: NvOption[];
  // The executable's file name, or "global".
  scope: string;
  // Vorlix has changed something that «Как было» can put back.
  has_backup: boolean;
  presets: NvPreset[];
  driver: GpuDriver;
}

export interface NvApplied {
  ok: boolean;
  done: number;
  errors: string[];
  // Set when the driver refused the ultra latency mode.
  note: string;
}

function readOption(key: string, raw: unknown): NvOption | null {
  if (!isObject(raw)) return null;
  const options = strings(raw.options);
  const current = finite(raw.current);
  return {
    key,
    title: text(raw.title) || key,
    desc: text(raw.desc),
    options,
    current: current !== null && Number.isInteger(current) && current >= 0 && current < options.length ? current : null,
    custom: raw.custom === true,
    value: count(raw.value),
  };
}

function readPreset(key: string, raw: unknown): NvPreset | null {
  if (!isObject(raw)) return null;
  const set: Record<string, number> = {};
  if (isObject(raw.set)) for (const [k, v] of Object.entries(raw.set)) if (typeof v === 'number') set[k] = v;
  return { key, title: text(raw.title) || key, icon: text(raw.icon), desc: text(raw.desc), set };
}

function entries<T>(raw: unknown, read: (key: string, value: unknown) => T | null): T[] {
  return isObject(raw) ? Object.entries(raw).flatMap(([k, v]) => read(k, v) ?? []) : [];
}

export function readNvStatus(reply: Record<string, unknown>): NvStatus {
  return {
    ok: reply.ok === true,
    error: text(reply.error),
    options: entries(reply.settings, readOption),
    scope: text(reply.scope) || 'global',
    has_backup: reply.has_backup === true,
    presets: entries(reply.presets, readPreset),
    driver: readGpuDriver(reply.driver),
  };
}

function readApplied(reply: Record<string, unknown>): NvApplied {
  return { ok: reply.ok === true, done: count(reply.done), errors: strings(reply.errors), note: text(reply.note) };
}

export function nvidiaRoutes(t: Transport) {
  return {
    // `exe`: a game's executable (path or name); empty for the global settings.
    // A driver that cannot be reached is an answer here (ok false), not a throw.
    async nvidia(exe = ''): Promise<NvStatus> {
      return readNvStatus(await t.reply(exe ? `/api/nvidia?exe=${encodeURIComponent(exe)}` : '/api/nvidia'));
    },

    // Option key to variant index, or for the FPS limit the number itself.
    // Throws "admin" while not elevated, and the driver's text when it fails.
    async nvidiaApply(changes: Record<string, number>, exe = ''): Promise<NvApplied> {
      return readApplied(await t.lenient('POST', '/api/nvidia/apply', { changes, exe }));
    },

    async nvidiaPreset(preset: string, exe = ''): Promise<NvApplied> {
      return readApplied(await t.lenient('POST', '/api/nvidia/preset', { preset, exe }));
    },

    // Puts back every value Vorlix changed; the number of settings restored.
    async nvidiaRestore(): Promise<number> {
      return count((await t.post('/api/nvidia/restore')).count);
    },

    // True: the NVIDIA App started; false: its web page opened.
    async nvidiaUpdateDriver(): Promise<boolean> {
      return (await t.post('/api/nvidia/update_driver')).app === true;
    },
  };
}

export type NvidiaRoutes = ReturnType<typeof nvidiaRoutes>;
