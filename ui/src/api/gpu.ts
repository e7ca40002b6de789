// The AMD and Intel graphics panel: the driver, the vendor's own program, and
// the written guides (where the settings are, two presets, tips). Also the
// driver record the NVIDIA settings share.
import { finite, isObject, list, strings, text } from './decoders';
import type { Transport } from './transport';

export type GpuDriverStatus = 'ok' | 'check' | 'old' | 'unknown';

export interface GpuDriver {
  // False also for an adapter on the basic Windows driver.
  found: boolean;
  gpu: string;
  version: string;
  date: string;
  age_days: number | null;
  status: GpuDriverStatus;
  // The vendor program's path, empty when it is not installed.
  app: string;
}

// "fps": speed and latency, "vis": picture, "keep": leave the default.
export type GuideKind = 'fps' | 'vis' | 'keep';

export interface GuideItem {
  name: string;
  value: string;
  kind: GuideKind;
  why: string;
}

export interface GuidePreset {
  key: string;
  title: string;
  icon: string;
  desc: string;
  items: GuideItem[];
}

export interface GpuPanel {
  vendor: string;
  app_title: string;
  driver: GpuDriver;
  where: string;
  tips: string[];
  presets: GuidePreset[];
}

export function readGpuDriver(raw: unknown): GpuDriver {
  const r = isObject(raw) ? raw : {};
  const age = finite(r.age_days);
  const status = r.status;
  return {
    found: r.found === true,
    gpu: text(r.gpu),
    version: text(r.version),
    date: text(r.date),
    age_days: age === null ? null : Math.max(0, Math.floor(age)),
    status: status === 'ok' || status === 'check' || status === 'old' ? status : 'unknown',
    app: text(r.app),
  };
}

function readItem(raw: unknown): GuideItem | null {
  if (!isObject(raw) || typeof raw.name !== 'string') return null;
  const kind = raw.kind === 'fps' || raw.kind === 'vis' ? raw.kind : 'keep';
  return { name: raw.name, value: text(raw.value), kind, why: text(raw.why) };
}

// Presets come as an object by key; its order is the order to show.
export function readGuidePresets(raw: unknown): GuidePreset[] {
  if (!isObject(raw)) return [];
  return Object.entries(raw).flatMap(([key, p]) =>
    isObject(p)
      ? [{ key, title: text(p.title) || key, icon: text(p.icon), desc: text(p.desc), items: list(p.items, readItem) }]
      : [],
  );
}

export function gpuRoutes(t: Transport) {
  return {
    // Null when the main adapter is neither AMD nor Intel (or none is known).
    async gpuPanel(): Promise<GpuPanel | null> {
      const reply = await t.lenient('GET', '/api/gpu_panel');
      if (reply.ok !== true) return null;
      return {
        vendor: text(reply.vendor),
        app_title: text(reply.app_title),
        driver: readGpuDriver(reply.driver),
        where: text(reply.where),
        tips: strings(reply.tips),
        presets: readGuidePresets(reply.presets),
      };
    },

    // True: the vendor's program started; false: its download page opened.
    async gpuPanelOpen(): Promise<boolean> {
      return (await t.lenient('POST', '/api/gpu_panel/open')).ok === true;
    },
  };
}

export type GpuRoutes = ReturnType<typeof gpuRoutes>;
