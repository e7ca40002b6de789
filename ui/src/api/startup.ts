// Programs Windows starts at sign-in: the list, one switch, switching off what
// is better off, and putting back everything Vorlix switched.
import { count, isObject, list, strings, text } from './decoders';
import type { Transport } from './transport';

// "keep": needed, leave on; "opt": up to the user; "off": better switched off.
export type StartupKind = 'keep' | 'opt' | 'off';

export interface StartupItem {
  id: string;
  src: string;
  name: string;
  cmd: string;
  path: string;
  enabled: boolean;
  // Changing it needs the program elevated.
  admin: boolean;
  target: string;
  company: string;
  desc: string;
  exists: boolean;
  label: string;
  kind: StartupKind;
  impact: number;
  impact_text: string;
}

export interface StartupList {
  items: StartupItem[];
  // How many entries Vorlix has switched and can put back.
  changed: number;
  admin: boolean;
}

export interface StartupCleanup {
  done: string[];
  skipped: string[];
}

export interface StartupRestore {
  ok: boolean;
  count: number;
  left: number;
}

export function readStartupItem(raw: unknown): StartupItem | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  // An unknown kind is shown as optional: neither urged off nor locked on.
  const kind: StartupKind = raw.kind === 'keep' || raw.kind === 'off' ? raw.kind : 'opt';
  const impact = typeof raw.impact === 'number' && raw.impact >= 0 && raw.impact <= 3 ? Math.floor(raw.impact) : 1;
  return {
    id: raw.id,
    src: text(raw.src),
    name: text(raw.name) || raw.id,
    cmd: text(raw.cmd),
    path: text(raw.path),
    enabled: raw.enabled !== false,
    admin: raw.admin === true,
    target: text(raw.target),
    company: text(raw.company),
    desc: text(raw.desc),
    exists: raw.exists !== false,
    label: text(raw.label),
    kind,
    impact,
    impact_text: text(raw.impact_text),
  };
}

export function startupRoutes(t: Transport) {
  return {
    async startupList(): Promise<StartupList> {
      const reply = await t.get('/api/startup');
      return { items: list(reply.items, readStartupItem), changed: count(reply.changed), admin: reply.admin === true };
    },

    // Throws ApiError "admin" for an entry of all users while not elevated.
    async startupToggle(id: string, enabled: boolean): Promise<void> {
      await t.post('/api/startup/toggle', { id, enabled });
    },

    async startupCleanup(): Promise<StartupCleanup> {
      const reply = await t.post('/api/startup/cleanup');
      return { done: strings(reply.done), skipped: strings(reply.skipped) };
    },

    // "ok" false with entries left: those need the program elevated.
    async startupRestore(): Promise<StartupRestore> {
      const reply = await t.lenient('POST', '/api/startup/restore');
      return { ok: reply.ok === true, count: count(reply.count), left: count(reply.left) };
    },
  };
}

export type StartupRoutes = ReturnType<typeof startupRoutes>;
