// A throw-away PostgreSQL 15 cluster for tests and the local stack: a temporary data folder,
// a free port on 127.0.0.1, what the hosted service sets up before any migration
// (platform.sql), then every migration in order. PostgreSQL refuses to run as root, so as
// root the server runs as "nobody".
//
//   node dev/pg.mjs --run -- CMD...   starts a cluster, runs CMD with VORLIX_PG_URL set
//                                     (the migrated template database), stops the cluster.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import pg from 'pg';

const here = path.dirname(fileURLToPath(import.meta.url));
export const MIGRATIONS = path.join(here, '..', 'supabase', 'migrations');
const PLATFORM_SQL = path.join(here, 'platform.sql');
export const TEMPLATE_DB = 'vorlix_template';
// The stand-in logs in as the service's own login role and switches to anon, authenticated
// or service_role per request, as the service's REST layer does.
export const AUTHENTICATOR = 'authenticator';

function pgBin(name) {
  const dirs = ['/usr/lib/postgresql/15/bin'];
  for (const d of dirs) {
    const p = path.join(d, name);
    if (fs.existsSync(p)) return p;
  }
  throw new Error(`PostgreSQL 15 is not installed (${name} not found in ${dirs.join(', ')}); run scripts/deps.sh`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// As root: run as nobody; always: the server dies with the process that started it, so a
// killed test run leaves no postmaster behind.
function asServerUser(cmd, args, { pdeathsig = false } = {}) {
  const pre = [];
  if (process.getuid() === 0) pre.push('--reuid=65534', '--regid=65534', '--clear-groups');
  if (pdeathsig) pre.push('--pdeathsig=INT');
  return pre.length ? ['setpriv', [...pre, cmd, ...args]] : [cmd, args];
}

export function migrationFiles() {
  return fs.readdirSync(MIGRATIONS).filter((f) => f.endsWith('.sql')).sort()
    .map((f) => path.join(MIGRATIONS, f));
}

async function waitReady(port, child, log) {
  const deadline = Date.now() + 30000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`postgres exited (${child.exitCode}):\n${log()}`);
    const c = new pg.Client({ host: '127.0.0.1', port, user: 'postgres', database: 'postgres' });
    try {
      await c.connect();
      await c.end();
      return;
    } catch (e) {
      if (Date.now() > deadline) throw new Error(`postgres did not start: ${e.message}\n${log()}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

// Starts a cluster and applies platform.sql and the migrations to TEMPLATE_DB. Returns
// { port, url, adminUrl(db), authenticatorUrl(db), createDb(name), stop() }.
// As root the server runs as nobody, who must be able to reach the data folder: a private
// TMPDIR (root's own, mode 700) would lock it out, so then the folder goes into /tmp.
function tempBase() {
  const base = os.tmpdir();
  if (process.getuid() !== 0) return base;
  for (let d = path.resolve(base); ; d = path.dirname(d)) {
    if ((fs.statSync(d).mode & 0o001) === 0) return '/tmp';
    if (d === path.dirname(d)) return base;
  }
}

export async function startPostgres() {
  const dir = fs.mkdtempSync(path.join(tempBase(), 'vorlix-pg-'));
  const data = path.join(dir, 'data');
  fs.mkdirSync(data, { mode: 0o700 });
  if (process.getuid() === 0) {
    fs.chownSync(dir, 65534, 65534);
    fs.chownSync(data, 65534, 65534);
  }
  const [icmd, iargs] = asServerUser(pgBin('initdb'), ['-D', data, '-U', 'postgres', '--auth=trust',
    '--encoding=UTF8', '--locale=C.UTF-8', '--no-sync']);
  const init = spawnSync(icmd, iargs, { cwd: dir, encoding: 'utf8' });
  if (init.status !== 0) {
    fs.rmSync(dir, { recursive: true, force: true });
    throw new Error(`initdb failed: ${init.stderr || init.stdout || init.error}`);
  }

  let child;
  let port;
  let output = '';
  for (let attempt = 0; ; attempt++) {
    port = await freePort();
    const [cmd, args] = asServerUser(pgBin('postgres'), ['-D', data, '-p', String(port),
      '-c', 'listen_addresses=127.0.0.1', '-c', 'unix_socket_directories=',
      '-c', 'fsync=off', '-c', 'synchronous_commit=off', '-c', 'full_page_writes=off',
      '-c', 'max_connections=50', '-c', 'shared_buffers=64MB'], { pdeathsig: true });
    output = '';
    child = spawn(cmd, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    child.stdout.on('data', (d) => { output += d; });
    child.stderr.on('data', (d) => { output += d; });
    try {
      await waitReady(port, child, () => output);
      break;
    } catch (e) {
      // Another process may have taken the port between the probe and the start.
      child.kill('SIGKILL');
      if (attempt >= 2 || !/could not bind|Address already in use/.test(output)) {
        fs.rmSync(dir, { recursive: true, force: true });
        throw e;
      }
    }
  }

  const url = (user, db) => `postgres://${user}@127.0.0.1:${port}/${db}`;
  const admin = async (db, fn) => {
    const c = new pg.Client({ connectionString: url('postgres', db) });
    await c.connect();
    try { return await fn(c); } finally { await c.end(); }
  };
  let stopped = false;
  const stop = async () => {
    if (stopped) return;
    stopped = true;
    if (child.exitCode === null) {
      const gone = new Promise((r) => child.once('exit', r));
      child.kill('SIGINT');
      const t = setTimeout(() => child.kill('SIGKILL'), 5000);
      await gone;
      clearTimeout(t);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  };

  try {
    await admin('postgres', (c) => c.query(`create database ${TEMPLATE_DB}`));
    await admin(TEMPLATE_DB, async (c) => {
      await c.query(fs.readFileSync(PLATFORM_SQL, 'utf8'));
      for (const f of migrationFiles()) {
        try {
          await c.query(fs.readFileSync(f, 'utf8'));
        } catch (e) {
          throw new Error(`migration ${path.basename(f)} failed: ${e.message}`);
        }
      }
    });
  } catch (e) {
    await stop();
    throw e;
  }

  return {
    port,
    url: url('postgres', TEMPLATE_DB),
    adminUrl: (db = TEMPLATE_DB) => url('postgres', db),
    authenticatorUrl: (db = TEMPLATE_DB) => url(AUTHENTICATOR, db),
    stop,
  };
}

// A fresh copy of the migrated database on a running cluster (from VORLIX_PG_URL when the
// test run shares one cluster, else on a cluster of its own). Returns
// { adminUrl, authenticatorUrl, stop() }.
let counter = 0;
export async function freshDatabase() {
  let cluster = null;
  let base = process.env.VORLIX_PG_URL;
  if (!base) {
    cluster = await startPostgres();
    base = cluster.url;
  }
  const u = new URL(base);
  const name = `t_${process.pid}_${++counter}`;
  const c = new pg.Client({ connectionString: base.replace(/\/[^/]*$/, '/postgres') });
  await c.connect();
  await c.query(`create database ${name} template ${TEMPLATE_DB}`);
  await c.end();
  const at = (user) => `postgres://${user}@${u.host}/${name}`;
  return {
    name,
    adminUrl: at('postgres'),
    authenticatorUrl: at(AUTHENTICATOR),
    stop: async () => { if (cluster) await cluster.stop(); },
  };
}

async function main() {
  const argv = process.argv.slice(2);
  const sep = argv.indexOf('--');
  if (argv[0] !== '--run' || sep < 0 || sep === argv.length - 1) {
    console.error('usage: node dev/pg.mjs --run -- COMMAND [ARGS...]');
    process.exit(2);
  }
  const cluster = await startPostgres();
  const cmd = argv.slice(sep + 1);
  const child = spawn(cmd[0], cmd.slice(1), {
    stdio: 'inherit', env: { ...process.env, VORLIX_PG_URL: cluster.url },
  });
  const forward = (sig) => () => child.kill(sig);
  process.on('SIGINT', forward('SIGINT'));
  process.on('SIGTERM', forward('SIGTERM'));
  const code = await new Promise((r) => child.on('exit', (c, s) => r(c ?? (s ? 1 : 0))));
  await cluster.stop();
  process.exit(code);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((e) => { console.error(e.message); process.exit(1); });
}
