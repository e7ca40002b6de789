// The games database: FPS estimates for this PC and the user's own
// measurements that correct them.
import { appid, count, finite, isObject, text } from './decoders';
import type { Transport } from './transport';

export type Resolution = '1080' | '1440';

export interface FpsEstimate {
  '1080': number;
  '1440': number;
  // The verdict's label and the status colour the program picked for it.
  verdict: { label: string; colour: string };
  // The user's own measurement corrected this figure.
  fixed: boolean;
  // How many community reports corrected it; 0 for none.
  community: number;
}

export interface CatalogRow {
  name: string;
  appid: number | null;
  fps: FpsEstimate | null;
  installed: boolean;
}

export interface GameFpsReply {
  // False when the program refused the figures (unknown game, a zero).
  ok: boolean;
  // The multiplier now stored for the game.
  fix: number | null;
}

export function readFps(raw: unknown): FpsEstimate | null {
  if (!isObject(raw)) return null;
  const at1080 = finite(raw['1080']);
  const at1440 = finite(raw['1440']);
  if (at1080 === null || at1440 === null) return null;
  const verdict = Array.isArray(raw.verdict) ? raw.verdict : [];
  return {
    '1080': at1080,
    '1440': at1440,
    verdict: { label: text(verdict[0]), colour: text(verdict[1]).toLowerCase() },
    fixed: raw.fixed === true,
    community: count(raw.community),
  };
}

export function readCatalogRow(raw: unknown): CatalogRow | null {
  if (!isObject(raw) || typeof raw.name !== 'string' || raw.name === '') return null;
  return { name: raw.name, appid: appid(raw.appid), fps: readFps(raw.fps), installed: raw.installed === true };
}

export function gameRoutes(t: Transport) {
  return {
    // Records the frame rate the user measured in a game. est is the estimate
    // the window showed for the same resolution: the program scales its
    // correction by fps / est. A refusal ({"ok": false}) resolves, it is an
    // answer about the figures and not a failed call.
    async gameFps(id: string, fps: number, est: number): Promise<GameFpsReply> {
      const reply = await t.lenient('POST', '/api/game_fps', { id, fps, est });
      return { ok: reply.ok === true, fix: finite(reply.fix) };
    },
  };
}

export type GameRoutes = ReturnType<typeof gameRoutes>;
