// The one command the program's end-to-end tests start: ready file, switches from flags,
// and nothing left behind when it is stopped or its parent goes away.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const STACK = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'dev', 'stack.mjs');

async function until(what, fn, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
const alive = (pid) => { try { process.kill(pid, 0); return true; } catch { return false; } };
const readReady = (f) => (fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, 'utf8')) : null);

test('starts with the flags\' switches, serves, and stops cleanly on SIGTERM', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlix-stack-test-'));
  const ready = path.join(dir, 'ready.json');
  const child = spawn(process.execPath, [STACK, '--ready-file', ready, '--user', 'ivan@example.test:pass:word', '--unconfirmed-user', 'olga@example.test:secret12', '--no-function', '--ai-limit', '3'],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  try {
    const info = await until('the ready file', () => readReady(ready));
    const sw = await (await fetch(`${info.url}/__switch`)).json();
    assert.equal(sw.function_deployed, false);
    assert.equal(sw.ai_limit, 3);
    const login = (email, password) => fetch(`${info.url}/auth/v1/token?grant_type=password`, {
      method: 'POST', headers: { apikey: info.anon_key, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email, password }),
    });
    assert.equal((await login('ivan@example.test', 'pass:word')).status, 200);
    assert.equal((await (await login('olga@example.test', 'secret12')).json()).error_code, 'email_not_confirmed');
    assert.match(fs.readFileSync(info.log, 'utf8'), /"path":"\/auth\/v1\/token"/);

    const exited = new Promise((r) => child.once('exit', r));
    child.kill('SIGTERM');
    assert.equal(await exited, 0);
    assert.equal(fs.existsSync(ready), false);
    assert.equal(fs.existsSync(path.dirname(info.log)), false);
    await assert.rejects(fetch(`${info.url}/__switch`));
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('stops by itself when the process that started it is killed', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorlix-stack-test-'));
  const ready = path.join(dir, 'ready.json');
  const parent = spawn('bash', ['-c', `"${process.execPath}" "${STACK}" --ready-file "${ready}" & wait`], { stdio: 'ignore' });
  let info = null;
  try {
    info = await until('the ready file', () => readReady(ready));
    parent.kill('SIGKILL');
    await until('the stack to end', () => !alive(info.pid), 15000);
    assert.equal(fs.existsSync(ready), false);
  } finally {
    if (info && alive(info.pid)) process.kill(info.pid, 'SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
