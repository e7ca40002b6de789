// Tweaks, the change journal, restore points and the first-run backup: the
// routes that change Windows and undo it.
import { count, isObject, list, strings, text } from './decoders';
import { badReply, type Transport } from './transport';

// How far a tweak reaches: 0 safe, 1 worth a thought, 2 can break something.
export type Risk = 0 | 1 | 2;

export interface Tweak {
  id: string;
  title: string;
  desc: string;
  category: string;
  risk: Risk;
  // Shown before a risk-2 tweak is applied; empty for the others.
  warning: string;
  reboot: boolean;
  tags: string[];
  // What the tweak's category improves: «FPS», «Отклик», «Пинг»…
  impact: string;
  applied: boolean;
  // False for a tweak that is on but was set outside Vorlix: the journal has
  // nothing to undo.
  revertible: boolean;
}

export interface Settings {
  // Set once the first-run backup was made or skipped.
  first_run_done?: boolean;
  backup_path?: string;
  backup_date?: string;
  [key: string]: unknown;
}

export interface TweakChanges {
  enable: string[];
  disable: string[];
  restorePoint: boolean;
}

export interface TweaksReply {
  ok: boolean;
  // One line per tweak that failed, «Название: причина».
  errors: string[];
  reboot: boolean;
  count: number;
}

export interface BackupReply {
  path: string;
  regFiles: number;
  // null: not attempted (not asked for, or the program is not elevated).
  restorePoint: boolean | null;
}

// One thing the journal holds, as GET /api/journal words it: a tweak, a
// game's Windows profile, or a registry value of neither.
export interface JournalChange {
  kind: 'tweak' | 'game_profile' | 'value';
  // The tweak's id for a tweak; otherwise the file or the registry value.
  id: string;
  title: string;
  // When Vorlix first changed it; null for changes older than the record.
  at: Date | null;
  // True for a tweak that can be switched off on its own; the rest go back
  // with «Вернуть всё».
  undo: boolean;
}

export function readJournalChange(raw: unknown): JournalChange | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  const kind = raw.kind === 'tweak' || raw.kind === 'game_profile' ? raw.kind : 'value';
  const at = typeof raw.at === 'number' && Number.isFinite(raw.at) && raw.at > 0 ? new Date(raw.at * 1000) : null;
  return { kind, id: raw.id, title: text(raw.title) || raw.id, at, undo: kind === 'tweak' && raw.undo === true };
}

export function readTweak(raw: unknown): Tweak | null {
  if (!isObject(raw) || typeof raw.id !== 'string' || raw.id === '') return null;
  // An unknown risk level is treated as a middling one: asked about, not
  // waved through.
  const risk: Risk = raw.risk === 0 || raw.risk === 1 || raw.risk === 2 ? raw.risk : 1;
  return {
    id: raw.id,
    title: text(raw.title) || raw.id,
    desc: text(raw.desc),
    category: text(raw.category),
    risk,
    warning: text(raw.warning),
    reboot: raw.reboot === true,
    tags: strings(raw.tags),
    impact: text(raw.impact),
    applied: raw.applied === true,
    revertible: raw.revertible === true,
  };
}

export function tweakRoutes(t: Transport) {
  return {
    // A reply with ok: false and an errors list is a partial result, not a
    // failed call: it resolves. Only a reply naming one error ("admin") throws.
    async changeTweaks(changes: TweakChanges): Promise<TweaksReply> {
      const reply = await t.lenient('POST', '/api/tweaks', {
        enable: changes.enable,
        disable: changes.disable,
        restore_point: changes.restorePoint,
      });
      return {
        ok: reply.ok === true,
        errors: strings(reply.errors),
        reboot: reply.reboot === true,
        count: count(reply.count),
      };
    },

    // Newest first.
    async journal(): Promise<JournalChange[]> {
      const reply = await t.get('/api/journal');
      if (!Array.isArray(reply.changes)) throw badReply();
      return list(reply.changes, readJournalChange);
    },

    // Returns how many journal entries were undone.
    async restoreAll(): Promise<number> {
      return count((await t.post('/api/restore_all')).count);
    },

    // False when Windows did not make one (system protection off, for one).
    async restorePoint(): Promise<boolean> {
      return (await t.lenient('POST', '/api/restore_point')).ok === true;
    },

    // Waits while the Windows folder dialog is open; "" when it was cancelled.
    async pickFolder(): Promise<string> {
      const reply = await t.post('/api/pick_folder');
      return typeof reply.path === 'string' ? reply.path : '';
    },

    async backup(path: string, restorePoint: boolean): Promise<BackupReply> {
      const reply = await t.post('/api/backup', { path, restore_point: restorePoint });
      if (reply.ok !== true || typeof reply.path !== 'string') throw badReply();
      return {
        path: reply.path,
        regFiles: count(reply.reg_files),
        restorePoint: typeof reply.restore_point === 'boolean' ? reply.restore_point : null,
      };
    },

    async skipBackup(): Promise<void> {
      await t.post('/api/skip_backup');
    },
  };
}

export type TweakRoutes = ReturnType<typeof tweakRoutes>;
