// A stand-in for the program behind fetch, for screen tests: answers each
// route from a table, records every request, and lets a test hold a reply
// back to look at the screen while the request is under way.
import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import type { Snapshot, Tweak } from '../api';
import { toasts } from '../design';

export interface Request {
  method: string;
  url: string;
  body: unknown;
}

// A reply value, or a function of the request body returning one (or a
// promise of one, to keep the request open).
export type Route = unknown | ((body: any) => unknown);

export function fakeProgram(routes: Record<string, Route>) {
  const requests: Request[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = String(input);
    const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    requests.push({ method: init.method ?? 'GET', url, body });
    const route = url in routes ? routes[url] : url === '/api/ping' ? { ok: true } : undefined;
    if (route === undefined) return new Response('{"error":"not found"}', { status: 404 });
    const reply = await (typeof route === 'function' ? route(body) : route);
    return new Response(JSON.stringify(reply));
  });
  vi.stubGlobal('fetch', fetch);
  return {
    requests,
    // Bodies sent to one route, in order.
    sent: (url: string) => requests.filter((r) => r.url === url).map((r) => r.body),
    count: (url: string) => requests.filter((r) => r.url === url).length,
  };
}

export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

export function tweak(id: string, fields: Partial<Tweak> = {}): Tweak {
  return {
    id,
    title: `Твик ${id}`,
    desc: `Описание ${id}`,
    category: 'Питание и процессор',
    risk: 0,
    warning: '',
    reboot: false,
    tags: [],
    impact: 'FPS',
    applied: false,
    revertible: false,
    ...fields,
  };
}

export function snapshot(fields: Partial<Snapshot> = {}): Snapshot {
  return {
    admin: true,
    windows: true,
    ready: true,
    games_ready: true,
    games_done: true,
    has_backup: false,
    categories: ['Питание и процессор', 'Видеокарта и игры', 'Интерфейс Windows'],
    tweaks: [],
    presets: {},
    laptop: false,
    settings: { first_run_done: true },
    games: [],
    ...fields,
  };
}

// Lets pending fetch replies, state updates and effects run.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
  });
}

const roots: HTMLElement[] = [];

export async function mount(children: ComponentChildren): Promise<HTMLElement> {
  const root = document.createElement('div');
  document.body.append(root);
  roots.push(root);
  await act(() => render(children, root));
  await settle();
  return root;
}

export async function click(element: Element | null | undefined): Promise<void> {
  if (!(element instanceof HTMLElement)) throw new Error('nothing to click');
  await act(() => element.click());
  await settle();
}

// Puts text into a field the way typing does: the value, then one input event.
export async function type(input: HTMLInputElement, value: string): Promise<void> {
  await act(() => {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export const byTestId = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);

export function button(text: string, within: ParentNode = document): HTMLButtonElement | undefined {
  return [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === text);
}

export const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]');

export function cleanUp(): void {
  for (const root of roots.splice(0)) render(null, root);
  document.body.innerHTML = '';
  while (toasts.visible.length > 0) toasts.dismiss(toasts.visible[0]!.id);
  vi.unstubAllGlobals();
}

// ---- The hardware part of the snapshot, as the program sends it ----------

export const LADDER = [
  { name: 'Офисный ПК со встройкой', spec: 'UHD Graphics + i5-10400', score: 12 },
  { name: 'Бюджетный', spec: 'GTX 1650 + Ryzen 5 3600', score: 52 },
  { name: 'Старый игровой', spec: 'GTX 1060 + i5-8400', score: 53 },
  { name: 'Средний 2021', spec: 'RTX 3060 + Ryzen 5 5600X', score: 100 },
  { name: 'Популярный 2025', spec: 'RTX 4060 + i5-12400', score: 104 },
  { name: 'Хороший', spec: 'RTX 4070 Super + Ryzen 7 7700', score: 152 },
  { name: 'Мощный', spec: 'RTX 5070 TI + Ryzen 7 7800X3D', score: 187 },
  { name: 'Топовый', spec: 'RTX 5090 + Ryzen 7 9800X3D', score: 244 },
];

// An FpsEstimate with the verdict the program would give the 1080p figure.
export function estimate(at1080: number, at1440: number, extra: Record<string, unknown> = {}) {
  const verdict =
    at1080 < 30
      ? ['Не потянет', '#f85149']
      : at1080 < 50
        ? ['Играбельно', '#d29922']
        : at1080 < 90
          ? ['Хорошо', '#58a6ff']
          : ['Отлично', '#3fb950'];
  return { '1080': at1080, '1440': at1440, verdict, ...extra };
}

// The keys a ready snapshot adds: a mid-range PC with integrated graphics
// beside its card.
export function hardware(fields: Record<string, unknown> = {}): Record<string, unknown> {
  const rtx = { name: 'NVIDIA GeForce RTX 3060', vram_gb: 12, driver: '32.0.15.6094' };
  return {
    hw: {
      cpu: { name: 'AMD Ryzen 5 5600X 6-Core Processor', cores: 6, threads: 12, mhz: 3701 },
      gpus: [{ name: 'Intel(R) UHD Graphics 630', vram_gb: 1, driver: '31.0.101.2111' }, rtx],
      ram: { total_gb: 16, sticks: 2, speed: 3200 },
      disks: [
        { name: 'Samsung SSD 980 PRO 1TB', type: 'NVMe SSD', size_gb: 1000, system: true },
        { name: 'ST2000DM008', type: 'HDD', size_gb: 2000, system: false },
      ],
      os: { name: 'Microsoft Windows 11 Pro', build: '22631' },
    },
    gpu: rtx,
    scores: { gpu: 100, cpu: 100, gpu_known: true, cpu_known: true },
    pc_score: 100,
    gpu_vendor: 'nvidia',
    game_score: null,
    weak: false,
    ladder: LADDER,
    advice: [{ title: 'Баланс', text: 'Процессор и видеокарта сбалансированы.' }],
    catalog: [],
    ...fields,
  };
}

// An element's text as it reads on screen: separate pieces of text with one
// blank between them, runs of white space (no-break ones too) as one blank.
export function words(element: Element): string {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const parts: string[] = [];
  while (walker.nextNode()) parts.push(walker.currentNode.textContent!.replace(/\s+/g, ' ').trim());
  return parts.filter(Boolean).join(' ');
}
