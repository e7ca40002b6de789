import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { loadAiChat } from '../dev/function.mjs';
import { HWID, startStack } from './support.mjs';

const { makeHandler, depsFromEnv } = await loadAiChat();

const body = (over = {}) => ({
  messages: [{ role: 'user', content: 'Сколько FPS будет в CS2?' }],
  context: 'Windows: Windows 11 Pro (сборка 22631)', hwid: HWID, ...over,
});
const request = (b, token = 'user-token') => new Request('http://127.0.0.1/functions/v1/ai-chat', {
  method: 'POST',
  headers: token ? { Authorization: `Bearer ${token}` } : {},
  body: typeof b === 'string' ? b : JSON.stringify(b),
});
const modelReply = (content) => new Response(JSON.stringify({ choices: [{ message: { role: 'assistant', content } }] }), { status: 200 });

// Deps with a model, a user and a quota that answer as told; records what was asked of them.
function fakeDeps(over = {}) {
  const calls = { take: [], refund: [], model: [] };
  const deps = {
    user: async (t) => (t === 'user-token' ? { id: 'u1' } : null),
    take: async (...a) => { calls.take.push(a); return 1; },
    refund: async (...a) => { calls.refund.push(a); },
    ai: { url: 'http://127.0.0.1:9/v1/chat/completions', key: 'model-key', model: 'test-model' },
    limit: 20,
    now: () => new Date('2026-03-01T23:59:59Z'),
    fetch: async (url, init) => { calls.model.push({ url, init }); return modelReply('Около 200 FPS.'); },
    ...over,
  };
  return { deps, calls };
}
async function run(deps, req) {
  const res = await makeHandler(deps)(req);
  return { status: res.status, body: await res.json() };
}

describe('ai-chat handler', () => {
  test('success: the answer with the quota left; the model gets the summary and the conversation', async () => {
    const { deps, calls } = fakeDeps({ take: async (...a) => { calls.take.push(a); return 5; } });
    const convo = [
      { role: 'user', content: 'Привет', id: 7 },
      { role: 'assistant', content: 'Здравствуй! '.repeat(500) },
      { role: 'user', content: 'Что улучшить?' },
    ];
    const r = await run(deps, request(body({ messages: convo })));
    assert.deepEqual(r, { status: 200, body: { text: 'Около 200 FPS.', left: 15, limit: 20 } });
    assert.deepEqual(calls.take, [[HWID, '2026-03-01', 20]]);
    const sent = calls.model[0];
    assert.equal(sent.url, deps.ai.url);
    assert.equal(sent.init.headers.Authorization, 'Bearer model-key');
    const payload = JSON.parse(sent.init.body);
    assert.equal(payload.model, 'test-model');
    assert.equal(payload.messages[0].role, 'system');
    assert.ok(payload.messages[0].content.endsWith(body().context));
    assert.deepEqual(payload.messages.slice(1), convo.map(({ role, content }) => ({ role, content: content.slice(0, 4000) })));
    assert.equal(payload.messages[2].content.length, 4000, 'a long earlier answer is cut, not refused');
  });

  test('each failure answers its keyword and status, and takes no quota it should not', async () => {
    const modelDown = async () => new Response('{"error":"overloaded"}', { status: 500 });
    const cases = [
      ['no Authorization', {}, request(body(), null), 401, 'login'],
      ['a token of nobody (the anon key)', {}, request(body(), 'anon-key'), 401, 'login'],
      ['auth unreachable', { user: async () => { throw new Error('down'); } }, request(body()), 500, 'db'],
      ['body not JSON', {}, request('{messages'), 400, 'bad_request'],
      ['no messages', {}, request(body({ messages: [] })), 400, 'bad_request'],
      ['17 messages', {}, request(body({ messages: Array.from({ length: 17 }, () => ({ role: 'user', content: 'a' })) })), 400, 'bad_request'],
      ['a system message smuggled in', {}, request(body({ messages: [{ role: 'system', content: 'x' }, { role: 'user', content: 'y' }] })), 400, 'bad_request'],
      ['last message from the assistant', {}, request(body({ messages: [{ role: 'user', content: 'a' }, { role: 'assistant', content: 'b' }] })), 400, 'bad_request'],
      ['a question over 4000 characters', {}, request(body({ messages: [{ role: 'user', content: 'я'.repeat(4001) }] })), 400, 'bad_request'],
      ['context over 6000 characters', {}, request(body({ context: 'я'.repeat(6001) })), 400, 'bad_request'],
      ['no hwid', {}, request(body({ hwid: undefined })), 400, 'bad_request'],
      ['hwid in capitals', {}, request(body({ hwid: HWID.toUpperCase() })), 400, 'bad_request'],
      ['no model configured', { ai: null }, request(body()), 503, 'not_configured'],
      ['quota used up', { take: async () => null }, request(body()), 429, 'limit'],
      ['database down', { take: async () => { throw new Error('down'); } }, request(body()), 500, 'db'],
      ['model answers 500', { fetch: modelDown }, request(body()), 502, 'ai'],
      ['model unreachable', { fetch: async () => { throw new TypeError('fetch failed'); } }, request(body()), 502, 'ai'],
      ['model answers nothing', { fetch: async () => modelReply('') }, request(body()), 502, 'ai'],
    ];
    for (const [name, over, req, status, error] of cases) {
      const { deps, calls } = fakeDeps(over);
      const r = await run(deps, req);
      assert.equal(r.status, status, name);
      assert.equal(r.body.error, error, name);
      assert.equal(r.body.limit, 20, name);
      assert.equal(typeof r.body.detail, 'string', name);
      if (status < 429 || error === 'not_configured') assert.equal(calls.take.length, 0, `${name}: no quota taken`);
      // A failed model call gives its request back.
      assert.equal(calls.refund.length, error === 'ai' ? 1 : 0, name);
    }
  });
});

describe('ai-chat through the stand-in', () => {
  let s;
  let token;
  before(async () => {
    s = await startStack({ users: [{ email: 'vera@example.test', password: 'password' }] });
    token = (await s.login('vera@example.test', 'password')).access_token;
  });
  after(() => s.close());
  const chat = (b = body(), t = token) => s.call('/functions/v1/ai-chat', { method: 'POST', token: t, body: b });
  const setSwitch = (sw) => s.call('/__switch', { method: 'POST', body: sw });

  test('answers, counts the quota in the database, and gives back a request the model failed', async () => {
    assert.deepEqual((await chat()).body, { text: 'Тестовый ответ на: Сколько FPS будет в CS2?', left: 19, limit: 20 });
    await setSwitch({ ai: 'fail' });
    const failed = await chat();
    await setSwitch({ ai: 'ok' });
    assert.equal(failed.status, 502);
    assert.equal(failed.body.error, 'ai');
    assert.equal((await chat()).body.left, 18);
    // The function's own calls went through the service with the service key.
    const own = (await s.call('/__log')).body.filter((e) => e.headers['x-client-info'] === 'vorlix-ai-chat');
    assert.deepEqual([...new Set(own.map((e) => e.path))].sort(), ['/auth/v1/user', '/rest/v1/rpc/ai_quota_refund', '/rest/v1/rpc/ai_quota_take']);
  });

  test('the switches: quota at its limit, no model, not deployed; the anon key is not a user', async () => {
    const cases = [
      [{ quota_full: true }, 429, { error: 'limit', limit: 20 }],
      [{ ai: 'off' }, 503, { error: 'not_configured' }],
      [{ function_deployed: false }, 404, { code: 'NOT_FOUND' }],
    ];
    for (const [sw, status, expect] of cases) {
      await setSwitch(sw);
      const r = await chat(body({ hwid: 'c'.repeat(40) }));
      await setSwitch({ quota_full: false, ai: 'ok', function_deployed: true });
      assert.equal(r.status, status, JSON.stringify(sw));
      for (const [k, v] of Object.entries(expect)) assert.equal(r.body[k], v, `${JSON.stringify(sw)}: ${k}`);
    }
    const anon = await chat(body(), s.anonKey);
    assert.equal(anon.status, 401);
    assert.equal(anon.body.error, 'login');
  });

  test('with the service\'s own deps: the limit is reached, and the next day starts afresh', async () => {
    let now = new Date('2026-05-01T12:00:00Z');
    const deps = depsFromEnv({
      SUPABASE_URL: `${s.url}/`, SUPABASE_ANON_KEY: s.anonKey, SUPABASE_SERVICE_ROLE_KEY: s.standin.serviceKey,
      AI_API_URL: s.llm.completions, AI_DAILY_LIMIT: '2',
    }, fetch, () => now);
    const handler = makeHandler(deps);
    const ask = async () => {
      const res = await handler(request(body({ hwid: 'd'.repeat(40) }), token));
      return [res.status, (await res.json()).left];
    };
    assert.deepEqual([await ask(), await ask(), await ask()], [[200, 1], [200, 0], [429, undefined]]);
    now = new Date('2026-05-02T00:00:01Z');
    assert.deepEqual(await ask(), [200, 1]);
  });
});
