import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { sign } from '../dev/jwt.mjs';
import { PREFER, boardRow, reportRow, startStack } from './support.mjs';

const TOP = '/rest/v1/leaderboard?select=user_id,name,avatar,total,cpu_single,cpu_multi,gpu,ram,disk,gpu_name,cpu_name,ram_gb,updated_at&order=total.desc&limit=200';

let s;
let session;
before(async () => {
  s = await startStack({ users: [{ email: 'anna@example.test', password: 'correct horse' }] });
  session = await s.login('anna@example.test', 'correct horse');
});
after(() => s.close());

describe('request checks', () => {
  test('each wrong header, query or body is refused with 400 and its reason; the right one passes', async () => {
    const write = (over = {}) => ({
      method: 'POST', token: session.access_token, headers: { Prefer: PREFER }, body: boardRow(session.user.id), ...over,
    });
    const cases = [
      ['missing apikey', TOP, { headers: { apikey: undefined } }, /apikey header missing/],
      ['wrong apikey', TOP, { headers: { apikey: 'nope' } }, /not the configured anon key/],
      ['Authorization not Bearer', TOP, { headers: { Authorization: s.anonKey } }, /"Bearer "/],
      ['top read with another limit', TOP.replace('limit=200', 'limit=100'), {}, /limit must be 200/],
      ['top read with a column left out', TOP.replace(',updated_at', ''), {}, /select must be/],
      ['by-user read without eq.', `/rest/v1/leaderboard?user_id=${session.user.id}&select=cpu_single,cpu_multi,gpu,ram`, {}, /eq\.\{id\}/],
      ['stats with another select', '/rest/v1/fps_stats?select=*', {}, /appid,n,med/],
      ['write without Prefer', '/rest/v1/leaderboard?on_conflict=user_id', write({ headers: {} }), /Prefer must be/],
      ['write with return=representation', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ headers: { Prefer: 'resolution=merge-duplicates,return=representation' } }), /Prefer must be/],
      ['write without on_conflict', '/rest/v1/leaderboard', write(), /missing \[on_conflict\]/],
      ['reports keyed by user only', '/rest/v1/fps_reports?on_conflict=user_id',
        write({ body: reportRow(session.user.id, 730, 1.1) }), /on_conflict must be user_id,appid/],
      ['write as text/plain', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ headers: { Prefer: PREFER, 'Content-Type': 'text/plain' } }), /Content-Type must be application\/json/],
      ['row with an unknown column', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ body: { ...boardRow(session.user.id), score: 5 } }), /unexpected \[score\]/],
      ['row without version', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ body: (({ version, ...r }) => r)(boardRow(session.user.id)) }), /missing \[version\]/],
      ['fractional points', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ body: boardRow(session.user.id, { gpu: 300.5 }) }), /gpu must be an integer/],
      ['local time stamp', '/rest/v1/leaderboard?on_conflict=user_id',
        write({ body: boardRow(session.user.id, { updated_at: '2025-03-01 18:04:59' }) }), /YYYY-MM-DDTHH:MM:SSZ/],
      ['password sign-in with an extra key', '/auth/v1/token?grant_type=password',
        { method: 'POST', token: null, body: { email: 'anna@example.test', password: 'x', remember: true } }, /unexpected \[remember\]/],
      ['a JSON text that is no object', '/auth/v1/token?grant_type=password', { method: 'POST', token: null, body: 'null' }, /must be a JSON object/],
      ['unknown grant', '/auth/v1/token?grant_type=magic', { method: 'POST', token: null, body: {} }, /grant_type must be/],
      ['sign-up without redirect_to', '/auth/v1/signup', { method: 'POST', token: null, body: { email: 'x@y.test', password: '12345678' } }, /missing \[redirect_to\]/],
    ];
    for (const [name, path, opts, reason] of cases) {
      const r = await s.call(path, opts);
      assert.equal(r.status, 400, `${name}: ${JSON.stringify(r.body)}`);
      assert.match(r.body.message, reason, name);
      assert.equal(r.body.msg, r.body.message, name);
    }
    assert.equal((await s.call('/rest/v1/leaderboard?on_conflict=user_id', write())).status, 201);
    assert.equal((await s.call(TOP)).status, 200);
  });

  test('a token signed with another secret or expired is refused with 401', async () => {
    const forged = sign({ role: 'authenticated', sub: session.user.id, exp: 4102444800 }, 'another secret');
    const expired = sign({ role: 'authenticated', sub: session.user.id, exp: 1000 }, s.jwtSecret);
    for (const [token, reason] of [[forged, /not issued by this service/], [expired, /JWT expired/]]) {
      const r = await s.call(TOP, { token });
      assert.equal(r.status, 401);
      assert.match(r.body.message, reason);
    }
  });

  test('the log holds each request with its headers and body, without the test controls', async () => {
    await s.call('/__log', { method: 'DELETE' });
    await s.call('/rest/v1/fps_stats?select=appid,n,med');
    await s.call('/__switch');
    const log = (await s.call('/__log')).body;
    assert.equal(log.length, 1);
    assert.equal(log[0].path, '/rest/v1/fps_stats');
    assert.deepEqual(log[0].query, [['select', 'appid,n,med']]);
    assert.equal(log[0].headers.apikey, s.anonKey);
    assert.equal(log[0].status, 200);
  });
});

describe('auth', () => {
  const challengeOf = (v) => crypto.createHash('sha256').update(v).digest('base64url');
  const authorize = (challenge, order) => {
    const q = new URLSearchParams(order ?? [['provider', 'discord'], ['redirect_to', 'http://127.0.0.1:47823/auth/callback'],
      ['scopes', 'identify'], ['code_challenge', challenge], ['code_challenge_method', 's256']]);
    return s.call(`/auth/v1/authorize?${q}`, { headers: { apikey: undefined, 'Content-Type': undefined }, token: null });
  };
  const exchange = (code, verifier) => s.call('/auth/v1/token?grant_type=pkce',
    { method: 'POST', token: null, body: { auth_code: code, code_verifier: verifier } });

  test('PKCE: the code is exchanged once, and only with the verifier of its challenge', async () => {
    const verifier = crypto.randomBytes(48).toString('base64url');
    const r = await authorize(challengeOf(verifier));
    assert.equal(r.status, 302);
    const back = new URL(r.headers.get('location'));
    assert.equal(`${back.origin}${back.pathname}`, 'http://127.0.0.1:47823/auth/callback');
    const code = back.searchParams.get('code');

    const wrong = await exchange(code, crypto.randomBytes(48).toString('base64url'));
    assert.equal(wrong.status, 403);
    assert.equal(wrong.body.error_code, 'bad_code_verifier');

    const ok = await exchange(code, verifier);
    assert.equal(ok.status, 200);
    assert.ok(ok.body.access_token && ok.body.refresh_token);
    assert.equal(ok.body.user.app_metadata.provider, 'discord');
    assert.equal(ok.body.user.user_metadata.name, 'tester#0');

    assert.equal((await exchange(code, verifier)).body.error_code, 'flow_state_not_found');
  });

  test('authorize refuses the query in another order, and reports the switched-on failure', async () => {
    const c = challengeOf('v'.repeat(64));
    const swapped = await authorize(c, [['redirect_to', 'http://127.0.0.1:47823/auth/callback'], ['provider', 'discord'],
      ['scopes', 'identify'], ['code_challenge', c], ['code_challenge_method', 's256']]);
    assert.equal(swapped.status, 400);

    await s.call('/__switch', { method: 'POST', body: { discord_error: 'Доступ запрещён' } });
    const denied = new URL((await authorize(c)).headers.get('location'));
    await s.call('/__switch', { method: 'POST', body: { discord_error: '' } });
    assert.equal(denied.searchParams.get('code'), null);
    assert.equal(denied.searchParams.get('error_description'), 'Доступ запрещён');
  });

  test('a refresh token works once; after logout the session is gone', async () => {
    const first = await s.login('anna@example.test', 'correct horse');
    const refresh = (t) => s.call('/auth/v1/token?grant_type=refresh_token', { method: 'POST', token: null, body: { refresh_token: t } });
    const next = await refresh(first.refresh_token);
    assert.equal(next.status, 200);
    assert.equal(next.body.user.id, first.user.id);
    assert.equal((await refresh(first.refresh_token)).body.error_code, 'refresh_token_not_found');
    await s.call('/__switch', { method: 'POST', body: { refresh_user: false } });
    const bare = await refresh(next.body.refresh_token);
    await s.call('/__switch', { method: 'POST', body: { refresh_user: true } });
    assert.equal(bare.status, 200);
    assert.equal(bare.body.user, undefined);
    next.body = bare.body;

    const out = await s.call('/auth/v1/logout', { method: 'POST', token: next.body.access_token, body: {} });
    assert.equal(out.status, 204);
    assert.equal((await refresh(next.body.refresh_token)).body.error_code, 'refresh_token_not_found');
    assert.equal((await s.call('/auth/v1/user', { token: next.body.access_token })).status, 403);
  });

  test('sign-up with confirmation: no tokens, sign-in refused until confirmed', async () => {
    await s.call('/__switch', { method: 'POST', body: { confirm_signup: true } });
    const signup = await s.call('/auth/v1/signup?redirect_to=https%3A%2F%2Fsite.test/confirmed',
      { method: 'POST', token: null, body: { email: 'boris@example.test', password: 'long enough' } });
    await s.call('/__switch', { method: 'POST', body: { confirm_signup: false } });
    assert.equal(signup.status, 200);
    assert.equal(signup.body.access_token, undefined);
    assert.equal(signup.body.email, 'boris@example.test');

    const early = await s.call('/auth/v1/token?grant_type=password',
      { method: 'POST', token: null, body: { email: 'boris@example.test', password: 'long enough' } });
    assert.equal(early.body.error_code, 'email_not_confirmed');
    await s.call('/__confirm', { method: 'POST', body: { email: 'boris@example.test' } });
    assert.ok((await s.login('boris@example.test', 'long enough')).access_token);

    const again = await s.call('/auth/v1/signup?redirect_to=https%3A%2F%2Fsite.test/confirmed',
      { method: 'POST', token: null, body: { email: 'boris@example.test', password: 'long enough' } });
    assert.equal(again.body.error_code, 'user_already_exists');
  });
});

describe('tables through the stand-in', () => {
  test('a user writes their own row; anonymous and foreign writes are refused as the service refuses them', async () => {
    const other = crypto.randomUUID();
    const write = (token, row) => s.call('/rest/v1/leaderboard?on_conflict=user_id',
      { method: 'POST', token, headers: { Prefer: PREFER }, body: row });
    assert.equal((await write(session.access_token, boardRow(session.user.id, { total: 4321 }))).status, 201);
    const anon = await write(s.anonKey, boardRow(other));
    assert.equal(anon.status, 401);
    assert.equal(anon.body.code, '42501');
    const foreign = await write(session.access_token, boardRow(other));
    assert.equal(foreign.status, 403);
    assert.equal(foreign.body.code, '42501');

    const mine = await s.call(`/rest/v1/leaderboard?user_id=eq.${session.user.id}&select=cpu_single,cpu_multi,gpu,ram`);
    assert.deepEqual(mine.body, [{ cpu_single: 100, cpu_multi: 200, gpu: 300, ram: 150 }]);
    const top = (await s.call(TOP)).body;
    assert.equal(top[0].total, 4321);
    assert.equal(top[0].updated_at, '2025-03-01T18:04:59+00:00');
  });

  test('seeded rows of other users show in the top list and the community figures', async () => {
    const seeded = await s.call('/__seed', { method: 'POST', body: { table: 'leaderboard', rows: [{ name: 'Чемпион', total: 99999 }] } });
    assert.equal(seeded.status, 201);
    await s.call('/__seed', { method: 'POST', body: { table: 'fps_reports', rows: [{ appid: 570, ratio: 0.8 }, { appid: 570, ratio: 0.9 }] } });
    assert.deepEqual((await s.call(TOP)).body[0].name, 'Чемпион');
    const stats = (await s.call('/rest/v1/fps_stats?select=appid,n,med')).body;
    assert.deepEqual(stats.find((r) => r.appid === 570), { appid: 570, n: 2, med: 0.85 });
  });

  test('the missing-table switch answers 404 with the schema-cache message', async () => {
    await s.call('/__switch', { method: 'POST', body: { tables_missing: true } });
    const r = await s.call(TOP);
    await s.call('/__switch', { method: 'POST', body: { tables_missing: false } });
    assert.equal(r.status, 404);
    assert.match(r.body.message, /schema cache/);
  });
});
