// One command for a test: PostgreSQL with the migrations, the fake language model and the
// service stand-in, all on 127.0.0.1. Writes {url, anon_key, log, ...} to --ready-file when
// ready; stops everything on SIGTERM, SIGINT, or when the process that started it ends.
// Flags: see backend/README.md.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';
import { startFakeLlm } from './fake_llm.mjs';
import { sign } from './jwt.mjs';
import { startPostgres } from './pg.mjs';
import { DEFAULT_SWITCHES, startStandin } from './standin.mjs';

const { values: a } = parseArgs({
  options: {
    'ready-file': { type: 'string' },
    port: { type: 'string', default: '0' },
    'jwt-secret': { type: 'string' },
    'anon-key': { type: 'string' },
    log: { type: 'string' },
    user: { type: 'string', multiple: true, default: [] },
    'unconfirmed-user': { type: 'string', multiple: true, default: [] },
    'no-function': { type: 'boolean', default: false },
    'quota-full': { type: 'boolean', default: false },
    'confirm-signup': { type: 'boolean', default: false },
    ai: { type: 'string', default: 'ok' },
    'ai-limit': { type: 'string', default: String(DEFAULT_SWITCHES.ai_limit) },
    'expires-in': { type: 'string', default: String(DEFAULT_SWITCHES.expires_in) },
    'discord-error': { type: 'string', default: '' },
  },
});
if (!['ok', 'fail', 'off'].includes(a.ai)) {
  console.error('--ai must be ok, fail or off');
  process.exit(2);
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlix-stack-'));
// Test values made for this run only: nothing secret is built in.
const jwtSecret = a['jwt-secret'] ?? crypto.randomBytes(32).toString('hex');
const anonKey = a['anon-key'] ?? sign({ iss: 'supabase', role: 'anon', iat: 0, exp: 4102444800 }, jwtSecret);
const logFile = a.log ?? path.join(tmp, 'requests.jsonl');
const account = (confirmed) => (u) => {
  const i = u.indexOf(':');
  if (i < 1) { console.error(`--user wants email:password, got ${u}`); process.exit(2); }
  return { email: u.slice(0, i), password: u.slice(i + 1), confirmed };
};
const users = [...a.user.map(account(true)), ...a['unconfirmed-user'].map(account(false))];

let db = null;
let llm = null;
let standin = null;
let stopping = false;
async function stop(code) {
  if (stopping) return;
  stopping = true;
  const t = Date.now();
  const step = (what) => { if (process.env.VORLIX_STACK_DEBUG) console.error(`stack: ${what} after ${Date.now() - t} ms`); };
  await standin?.close().catch((e) => step(`stand-in: ${e.message}`));
  step('stand-in closed');
  await llm?.close().catch(() => {});
  await db?.stop().catch(() => {});
  step('database stopped');
  fs.rmSync(tmp, { recursive: true, force: true });
  if (a['ready-file']) fs.rmSync(a['ready-file'], { force: true });
  process.exit(code);
}
process.on('SIGTERM', () => stop(0));
process.on('SIGINT', () => stop(0));
process.on('SIGHUP', () => stop(0));
const parent = process.ppid;
setInterval(() => { if (process.ppid !== parent) stop(0); }, 500);

try {
  db = await startPostgres();
  llm = await startFakeLlm();
  standin = await startStandin({
    dbUrl: db.authenticatorUrl(), adminUrl: db.adminUrl(), anonKey, jwtSecret, llm, logFile,
    port: Number(a.port), users,
    switches: {
      function_deployed: !a['no-function'], quota_full: a['quota-full'], confirm_signup: a['confirm-signup'],
      ai: a.ai, ai_limit: Number(a['ai-limit']), expires_in: Number(a['expires-in']), discord_error: a['discord-error'],
    },
  });
  const ready = {
    url: standin.url, anon_key: anonKey, log: logFile, llm_url: llm.completions,
    db_url: db.adminUrl(), pid: process.pid,
  };
  const text = `${JSON.stringify(ready)}\n`;
  if (a['ready-file']) {
    fs.writeFileSync(`${a['ready-file']}.tmp`, text);
    fs.renameSync(`${a['ready-file']}.tmp`, a['ready-file']);
  }
  process.stdout.write(text);
} catch (e) {
  console.error(`stack: ${e.message}`);
  await stop(1);
}
