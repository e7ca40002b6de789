import { describe, expect, it } from 'vitest';
import { clientWith as client, json } from '../testing/fetch';

describe('bench routes', () => {
  it('reads the history list, leaving out what is no result', async () => {
    const { client: c, calls } = client(json([{ total: 1000, gpu: 1000, hw: { cpu: 'Ryzen', gpu: 'RTX', ram: 16 } }, 'junk', { total: 'x' }]));
    await expect(c.benchHistory()).resolves.toEqual([{ total: 1000, gpu: 1000, hw: { cpu: 'Ryzen', gpu: 'RTX', ram: 16 } }, {}]);
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/bench/history' });
  });

  it('reads the status of a medium run waiting for its graphics part', async () => {
    const { client: c } = client(
      json({ state: 'need_gpu', step: 'Видеокарта', progress: 45, result: { cpu_single: 900, cpu_multi: 950 }, error: '', kind: 'medium' }),
    );
    await expect(c.benchStatus()).resolves.toEqual({
      state: 'need_gpu',
      step: 'Видеокарта',
      progress: 45,
      result: { cpu_single: 900, cpu_multi: 950 },
      error: '',
      medium: true,
    });
  });

  it('a start refused while a run is under way is an answer, not a failure', async () => {
    const { client: c } = client(json({ ok: false }));
    await expect(c.benchQuick()).resolves.toBe(false);
  });

  it('reads the stress record before the first test and its samples', async () => {
    const { client: c } = client(
      json({ running: true, started: 10, stop_at: 70, samples: [{ t: 0, cpu: 99, freq: null, gpu: { temp: 60, util: 'x' } }], cpu: true, limit: 87, reason: '', max_temp: null, left: 58 }),
    );
    const r = await c.stress();
    expect(r.samples[0]).toEqual({ t: 0, cpu: 99, freq: null, gpu: { temp: 60, util: null, power: null, clock: null, fan: null } });
    expect(r.left).toBe(58);
    expect(r.max_temp).toBeNull();
  });
});
