// Shared set-up for the suites: a fresh migrated database, the fake model and the stand-in
// with test keys, and small request helpers.
import crypto from 'node:crypto';
import pg from 'pg';
import { startFakeLlm } from '../dev/fake_llm.mjs';
import { sign } from '../dev/jwt.mjs';
import { freshDatabase } from '../dev/pg.mjs';
import { startStandin } from '../dev/standin.mjs';

export const PREFER = 'resolution=merge-duplicates,return=minimal';
export const HWID = 'ab'.repeat(20);

export async function startStack({ switches = {}, users = [] } = {}) {
  const db = await freshDatabase();
  const llm = await startFakeLlm();
  const jwtSecret = crypto.randomBytes(32).toString('hex');
  const anonKey = sign({ iss: 'supabase', role: 'anon', iat: 0, exp: 4102444800 }, jwtSecret);
  const standin = await startStandin({
    dbUrl: db.authenticatorUrl, adminUrl: db.adminUrl, anonKey, jwtSecret, llm, switches, users,
  });
  const call = async (path, { method = 'GET', headers = {}, body, token = anonKey } = {}) => {
    const h = { apikey: anonKey, 'Content-Type': 'application/json', ...headers };
    if (token !== null && !('Authorization' in headers)) h.Authorization = `Bearer ${token}`;
    for (const k of Object.keys(h)) if (h[k] === undefined) delete h[k];
    const res = await fetch(`${standin.url}${path}`, {
      method, headers: h, redirect: 'manual',
      body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
    });
    const text = await res.text();
    let json = null;
    try { json = text ? JSON.parse(text) : null; } catch { json = text; }
    return { status: res.status, body: json, headers: res.headers };
  };
  const login = async (email, password) => {
    const r = await call('/auth/v1/token?grant_type=password', { method: 'POST', token: null, body: { email, password } });
    if (r.status !== 200) throw new Error(`login failed: ${JSON.stringify(r.body)}`);
    return r.body;
  };
  return {
    url: standin.url, anonKey, jwtSecret, standin, llm, db, call, login,
    close: async () => { await standin.close(); await llm.close(); await db.stop(); },
  };
}

// One row of the leaderboard as the program writes it.
export function boardRow(userId, over = {}) {
  return {
    user_id: userId, name: 'Игрок', avatar: '', total: 1000, cpu_single: 100, cpu_multi: 200, gpu: 300,
    ram: 150, disk: 250, gpu_name: 'NVIDIA GeForce RTX 3060', cpu_name: 'AMD Ryzen 5 5600X', ram_gb: 16,
    version: '1.8.3', updated_at: '2025-03-01T18:04:59Z', ...over,
  };
}

export function reportRow(userId, appid, ratio) {
  return {
    user_id: userId, appid, ratio, gpu_name: 'NVIDIA GeForce RTX 3060', cpu_name: 'AMD Ryzen 5 5600X',
    version: '1.8.3', updated_at: '2025-03-01T18:04:59Z',
  };
}

// A client on the migrated database that runs statements as the service's REST layer does:
// in a transaction, as the request role, with the user's id in the claims.
export async function sqlClient(url) {
  const c = new pg.Client({ connectionString: url });
  await c.connect();
  return {
    raw: c,
    async as(role, sub, sql, params = []) {
      await c.query('begin');
      try {
        await c.query(`set local role ${role}`);
        await c.query("select set_config('request.jwt.claims', $1, true)",
          [JSON.stringify(sub ? { sub, role } : { role })]);
        const r = await c.query(sql, params);
        await c.query('commit');
        return r;
      } catch (e) {
        await c.query('rollback');
        throw e;
      }
    },
    end: () => c.end(),
  };
}
