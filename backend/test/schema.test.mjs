// The migrations on a real PostgreSQL 15, with statements run as the service runs them: as
// the request role, with the user's id in the request claims.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { after, before, describe, test } from 'node:test';
import { freshDatabase } from '../dev/pg.mjs';
import { boardRow, reportRow, sqlClient } from './support.mjs';

const A = crypto.randomUUID();
const B = crypto.randomUUID();

let db;
let sql;
before(async () => {
  db = await freshDatabase();
  sql = await sqlClient(db.adminUrl);
});
after(async () => {
  await sql.end();
  await db.stop();
});

// The upsert the REST layer makes for Prefer resolution=merge-duplicates.
function upsert(table, keys, row) {
  const cols = Object.keys(row);
  const set = cols.filter((c) => !keys.includes(c)).map((c) => `${c} = excluded.${c}`).join(', ');
  return [`insert into public.${table} (${cols}) select ${cols} from json_populate_record(null::public.${table}, $1)
           on conflict (${keys}) do update set ${set}`, [JSON.stringify(row)]];
}
const board = (row) => upsert('leaderboard', ['user_id'], row);
const report = (row) => upsert('fps_reports', ['user_id', 'appid'], row);
const refused = { code: '42501' };

describe('row-level security', () => {
  test('leaderboard: own row written and replaced; another user\'s and anonymous writes refused', async () => {
    await sql.as('authenticated', A, ...board(boardRow(A, { total: 500 })));
    await sql.as('authenticated', A, ...board(boardRow(A, { total: 900, name: 'Анна' })));
    await sql.as('authenticated', B, ...board(boardRow(B, { total: 700 })));

    // Another's row: both when it does not exist yet and over the existing one.
    await assert.rejects(sql.as('authenticated', A, ...board(boardRow(crypto.randomUUID()))), refused);
    await assert.rejects(sql.as('authenticated', A, ...board(boardRow(B, { total: 1 }))), refused);
    // An update of another's row finds nothing to update.
    const untouched = await sql.as('authenticated', A, 'update public.leaderboard set total = 0 where user_id = $1', [B]);
    assert.equal(untouched.rowCount, 0);
    await assert.rejects(sql.as('anon', null, ...board(boardRow(crypto.randomUUID()))), refused);
    await assert.rejects(sql.as('authenticated', A, 'delete from public.leaderboard where user_id = $1', [A]), refused);

    const rows = (await sql.as('anon', null, 'select user_id, name, total from public.leaderboard order by total desc')).rows;
    assert.deepEqual(rows, [{ user_id: A, name: 'Анна', total: 900 }, { user_id: B, name: 'Игрок', total: 700 }]);
  });

  test('fps_reports: one row per user and game, written only by its user, read only by them', async () => {
    await sql.as('authenticated', A, ...report(reportRow(A, 730, 1.2)));
    await sql.as('authenticated', A, ...report(reportRow(A, 730, 0.9)));
    await sql.as('authenticated', A, ...report(reportRow(A, 570, 1.1)));
    await sql.as('authenticated', B, ...report(reportRow(B, 730, 1.0)));
    await assert.rejects(sql.as('authenticated', A, ...report(reportRow(B, 730, 2.0))), refused);
    await assert.rejects(sql.as('authenticated', A, ...report(reportRow(null, 730, 2.0))));
    await assert.rejects(sql.as('anon', null, ...report(reportRow(A, 440, 1.0))), refused);
    await assert.rejects(sql.as('anon', null, 'select * from public.fps_reports'), refused);

    const own = (await sql.as('authenticated', A, 'select appid, ratio from public.fps_reports order by appid')).rows;
    assert.deepEqual(own, [{ appid: 570, ratio: 1.1 }, { appid: 730, ratio: 0.9 }]);
    const all = (await sql.raw.query('select user_id, appid, ratio from public.fps_reports where appid = 730 order by ratio')).rows;
    assert.deepEqual(all, [{ user_id: A, appid: 730, ratio: 0.9 }, { user_id: B, appid: 730, ratio: 1.0 }]);
  });

  test('checks refuse what the program never sends', async () => {
    const cases = [
      ['name over 64', board(boardRow(A, { name: 'я'.repeat(65) }))],
      ['empty name', board(boardRow(A, { name: '' }))],
      ['negative points', board(boardRow(A, { gpu: -1 }))],
      ['ratio above 3', report(reportRow(A, 10, 3.5))],
      ['appid 0', report(reportRow(A, 0, 1.0))],
    ];
    for (const [name, q] of cases) {
      await assert.rejects(sql.as('authenticated', A, ...q), { code: '23514' }, name);
    }
  });
});

describe('fps_stats', () => {
  test('per game: the median of the sane ratios and their count; outliers and foreign games left out', async () => {
    const d = await freshDatabase();
    const c = await sqlClient(d.adminUrl);
    try {
      const reports = [
        [10, [0.9, 1.0, 1.1, 1.3, 3.0, 0.3, 2.9]], // four count: median (1.0 + 1.1) / 2
        [20, [1.5, 0.7, 2.5]], // bounds count: median 1.5
        [30, [0.35, 2.8]], // none count: no row at all
      ];
      for (const [appid, ratios] of reports) {
        for (const r of ratios) {
          const u = crypto.randomUUID();
          await c.as('authenticated', u, ...report(reportRow(u, appid, r)));
        }
      }
      const rows = (await c.as('anon', null, 'select appid, n, med from public.fps_stats order by appid')).rows;
      assert.deepEqual(rows, [{ appid: 10, n: 4, med: 1.05 }, { appid: 20, n: 3, med: 1.5 }]);
    } finally {
      await c.end();
      await d.stop();
    }
  });
});

describe('top 200', () => {
  test('at millions of rows the read is an index scan that stops after 200 rows', async () => {
    const d = await freshDatabase();
    const c = await sqlClient(d.adminUrl);
    try {
      // Loaded the way bulk loads are: the index under test built afterwards from the
      // migration's own definition, the keys in ascending order.
      const def = (await c.raw.query("select indexdef from pg_indexes where indexname = 'leaderboard_total_idx'")).rows[0].indexdef;
      await c.raw.query('drop index public.leaderboard_total_idx');
      await c.raw.query(`insert into public.leaderboard (user_id, name, total, gpu_name, cpu_name)
        select lpad(to_hex(i), 32, '0')::uuid, 'p' || i, (random() * 100000)::int, 'GPU', 'CPU'
          from generate_series(1, 2000000) i`);
      await c.raw.query(def);
      await c.raw.query('analyze public.leaderboard');
      const q = `select user_id,name,avatar,total,cpu_single,cpu_multi,gpu,ram,disk,gpu_name,cpu_name,ram_gb,updated_at
                   from public.leaderboard order by total desc limit 200`;
      const plan = (await c.as('anon', null, `explain (analyze, buffers, format json) ${q}`)).rows[0]['QUERY PLAN'][0];
      const limit = plan.Plan;
      assert.equal(limit['Node Type'], 'Limit');
      const scan = limit.Plans[0];
      assert.equal(scan['Node Type'], 'Index Scan', JSON.stringify(plan));
      assert.equal(scan['Index Name'], 'leaderboard_total_idx');
      assert.equal(scan['Actual Rows'], 200);
      // Reading 200 rows touches a few hundred pages, not the table's tens of thousands.
      assert.ok(scan['Shared Hit Blocks'] + (scan['Shared Read Blocks'] ?? 0) < 1000, JSON.stringify(scan));
    } finally {
      await c.end();
      await d.stop();
    }
  });
});

describe('assistant quota', () => {
  const H1 = '1'.repeat(40);
  const H2 = '2'.repeat(40);
  const take = (hwid, day, limit) =>
    sql.as('service_role', null, 'select public.ai_quota_take($1, $2, $3) as used', [hwid, day, limit]).then((r) => r.rows[0].used);

  test('takes one at a time up to the limit, per computer and day; refunds one', async () => {
    const got = [];
    for (let i = 0; i < 4; i++) got.push(await take(H1, '2026-01-10', 3));
    assert.deepEqual(got, [1, 2, 3, null]);
    assert.equal(await take(H2, '2026-01-10', 3), 1, 'another computer has its own quota');
    assert.equal(await take(H1, '2026-01-11', 3), 1, 'the next day starts afresh');
    await sql.as('service_role', null, 'select public.ai_quota_refund($1, $2)', [H1, '2026-01-10']);
    assert.equal(await take(H1, '2026-01-10', 3), 3);
    assert.equal(await take(H1, '2026-01-12', 0), null, 'a limit of 0 admits nobody');
  });

  test('concurrent requests never pass the limit together', async () => {
    const d = await freshDatabase();
    const clients = await Promise.all(Array.from({ length: 16 }, () => sqlClient(d.adminUrl)));
    try {
      const used = await Promise.all(clients.map((c) =>
        c.as('service_role', null, 'select public.ai_quota_take($1, $2, 5) as used', [H1, '2026-01-10'])));
      const admitted = used.map((r) => r.rows[0].used).filter((u) => u !== null).sort((x, y) => x - y);
      assert.deepEqual(admitted, [1, 2, 3, 4, 5]);
    } finally {
      await Promise.all(clients.map((c) => c.end()));
      await d.stop();
    }
  });

  test('request roles can neither call the quota functions nor see the table', async () => {
    for (const role of ['anon', 'authenticated']) {
      await assert.rejects(sql.as(role, A, 'select public.ai_quota_take($1, $2, 20)', [H1, '2026-01-10']), refused, role);
      await assert.rejects(sql.as(role, A, 'select * from public.ai_quota'), refused, role);
    }
    await assert.rejects(take('not-a-hwid', '2026-01-10', 3), { code: '23514' });
  });
});
