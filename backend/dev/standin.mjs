// A local stand-in for the hosted service's HTTP interface, for the program's tests. It
// answers only the calls the program makes (auth, the REST tables, the ai-chat function),
// checks every header, query and body of them against what the program must send and
// answers 400 with the reason when one is wrong, and stores through a real PostgreSQL with
// the migrations applied, switching to the request's role with its claims the way the
// service's REST layer does, so row-level security decides. Every request is logged.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import pg from 'pg';
import { loadAiChat } from './function.mjs';
import { sign, verify } from './jwt.mjs';

const PREFER = 'resolution=merge-duplicates,return=minimal';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const STAMP = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/;
const TOP_SELECT = 'user_id,name,avatar,total,cpu_single,cpu_multi,gpu,ram,disk,gpu_name,cpu_name,ram_gb,updated_at';
const ROLES = new Set(['anon', 'authenticated', 'service_role']);
const AUTHORIZE_KEYS = ['provider', 'redirect_to', 'scopes', 'code_challenge', 'code_challenge_method'];
// A 1×1 PNG, the Discord test user's avatar.
const AVATAR_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==', 'base64');

// Columns of the two writable tables, with the JSON type each must have in a body.
const TABLES = {
  leaderboard: {
    onConflict: 'user_id',
    key: ['user_id'],
    columns: {
      user_id: 'uuid', name: 'text', avatar: 'text', total: 'int', cpu_single: 'int', cpu_multi: 'int',
      gpu: 'int', ram: 'int', disk: 'int', gpu_name: 'text', cpu_name: 'text', ram_gb: 'int',
      version: 'text', updated_at: 'stamp',
    },
  },
  fps_reports: {
    onConflict: 'user_id,appid',
    key: ['user_id', 'appid'],
    columns: {
      user_id: 'uuid?', appid: 'int', ratio: 'number', gpu_name: 'text', cpu_name: 'text',
      version: 'text', updated_at: 'stamp',
    },
  },
};
// The database functions the ai-chat function calls, with their argument names.
const RPC = {
  ai_quota_take: ['p_hwid', 'p_day', 'p_limit'],
  ai_quota_refund: ['p_hwid', 'p_day'],
};

export const DEFAULT_SWITCHES = {
  function_deployed: true, // false: /functions/v1/ai-chat answers 404 as for a function never deployed
  quota_full: false, // true: each computer's quota for today is at its limit before the call
  confirm_signup: false, // true: sign-up answers without tokens until the address is confirmed
  ai: 'ok', // 'ok', 'fail' (the model answers 500) or 'off' (no model configured)
  ai_limit: 20, // the function's daily limit per computer
  expires_in: 3600, // lifetime of issued access tokens, seconds
  discord_error: '', // non-empty: authorize returns to redirect_to with this error_description
  tables_missing: false, // true: the REST tables answer 404 as on a project without the migrations
  discord_metadata: {}, // merged into the Discord test user's user_metadata at each sign-in
  refresh_user: true, // false: refresh replies carry no user (the service may leave it out)
};

class Refused extends Error {
  constructor(status, body) {
    super(body.message || body.msg || 'refused');
    this.status = status;
    this.body = body;
  }
}
// A request the program must never send: 400 with the reason, in every key a client reads.
const bad = (text) => new Refused(400, { code: 'bad_request', error_code: 'bad_request', msg: text, message: text });
const authError = (status, code, msg) => new Refused(status, { code: status, error_code: code, msg });

function pgError(e, role) {
  // The status the service's REST layer gives each class of database error.
  const byCode = { '23505': 409, '42P01': 404, '42883': 404, '22P02': 400, '23502': 400, '23514': 400 };
  let status = byCode[e.code] ?? (e.code && /^(22|23|P0)/.test(e.code) ? 400 : 500);
  if (e.code === '42501') status = role === 'anon' ? 401 : 403;
  return new Refused(status, { code: e.code ?? null, details: e.detail ?? null, hint: e.hint ?? null, message: e.message });
}

function exactKeys(what, got, want) {
  const missing = want.filter((k) => !got.includes(k));
  const extra = got.filter((k) => !want.includes(k));
  if (missing.length || extra.length) {
    throw bad(`${what}: expected exactly [${want.join(', ')}]` +
      (missing.length ? `; missing [${missing.join(', ')}]` : '') + (extra.length ? `; unexpected [${extra.join(', ')}]` : ''));
  }
}

function checkRow(table, row) {
  const columns = TABLES[table].columns;
  if (!row || typeof row !== 'object' || Array.isArray(row)) throw bad(`${table}: the body must be one JSON object (a row)`);
  exactKeys(`${table} row keys`, Object.keys(row), Object.keys(columns));
  for (const [k, type] of Object.entries(columns)) {
    const v = row[k];
    const ok = {
      uuid: typeof v === 'string' && UUID.test(v),
      'uuid?': v === null || (typeof v === 'string' && UUID.test(v)),
      text: typeof v === 'string',
      int: Number.isInteger(v),
      number: typeof v === 'number' && Number.isFinite(v),
      stamp: typeof v === 'string' && STAMP.test(v),
    }[type];
    if (!ok) {
      const want = { uuid: 'a user id', 'uuid?': 'a user id or null', text: 'a string', int: 'an integer',
        number: 'a number', stamp: 'a UTC time as YYYY-MM-DDTHH:MM:SSZ' }[type];
      throw bad(`${table}.${k} must be ${want}, got ${JSON.stringify(v)}`);
    }
  }
}

export async function startStandin(opts) {
  const { dbUrl, adminUrl, anonKey, jwtSecret, llm = null, logFile = null, port = 0 } = opts;
  const switches = { ...DEFAULT_SWITCHES, ...(opts.switches ?? {}) };
  const serviceKey = sign({ iss: 'supabase', role: 'service_role', iat: 0, exp: 4102444800 }, jwtSecret);
  const pool = new pg.Pool({ connectionString: dbUrl, max: 8 });
  const admin = new pg.Pool({ connectionString: adminUrl, max: 2 });
  // An idle connection dropped by the server (at shutdown) is not an error of any request.
  pool.on('error', () => {});
  admin.on('error', () => {});
  const users = new Map(); // id -> user
  const passwords = new Map(); // e-mail -> { id, password }
  const sessions = new Map(); // session id -> user id
  const refreshTokens = new Map(); // refresh token -> session id
  const codes = new Map(); // PKCE auth code -> { challenge, userId, redirect }
  const log = [];
  let seq = 0;
  let base = '';
  if (logFile) fs.writeFileSync(logFile, '');

  const now = () => Math.floor(Date.now() / 1000);

  function addUser({ email = null, password = null, confirmed = true, provider = 'email', user_metadata = {} }) {
    const id = crypto.randomUUID();
    const user = {
      id, aud: 'authenticated', role: 'authenticated', email: email ?? '',
      email_confirmed_at: confirmed ? new Date().toISOString() : null,
      app_metadata: { provider, providers: [provider] }, user_metadata,
      created_at: new Date().toISOString(),
    };
    users.set(id, user);
    if (email) passwords.set(email.toLowerCase(), { id, password });
    return user;
  }
  for (const u of opts.users ?? []) addUser(u);

  // One Discord account signs in every time, as one person would.
  let discord = null;
  function discordUser() {
    discord ??= addUser({ provider: 'discord' });
    discord.user_metadata = {
      custom_claims: { global_name: 'Тестовый Игрок' }, full_name: 'tester', name: 'tester#0',
      avatar_url: `${base}/__avatar.png`, picture: `${base}/__avatar.png`, provider_id: '100200300400',
      ...switches.discord_metadata,
    };
    return discord;
  }

  function issueSession(user) {
    const sessionId = crypto.randomUUID();
    sessions.set(sessionId, user.id);
    return tokens(user, sessionId);
  }
  function tokens(user, sessionId) {
    const refresh = crypto.randomBytes(16).toString('hex');
    refreshTokens.set(refresh, sessionId);
    const iat = now();
    const expiresIn = Number(switches.expires_in);
    const access = sign({
      aud: 'authenticated', exp: iat + expiresIn, iat, sub: user.id, email: user.email, role: 'authenticated',
      app_metadata: user.app_metadata, user_metadata: user.user_metadata, session_id: sessionId,
    }, jwtSecret);
    return { access_token: access, token_type: 'bearer', expires_in: expiresIn, expires_at: iat + expiresIn, refresh_token: refresh, user };
  }

  // --- header checks shared by every call the program makes -------------------------------
  function checkApikey(req) {
    const key = req.headers.apikey;
    if (key === undefined) throw bad('apikey header missing: every call must send apikey = the anon key');
    if (key !== anonKey && key !== serviceKey) throw bad('apikey header is not the configured anon key');
  }
  function checkJsonBody(req, raw) {
    const ct = req.headers['content-type'];
    if (!ct || !/^application\/json\s*(;|$)/i.test(ct)) throw bad(`Content-Type must be application/json, got ${JSON.stringify(ct ?? null)}`);
    if (raw === '') throw bad('the body is empty; JSON expected');
    let v;
    try { v = JSON.parse(raw); } catch { throw bad('the body is not valid JSON'); }
    if (typeof v !== 'object' || v === null) throw bad('the body must be a JSON object');
    return v;
  }
  function checkContentTypeIfAny(req) {
    const ct = req.headers['content-type'];
    if (ct !== undefined && !/^application\/json\s*(;|$)/i.test(ct)) throw bad(`Content-Type must be application/json, got ${JSON.stringify(ct)}`);
  }
  // The claims of the Bearer token, which must be one this stand-in issued (a user's access
  // token, the anon key or the service key). required=false allows no Authorization at all.
  function bearer(req, { required = true, kind = 'rest' } = {}) {
    const h = req.headers.authorization;
    if (h === undefined) {
      if (required) throw bad('Authorization header missing: expected "Bearer " + the access token or the anon key');
      return null;
    }
    const m = /^Bearer (\S+)$/.exec(h);
    if (!m) throw bad('Authorization must be "Bearer " followed by a token');
    const v = verify(m[1], jwtSecret);
    if (v.error) {
      if (kind === 'auth') throw authError(v.expired ? 401 : 403, 'bad_jwt', `invalid JWT: ${v.error}`);
      if (kind === 'function') throw new Refused(401, { code: 401, message: `Invalid JWT: ${v.error}`, msg: `Invalid JWT: ${v.error}` });
      throw new Refused(401, { code: 'PGRST301', details: null, hint: null, message: v.error });
    }
    if (!ROLES.has(v.claims.role)) throw bad(`token role ${JSON.stringify(v.claims.role)} is not a request role`);
    return v.claims;
  }
  function checkQuery(url, want) {
    exactKeys(`query of ${url.pathname}`, [...url.searchParams.keys()], want);
  }

  // --- the database, as the REST layer uses it --------------------------------------------
  async function asRole(claims, fn) {
    const role = claims.role;
    if (!ROLES.has(role)) throw bad('no request role');
    const c = await pool.connect();
    try {
      await c.query('begin');
      await c.query(`set local role ${role}`);
      await c.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(claims)]);
      const r = await fn(c);
      await c.query('commit');
      return r;
    } catch (e) {
      await c.query('rollback').catch(() => {});
      if (e instanceof Refused) throw e;
      throw pgError(e, role);
    } finally {
      c.release();
    }
  }
  const asJsonList = (sql) => `select coalesce(json_agg(t), '[]'::json) as j from (${sql}) t`;

  // --- routes -----------------------------------------------------------------------------
  async function authRoute(req, url, raw) {
    const p = url.pathname.slice('/auth/v1'.length);
    if (p === '/authorize' && req.method === 'GET') {
      // Opened in the user's browser: no apikey; the query in the program's fixed order.
      const keys = [...url.searchParams.keys()];
      if (keys.join(',') !== AUTHORIZE_KEYS.join(',')) {
        throw bad(`authorize query must be, in this order: ${AUTHORIZE_KEYS.join(', ')}; got ${keys.join(', ')}`);
      }
      const q = Object.fromEntries(url.searchParams);
      if (q.provider !== 'discord') throw bad('provider must be discord');
      if (q.scopes !== 'identify') throw bad('scopes must be identify');
      if (q.code_challenge_method !== 's256') throw bad('code_challenge_method must be s256');
      if (!/^[A-Za-z0-9_-]{43}$/.test(q.code_challenge)) throw bad('code_challenge must be 43 characters of unpadded URL-safe Base64 (a SHA-256 digest)');
      let target;
      try { target = new URL(q.redirect_to); } catch { throw bad('redirect_to is not an address'); }
      if (target.protocol !== 'http:' || !['127.0.0.1', 'localhost'].includes(target.hostname) || target.pathname !== '/auth/callback') {
        throw bad('redirect_to must be http://127.0.0.1:PORT/auth/callback');
      }
      if (switches.discord_error) {
        target.searchParams.set('error', 'access_denied');
        target.searchParams.set('error_description', switches.discord_error);
      } else {
        const code = crypto.randomUUID();
        codes.set(code, { challenge: q.code_challenge });
        target.searchParams.set('code', code);
      }
      return { status: 302, headers: { Location: target.toString() }, body: null };
    }

    if (p === '/user' && req.method === 'GET') {
      checkApikey(req);
      const claims = bearer(req, { kind: 'auth' });
      const user = claims.sub && sessions.has(claims.session_id) ? users.get(claims.sub) : null;
      if (!user) throw authError(403, 'session_not_found', 'Session from session_id claim in JWT does not exist');
      return { status: 200, body: user };
    }

    if (req.method !== 'POST') throw bad(`no such auth call: ${req.method} ${url.pathname}`);
    checkApikey(req);

    if (p === '/token') {
      bearer(req, { required: false, kind: 'auth' });
      checkQuery(url, ['grant_type']);
      const grant = url.searchParams.get('grant_type');
      const body = checkJsonBody(req, raw);
      if (grant === 'pkce') {
        exactKeys('pkce body', Object.keys(body), ['auth_code', 'code_verifier']);
        const { auth_code: code, code_verifier: verifier } = body;
        if (typeof verifier !== 'string' || !/^[A-Za-z0-9._~-]{43,128}$/.test(verifier)) {
          throw bad('code_verifier must be 43 to 128 characters of A-Z a-z 0-9 - . _ ~');
        }
        const flow = codes.get(code);
        if (!flow) throw authError(404, 'flow_state_not_found', 'invalid flow state, no valid flow state found');
        const digest = crypto.createHash('sha256').update(verifier, 'ascii').digest('base64url');
        if (digest !== flow.challenge) throw authError(403, 'bad_code_verifier', 'code challenge does not match previously saved code verifier');
        codes.delete(code);
        return { status: 200, body: issueSession(discordUser()) };
      }
      if (grant === 'password') {
        exactKeys('password body', Object.keys(body), ['email', 'password']);
        const entry = passwords.get(String(body.email).toLowerCase());
        if (!entry || entry.password !== body.password) throw authError(400, 'invalid_credentials', 'Invalid login credentials');
        const user = users.get(entry.id);
        if (!user.email_confirmed_at) throw authError(400, 'email_not_confirmed', 'Email not confirmed');
        return { status: 200, body: issueSession(user) };
      }
      if (grant === 'refresh_token') {
        exactKeys('refresh_token body', Object.keys(body), ['refresh_token']);
        const sessionId = refreshTokens.get(body.refresh_token);
        if (!sessionId || !sessions.has(sessionId)) {
          throw authError(400, 'refresh_token_not_found', 'Invalid Refresh Token: Refresh Token Not Found');
        }
        refreshTokens.delete(body.refresh_token); // used once; the reply carries the next one
        const next = tokens(users.get(sessions.get(sessionId)), sessionId);
        if (!switches.refresh_user) delete next.user;
        return { status: 200, body: next };
      }
      throw bad(`grant_type must be pkce, password or refresh_token, got ${JSON.stringify(grant)}`);
    }

    if (p === '/signup' || p === '/recover') {
      bearer(req, { required: false, kind: 'auth' });
      checkQuery(url, ['redirect_to']);
      try { new URL(url.searchParams.get('redirect_to')); } catch { throw bad('redirect_to is not an address'); }
      const body = checkJsonBody(req, raw);
      if (p === '/recover') {
        exactKeys('recover body', Object.keys(body), ['email']);
        return { status: 200, body: {} };
      }
      exactKeys('signup body', Object.keys(body), ['email', 'password']);
      const { email, password } = body;
      if (typeof email !== 'string' || !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) {
        throw authError(400, 'email_address_invalid', 'Unable to validate email address: invalid format');
      }
      if (typeof password !== 'string' || password.length < 6) {
        throw authError(422, 'weak_password', 'Password should be at least 6 characters.');
      }
      if (passwords.has(email.toLowerCase())) throw authError(422, 'user_already_exists', 'User already registered');
      const user = addUser({ email, password, confirmed: !switches.confirm_signup });
      if (switches.confirm_signup) return { status: 200, body: { ...user, confirmation_sent_at: new Date().toISOString() } };
      return { status: 200, body: issueSession(user) };
    }

    if (p === '/logout') {
      checkQuery(url, []);
      const claims = bearer(req, { kind: 'auth' });
      if (claims.role !== 'authenticated') throw bad('logout needs the user\'s access token, not a key');
      const body = checkJsonBody(req, raw);
      exactKeys('logout body', Object.keys(body), []);
      sessions.delete(claims.session_id);
      return { status: 204, body: null };
    }
    throw bad(`no such auth call: POST ${url.pathname}`);
  }

  async function restRoute(req, url, raw) {
    checkApikey(req);
    const claims = bearer(req);
    const name = url.pathname.slice('/rest/v1/'.length);

    if (name.startsWith('rpc/')) {
      const fn = name.slice(4);
      if (req.method !== 'POST' || !RPC[fn]) throw bad(`no such call: ${req.method} ${url.pathname}`);
      checkQuery(url, []);
      const body = checkJsonBody(req, raw);
      exactKeys(`${fn} arguments`, Object.keys(body), RPC[fn]);
      const args = RPC[fn].map((a, i) => `${a} => $${i + 1}`).join(', ');
      const j = await asRole(claims, async (c) => (await c.query(`select to_json(public.${fn}(${args})) as j`, RPC[fn].map((a) => body[a]))).rows[0].j);
      return { status: 200, body: j };
    }

    if (!['leaderboard', 'fps_stats', 'fps_reports'].includes(name)) throw bad(`no such table: ${name}`);
    if (switches.tables_missing) {
      throw new Refused(404, { code: 'PGRST205', details: null, hint: null, message: `Could not find the table 'public.${name}' in the schema cache` });
    }
    const q = Object.fromEntries(url.searchParams);

    if (req.method === 'GET') {
      checkContentTypeIfAny(req);
      if (req.headers.prefer !== undefined) throw bad('reads send no Prefer header');
      let sql;
      let params = [];
      if (name === 'fps_stats') {
        checkQuery(url, ['select']);
        if (q.select !== 'appid,n,med') throw bad('fps_stats: select must be appid,n,med');
        sql = 'select appid, n, med from public.fps_stats';
      } else if (name === 'leaderboard' && url.searchParams.has('user_id')) {
        checkQuery(url, ['user_id', 'select']);
        if (q.select !== 'cpu_single,cpu_multi,gpu,ram') throw bad('leaderboard by user: select must be cpu_single,cpu_multi,gpu,ram');
        if (!q.user_id.startsWith('eq.')) throw bad('leaderboard by user: user_id must be eq.{id}');
        sql = 'select cpu_single, cpu_multi, gpu, ram from public.leaderboard where user_id = $1';
        params = [q.user_id.slice(3)];
      } else if (name === 'leaderboard') {
        checkQuery(url, ['select', 'order', 'limit']);
        if (q.select !== TOP_SELECT) throw bad(`leaderboard top: select must be ${TOP_SELECT}`);
        if (q.order !== 'total.desc') throw bad('leaderboard top: order must be total.desc');
        if (q.limit !== '200') throw bad('leaderboard top: limit must be 200');
        sql = `select ${TOP_SELECT} from public.leaderboard order by total desc limit 200`;
      } else {
        throw bad('fps_reports is written only; read fps_stats');
      }
      const rows = await asRole(claims, async (c) => (await c.query(asJsonList(sql), params)).rows[0].j);
      return { status: 200, body: rows };
    }

    if (req.method !== 'POST' || !TABLES[name]) throw bad(`no such call: ${req.method} ${url.pathname}`);
    const table = TABLES[name];
    checkQuery(url, ['on_conflict']);
    if (q.on_conflict !== table.onConflict) throw bad(`${name}: on_conflict must be ${table.onConflict}, got ${q.on_conflict}`);
    if (req.headers.prefer !== PREFER) throw bad(`Prefer must be "${PREFER}", got ${JSON.stringify(req.headers.prefer ?? null)}`);
    let row = checkJsonBody(req, raw);
    if (Array.isArray(row)) {
      if (row.length !== 1) throw bad(`${name}: the program writes one row at a time`);
      row = row[0];
    }
    checkRow(name, row);
    const cols = Object.keys(table.columns);
    const updates = cols.filter((c) => !table.key.includes(c)).map((c) => `${c} = excluded.${c}`).join(', ');
    await asRole(claims, (c) => c.query(
      `insert into public.${name} (${cols.join(', ')}) select ${cols.join(', ')} from json_populate_record(null::public.${name}, $1)
       on conflict (${table.key.join(', ')}) do update set ${updates}`, [JSON.stringify(row)]));
    return { status: 201, body: null };
  }

  async function functionRoute(req, url, raw) {
    const fname = url.pathname.slice('/functions/v1/'.length);
    if (!switches.function_deployed || fname !== 'ai-chat') {
      throw new Refused(404, { code: 'NOT_FOUND', message: 'Requested function was not found' });
    }
    if (req.method !== 'POST') throw bad('the function is called with POST');
    checkApikey(req);
    bearer(req, { kind: 'function' });
    checkQuery(url, []);
    const body = checkJsonBody(req, raw);
    const limit = Number(switches.ai_limit);
    if (switches.quota_full && typeof body?.hwid === 'string' && /^[0-9a-f]{40}$/.test(body.hwid)) {
      await admin.query(`insert into public.ai_quota (hwid, day, used) values ($1, (now() at time zone 'utc')::date, $2)
        on conflict (hwid, day) do update set used = excluded.used`, [body.hwid, limit]);
    }
    const { makeHandler, depsFromEnv } = await loadAiChat();
    const aiUrl = { ok: llm?.completions, fail: llm?.failing, off: undefined }[switches.ai];
    const handler = makeHandler(depsFromEnv({
      SUPABASE_URL: base, SUPABASE_ANON_KEY: anonKey, SUPABASE_SERVICE_ROLE_KEY: serviceKey,
      AI_API_URL: aiUrl, AI_DAILY_LIMIT: String(limit),
    }));
    const headers = new Headers();
    for (const [k, v] of Object.entries(req.headers)) if (typeof v === 'string') headers.set(k, v);
    const res = await handler(new Request(`${base}${url.pathname}`, { method: 'POST', headers, body: raw }));
    const text = await res.text();
    return { status: res.status, raw: text, headers: { 'Content-Type': res.headers.get('content-type') ?? 'application/json' } };
  }

  // Test controls under /__, never logged.
  function controlRoute(req, url, raw) {
    const json = () => { try { return raw ? JSON.parse(raw) : {}; } catch { throw bad('control body is not JSON'); } };
    if (url.pathname === '/__log' && req.method === 'GET') {
      const since = Number(url.searchParams.get('since') ?? 0);
      return { status: 200, body: log.filter((e) => e.seq > since) };
    }
    if (url.pathname === '/__log' && req.method === 'DELETE') {
      log.length = 0;
      if (logFile) fs.writeFileSync(logFile, '');
      return { status: 204, body: null };
    }
    if (url.pathname === '/__switch' && req.method === 'GET') return { status: 200, body: switches };
    if (url.pathname === '/__switch' && req.method === 'POST') {
      const change = json();
      for (const k of Object.keys(change)) {
        if (!(k in DEFAULT_SWITCHES)) throw bad(`no such switch: ${k}`);
      }
      Object.assign(switches, change);
      return { status: 200, body: switches };
    }
    if (url.pathname === '/__users' && req.method === 'POST') {
      const u = json();
      if (typeof u.email !== 'string' || typeof u.password !== 'string') throw bad('a user needs email and password');
      if (passwords.has(u.email.toLowerCase())) throw bad('that e-mail is taken');
      return { status: 201, body: addUser(u) };
    }
    if (url.pathname === '/__confirm' && req.method === 'POST') {
      const entry = passwords.get(String(json().email).toLowerCase());
      if (!entry) throw bad('no such e-mail');
      users.get(entry.id).email_confirmed_at = new Date().toISOString();
      return { status: 204, body: null };
    }
    if (url.pathname === '/__seed' && req.method === 'POST') {
      // Rows of other users, written past row-level security, for tests that need a
      // populated leaderboard or community figures. A row without user_id gets a new one.
      const { table, rows } = json();
      if (!TABLES[table] || !Array.isArray(rows)) throw bad('seed wants {"table": "leaderboard"|"fps_reports", "rows": [...]}');
      const blank = { text: '', int: 0, number: 1, stamp: new Date().toISOString().replace(/\.\d+Z$/, 'Z') };
      const filled = rows.map((r) => {
        const row = { user_id: crypto.randomUUID() };
        for (const [k, type] of Object.entries(TABLES[table].columns)) if (k !== 'user_id') row[k] = blank[type];
        if (table === 'leaderboard') row.name = 'Игрок';
        return { ...row, ...r };
      });
      return admin.query(`insert into public.${table} select * from json_populate_recordset(null::public.${table}, $1)`, [JSON.stringify(filled)])
        .then((r) => ({ status: 201, body: { inserted: r.rowCount } }), (e) => { throw pgError(e, 'service_role'); });
    }
    if (url.pathname === '/__avatar.png') return { status: 200, raw: AVATAR_PNG, headers: { 'Content-Type': 'image/png' } };
    throw bad(`no such control: ${req.method} ${url.pathname}`);
  }

  async function route(req, url, raw) {
    if (url.pathname.startsWith('/__')) return controlRoute(req, url, raw);
    if (url.pathname.startsWith('/auth/v1/')) return authRoute(req, url, raw);
    if (url.pathname.startsWith('/rest/v1/')) return restRoute(req, url, raw);
    if (url.pathname.startsWith('/functions/v1/')) return functionRoute(req, url, raw);
    throw new Refused(404, { message: `no such path: ${url.pathname}` });
  }

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (d) => chunks.push(d));
    req.on('end', async () => {
      const raw = Buffer.concat(chunks).toString('utf8');
      const url = new URL(req.url, 'http://127.0.0.1');
      let out;
      try {
        out = await route(req, url, raw);
      } catch (e) {
        out = e instanceof Refused
          ? { status: e.status, body: e.body }
          : { status: 500, body: { code: 'standin_error', message: String(e?.stack ?? e) } };
      }
      const payload = out.raw ?? (out.body === null || out.body === undefined ? '' : JSON.stringify(out.body));
      res.writeHead(out.status, { ...(payload === '' || out.raw ? {} : { 'Content-Type': 'application/json; charset=utf-8' }), ...(out.headers ?? {}) });
      res.end(payload);
      if (url.pathname.startsWith('/__')) return;
      let body = raw;
      try { body = raw === '' ? null : JSON.parse(raw); } catch { /* logged as text */ }
      let reply = typeof payload === 'string' ? payload : '';
      try { reply = reply === '' ? null : JSON.parse(reply); } catch { /* logged as text */ }
      const entry = {
        seq: ++seq, time: new Date().toISOString(), method: req.method, path: url.pathname,
        query: [...url.searchParams.entries()], target: req.url, headers: req.headers, body,
        status: out.status, reply, location: out.headers?.Location ?? null,
      };
      log.push(entry);
      if (logFile) fs.appendFileSync(logFile, `${JSON.stringify(entry)}\n`);
    });
  });

  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  return {
    url: base,
    serviceKey,
    switches,
    log,
    addUser,
    close: async () => {
      server.closeAllConnections();
      await new Promise((r) => server.close(r));
      await pool.end();
      await admin.end();
    },
  };
}
