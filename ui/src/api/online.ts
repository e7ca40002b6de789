// The leaderboard and the AI assistant: both go through the program to the
// online service in the signed-in user's name.
import { finite, isObject, list, text, type Json } from './decoders';
import type { Transport } from './transport';

export interface BoardRow {
  user_id: string;
  name: string;
  avatar: string;
  total: number;
  // The game score and the processor points the program computed for the row.
  game: number;
  cpu: number;
  gpu: number;
  ram: number;
  disk: number;
  gpu_name: string;
  cpu_name: string;
  ram_gb: number;
  updated_at: string;
}

export interface Leaderboard {
  rows: BoardRow[];
  // The signed-in user's id, to mark their row.
  me: string | null;
  logged: boolean;
  // The game score of the best result on this PC, or null without one.
  local_best: number | null;
  // The service did not answer: these rows are from an earlier load.
  stale: boolean;
}

export type SubmitResult =
  | { sent: true; best: number; prev: number }
  | { sent: false; best: number };

export type ChatRole = 'user' | 'assistant';
export interface ChatMessage {
  role: ChatRole;
  content: string;
}

export type ChatError = 'login' | 'limit' | 'not_configured' | 'ai' | 'db' | 'bad_request' | 'not_deployed' | 'server' | 'network';

export type ChatAnswer =
  | { ok: true; text: string; left: number | null; limit: number | null }
  | { ok: false; error: ChatError; detail: string; limit: number | null };

const CHAT_ERRORS: readonly ChatError[] = ['login', 'limit', 'not_configured', 'ai', 'db', 'bad_request', 'not_deployed', 'server', 'network'];

const points = (value: unknown) => Math.trunc(finite(value) ?? 0);

export function readBoardRow(raw: unknown): BoardRow | null {
  if (!isObject(raw)) return null;
  return {
    user_id: text(raw.user_id),
    name: text(raw.name) || 'Игрок',
    avatar: text(raw.avatar),
    total: points(raw.total),
    game: points(raw.game),
    cpu: points(raw.cpu),
    gpu: points(raw.gpu),
    ram: points(raw.ram),
    disk: points(raw.disk),
    gpu_name: text(raw.gpu_name),
    cpu_name: text(raw.cpu_name),
    ram_gb: points(raw.ram_gb),
    updated_at: text(raw.updated_at),
  };
}

export function readLeaderboard(reply: Json): Leaderboard {
  const local = finite(reply.local_best);
  return {
    rows: list(reply.rows, readBoardRow),
    me: typeof reply.me === 'string' ? reply.me : null,
    logged: reply.logged === true,
    local_best: local === null ? null : Math.trunc(local),
    stale: reply.stale === true,
  };
}

export function readChatAnswer(reply: Json): ChatAnswer {
  if (reply.ok === true) return { ok: true, text: text(reply.text), left: finite(reply.left), limit: finite(reply.limit) };
  const error = CHAT_ERRORS.find((e) => e === reply.error) ?? 'server';
  return { ok: false, error, detail: text(reply.detail), limit: finite(reply.limit) };
}

export function onlineRoutes(t: Transport) {
  return {
    // Throws ApiError "failure" with the program's reason when no list was
    // ever loaded (for example «Нет связи с сервером»).
    async leaderboard(force = false): Promise<Leaderboard> {
      return readLeaderboard(await t.get(force ? '/api/leaderboard?force=1' : '/api/leaderboard'));
    },

    // Sends the best result of this PC. Throws ApiError "login" without an
    // account (the shell opens the sign-in) and "failure" with "no_result"
    // or the program's reason.
    async leaderboardSubmit(): Promise<SubmitResult> {
      const reply = await t.post('/api/leaderboard/submit');
      const best = points(reply.best);
      return reply.sent === true ? { sent: true, best, prev: points(reply.prev) } : { sent: false, best };
    },

    // The assistant's own refusals (quota, not deployed, ...) are answers, not
    // failures: they come back with their detail. Only "login" throws.
    async chat(messages: ChatMessage[]): Promise<ChatAnswer> {
      return readChatAnswer(await t.answer('POST', '/api/ai/chat', { messages }));
    },
  };
}

export type OnlineRoutes = ReturnType<typeof onlineRoutes>;
