// The advice built on the FPS estimates: each installed game's recommended
// preset, one game's ready modes with the config files they write (CS2's video
// config, GTA V's settings), applying a mode and putting the files back.
import { count, finite, isObject, list, strings, text, type Json } from './decoders';
import { ApiError, badReply, type Transport } from './transport';

export interface PresetFps {
  preset: string;
  f1080: number;
  f1440: number;
}

// A pro preset row: setting, value, kind ("vis", "fps", "keep") and a note.
export type ProRow = [name: string, value: string, kind: string, note: string];

export interface ProPreset {
  key: string;
  source: string;
  url: string;
  settings: ProRow[];
  f1080: number;
  f1440: number;
}

export interface Recommendation {
  id: string;
  name: string;
  preset: string;
  fps: number;
  target: number;
  res: string;
  upscale: string;
  competitive: boolean;
  kind: string;
  enough: boolean;
  table: PresetFps[];
  tips: string[];
  pro: ProPreset | null;
}

export interface Monitor {
  hz: number;
  w: number;
  h: number;
}

export interface Recommendations {
  monitor: Monitor;
  games: Recommendation[];
}

export type ModeIcon = 'star' | 'bolt' | 'scale' | 'palette';

export interface GameMode {
  id: string;
  title: string;
  icon: ModeIcon;
  fps: number;
  // The Windows profile the mode applies to the game's executable.
  win: 'fps' | 'balance';
  desc: string;
  settings: string[];
  // The expected FPS reaches the target.
  ok: boolean;
}

export interface GameModes {
  kind: string;
  target: number;
  modes: GameMode[];
  // "1920×1080", or the CS2 config's resolution.
  res: string;
  hz: number;
  cs2: boolean;
  cs2_running: boolean;
  gta: boolean;
  gta_running: boolean;
  gta_files: string[];
  gta_backup: boolean;
  // Each settings file with the number of values the balance preset changes.
  gta_status: GtaFileStatus[];
}

export interface GtaFileStatus {
  path: string;
  name: string;
  diff: number;
  has_backup: boolean;
  error: string;
}

export interface Cs2Change {
  key: string;
  label: string;
  old: string;
  new: string;
  same: boolean;
}

export interface Cs2Status {
  found: boolean;
  path: string;
  running: boolean;
  res: string;
  aspect: string;
  changes: Cs2Change[];
  has_backup: boolean;
}

export interface ModeApplied {
  ok: boolean;
  done: string[];
  errors: string[];
}

function num(value: unknown): number {
  return finite(value) ?? 0;
}

function readPro(raw: unknown): ProPreset | null {
  if (!isObject(raw)) return null;
  const rows = list(raw.settings, (row): ProRow | null =>
    Array.isArray(row) && row.length === 4 ? [text(row[0]), text(row[1]), text(row[2]), text(row[3])] : null,
  );
  return {
    key: text(raw.key),
    source: text(raw.source),
    url: text(raw.url),
    settings: rows,
    f1080: num(raw.f1080),
    f1440: num(raw.f1440),
  };
}

function readRecommendation(raw: unknown): Recommendation | null {
  if (!isObject(raw) || typeof raw.id !== 'string') return null;
  return {
    id: raw.id,
    name: text(raw.name),
    preset: text(raw.preset),
    fps: num(raw.fps),
    target: num(raw.target),
    res: text(raw.res),
    upscale: text(raw.upscale),
    competitive: raw.competitive === true,
    kind: text(raw.kind),
    enough: raw.enough === true,
    table: list(raw.table, (row) =>
      isObject(row) ? { preset: text(row.preset), f1080: num(row.f1080), f1440: num(row.f1440) } : null,
    ),
    tips: strings(raw.tips),
    pro: readPro(raw.pro),
  };
}

const ICONS: readonly ModeIcon[] = ['star', 'bolt', 'scale', 'palette'];

function readMode(raw: unknown): GameMode | null {
  if (!isObject(raw) || typeof raw.id !== 'string') return null;
  const icon = ICONS.find((name) => name === raw.icon) ?? 'scale';
  return {
    id: raw.id,
    title: text(raw.title) || raw.id,
    icon,
    fps: num(raw.fps),
    win: raw.win === 'fps' ? 'fps' : 'balance',
    desc: text(raw.desc),
    settings: strings(raw.settings),
    ok: raw.ok === true,
  };
}

export function readGameModes(reply: Json): GameModes {
  if (typeof reply.error === 'string' && reply.error !== '') throw new ApiError('failure', reply.error);
  if (!Array.isArray(reply.modes)) throw badReply();
  return {
    kind: text(reply.kind),
    target: num(reply.target),
    modes: list(reply.modes, readMode),
    res: text(reply.res),
    hz: num(reply.hz),
    cs2: reply.cs2 === true,
    cs2_running: reply.cs2_running === true,
    gta: reply.gta === true,
    gta_running: reply.gta_running === true,
    gta_files: strings(reply.gta_files),
    gta_backup: reply.gta_backup === true,
    gta_status: list(reply.gta_status, (f) =>
      isObject(f) && typeof f.path === 'string'
        ? { path: f.path, name: text(f.name), diff: count(f.diff), has_backup: f.has_backup === true, error: text(f.error) }
        : null,
    ),
  };
}

export function readCs2Status(reply: Json): Cs2Status {
  return {
    found: reply.found === true,
    path: text(reply.path),
    running: reply.running === true,
    res: text(reply.res),
    aspect: text(reply.aspect),
    changes: list(reply.changes, (row) =>
      isObject(row)
        ? { key: text(row.key), label: text(row.label), old: text(row.old), new: text(row.new), same: row.same === true }
        : null,
    ),
    has_backup: reply.has_backup === true,
  };
}

export function modesRoutes(t: Transport) {
  return {
    // Every installed game with an estimate, each with its automatic target.
    async recommendations(): Promise<Recommendations> {
      const reply = await t.get('/api/bench/recommend');
      if (!Array.isArray(reply.games)) throw badReply();
      const m = isObject(reply.monitor) ? reply.monitor : {};
      return { monitor: { hz: num(m.hz), w: num(m.w), h: num(m.h) }, games: list(reply.games, readRecommendation) };
    },

    // Throws a failure with the program's text for an unknown game or one
    // without an estimate.
    async gameModes(id: string): Promise<GameModes> {
      return readGameModes(await t.get(`/api/game_modes/${encodeURIComponent(id)}`));
    },

    // Each step's outcome: "ok" false with its errors is an answer here.
    async applyMode(id: string, mode: string, win: string, exe?: string): Promise<ModeApplied> {
      const reply = await t.lenient('POST', '/api/game_mode/apply', exe ? { id, mode, win, exe } : { id, mode, win });
      return { ok: reply.ok === true, done: strings(reply.done), errors: strings(reply.errors) };
    },

    // CS2's video config against a mode's values.
    async cs2Status(): Promise<Cs2Status> {
      return readCs2Status(await t.get('/api/cfg/cs2'));
    },

    // Puts the config back as it was before Vorlix first wrote it; a refusal
    // (no backup, the game running) throws with its text.
    async cs2Restore(): Promise<void> {
      await t.post('/api/cfg/cs2/restore');
    },

    // The number of GTA V files put back; a refusal throws with its text.
    async gtaRestore(): Promise<number> {
      const reply = await t.lenient('POST', '/api/cfg/gta/restore');
      if (reply.ok !== true) throw new ApiError('failure', text(reply.error) || 'GTA V');
      return count(reply.count);
    },

    // Opens a pro preset's source page in the browser; false when the
    // program refused the address.
    async openUrl(url: string): Promise<boolean> {
      return (await t.lenient('POST', '/api/open_url', { url })).ok === true;
    },
  };
}

export type ModesRoutes = ReturnType<typeof modesRoutes>;
