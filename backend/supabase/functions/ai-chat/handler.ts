// The assistant: checks the signed-in caller and the request, takes one request from the
// computer's daily quota and forwards the conversation with the PC summary to the language
// model. Everything outside (the service's auth and database, the model, the clock) comes
// in as Deps, so the same handler runs on the service, in the local stand-in and in tests.

export interface AiEndpoint {
  url: string; // an OpenAI-style chat-completions address
  key?: string;
  model?: string;
}

export interface Deps {
  // The signed-in user for an access token, or null when the token names nobody. Throws
  // when the service cannot be asked.
  user(token: string): Promise<{ id: string } | null>;
  // Takes one request from the quota of (hwid, day); the count used including this one, or
  // null when the limit was already reached. Throws on a database failure.
  take(hwid: string, day: string, limit: number): Promise<number | null>;
  // Gives back a request whose answer never came.
  refund(hwid: string, day: string): Promise<void>;
  ai: AiEndpoint | null;
  limit: number;
  now(): Date;
  fetch: typeof fetch;
}

export type Env = Record<string, string | undefined>;

export const DEFAULT_LIMIT = 20;
const MAX_MESSAGES = 16;
const MAX_CONTENT = 4000;
const MAX_CONTEXT = 6000;
// Below the program's own 60 seconds, so the program hears "ai" rather than a time-out.
const AI_TIMEOUT_MS = 45000;
const HWID = /^[0-9a-f]{40}$/;

const SYSTEM_PROMPT =
  'Ты — помощник программы Vorlix для геймеров на Windows. Отвечай по-русски, коротко и по делу: ' +
  'как ускорить игры на этом ПК, какие настройки выбрать, что улучшить в железе. ' +
  'Сведения об этом ПК:\n';

type Message = { role: 'user' | 'assistant'; content: string };

function answer(status: number, body: Record<string, unknown>): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json; charset=utf-8' },
  });
}

function fail(status: number, error: string, detail: string, limit: number): Response {
  return answer(status, { error, detail, limit });
}

// The request body, or the reason it is refused.
function parseBody(raw: string): { messages: Message[]; context: string; hwid: string } | string {
  let body: unknown;
  try {
    body = JSON.parse(raw);
  } catch {
    return 'тело запроса — не JSON';
  }
  if (!body || typeof body !== 'object' || Array.isArray(body)) return 'тело запроса — не объект';
  const { messages, context, hwid } = body as Record<string, unknown>;
  if (!Array.isArray(messages) || messages.length === 0) return 'нет сообщений';
  if (messages.length > MAX_MESSAGES) return `не больше ${MAX_MESSAGES} сообщений`;
  for (const m of messages) {
    const { role, content } = (m ?? {}) as Record<string, unknown>;
    if (role !== 'user' && role !== 'assistant') return 'у сообщения нет роли user или assistant';
    if (typeof content !== 'string' || content.trim() === '') return 'пустое сообщение';
    if (role === 'user' && content.length > MAX_CONTENT) return `сообщение длиннее ${MAX_CONTENT} символов`;
  }
  if ((messages[messages.length - 1] as Message).role !== 'user') return 'последнее сообщение — не вопрос пользователя';
  if (typeof context !== 'string' || context.length > MAX_CONTEXT) return 'нет сведений о ПК или они длиннее 6000 символов';
  if (typeof hwid !== 'string' || !HWID.test(hwid)) return 'неверный идентификатор компьютера';
  // The model's own earlier answers come back with the conversation; a long one is cut
  // rather than refused, so a long answer never blocks the next question.
  const clean = (messages as Message[]).map(({ role, content }) => ({ role, content: content.slice(0, MAX_CONTENT) }));
  return { messages: clean, context, hwid };
}

async function askModel(deps: Deps, ai: AiEndpoint, messages: Message[], context: string): Promise<string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (ai.key) headers.Authorization = `Bearer ${ai.key}`;
  const body: Record<string, unknown> = {
    messages: [{ role: 'system', content: SYSTEM_PROMPT + context }, ...messages],
  };
  if (ai.model) body.model = ai.model;
  const res = await deps.fetch(ai.url, {
    method: 'POST',
    headers,
    body: JSON.stringify(body),
    signal: AbortSignal.timeout(AI_TIMEOUT_MS),
  });
  if (!res.ok) throw new Error(`модель ответила ${res.status}`);
  const reply = await res.json();
  const text = reply?.choices?.[0]?.message?.content;
  if (typeof text !== 'string' || text.trim() === '') throw new Error('модель прислала пустой ответ');
  return text;
}

export function makeHandler(deps: Deps): (req: Request) => Promise<Response> {
  const limit = deps.limit;
  return async (req: Request): Promise<Response> => {
    if (req.method !== 'POST') return fail(405, 'bad_request', 'нужен POST', limit);

    const auth = req.headers.get('Authorization') ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7).trim() : '';
    let user: { id: string } | null = null;
    try {
      user = token ? await deps.user(token) : null;
    } catch {
      return fail(500, 'db', 'не удалось проверить вход', limit);
    }
    if (!user) return fail(401, 'login', 'нужно войти в аккаунт', limit);

    const body = parseBody(await req.text());
    if (typeof body === 'string') return fail(400, 'bad_request', body, limit);

    if (!deps.ai) return fail(503, 'not_configured', 'ассистент не настроен на сервере', limit);

    const day = deps.now().toISOString().slice(0, 10);
    let used: number | null;
    try {
      used = await deps.take(body.hwid, day, limit);
    } catch {
      return fail(500, 'db', 'база данных недоступна', limit);
    }
    if (used === null) return fail(429, 'limit', `лимит на сегодня исчерпан: ${limit} вопросов`, limit);

    let text: string;
    try {
      text = await askModel(deps, deps.ai, body.messages, body.context);
    } catch (e) {
      // The user got no answer, so the request does not count.
      await deps.refund(body.hwid, day).catch(() => {});
      return fail(502, 'ai', `модель недоступна: ${(e as Error).message}`, limit);
    }
    return answer(200, { text, left: Math.max(0, limit - used), limit });
  };
}

// Deps as the service provides them to a function: its own address and keys in
// SUPABASE_URL, SUPABASE_ANON_KEY and SUPABASE_SERVICE_ROLE_KEY; the model in AI_API_URL
// (AI_API_KEY, AI_MODEL optional); the daily limit in AI_DAILY_LIMIT.
export function depsFromEnv(env: Env, fetchImpl: typeof fetch = fetch, now: () => Date = () => new Date()): Deps {
  const base = (env.SUPABASE_URL ?? '').replace(/\/+$/, '');
  const anon = env.SUPABASE_ANON_KEY ?? '';
  const service = env.SUPABASE_SERVICE_ROLE_KEY ?? '';
  const parsed = Number.parseInt(env.AI_DAILY_LIMIT ?? '', 10);
  const limit = Number.isFinite(parsed) && parsed >= 0 ? parsed : DEFAULT_LIMIT;
  const clientInfo = { 'X-Client-Info': 'vorlix-ai-chat' };

  const rpc = async (fn: string, args: Record<string, unknown>): Promise<unknown> => {
    if (!base || !service) throw new Error('no database address or key');
    const res = await fetchImpl(`${base}/rest/v1/rpc/${fn}`, {
      method: 'POST',
      headers: { ...clientInfo, apikey: service, Authorization: `Bearer ${service}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`rpc ${fn}: ${res.status} ${text}`);
    return text === '' ? null : JSON.parse(text);
  };

  return {
    async user(token) {
      if (!base || !anon) throw new Error('no auth address or key');
      const res = await fetchImpl(`${base}/auth/v1/user`, {
        headers: { ...clientInfo, apikey: anon, Authorization: `Bearer ${token}` },
      });
      if (res.status === 401 || res.status === 403) return null;
      if (!res.ok) throw new Error(`auth: ${res.status}`);
      const u = await res.json();
      return u && typeof u.id === 'string' && u.id ? { id: u.id } : null;
    },
    async take(hwid, day, lim) {
      const used = await rpc('ai_quota_take', { p_hwid: hwid, p_day: day, p_limit: lim });
      if (used === null) return null;
      if (typeof used !== 'number') throw new Error('rpc ai_quota_take: not a number');
      return used;
    },
    async refund(hwid, day) {
      await rpc('ai_quota_refund', { p_hwid: hwid, p_day: day });
    },
    ai: env.AI_API_URL ? { url: env.AI_API_URL, key: env.AI_API_KEY, model: env.AI_MODEL } : null,
    limit,
    now,
    fetch: fetchImpl,
  };
}
