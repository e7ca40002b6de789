import { describe, expect, it } from 'vitest';
import { clientWith as client, json } from '../testing/fetch';

describe('state()', () => {
  const base = { tweaks: [], settings: {} };

  it('keeps keys it does not know and makes the ones it types safe to read', async () => {
    const { client: c, calls } = client(
      json({
        admin: true,
        ready: false,
        has_backup: 1,
        categories: ['Сеть и отклик', 7],
        tweaks: [
          { id: 'nagle', title: 'Без Nagle', risk: 2, warning: 'Только для игр', applied: true, revertible: true, tags: ['TCP'] },
          { id: 'odd', risk: 5 },
          { title: 'без id' },
        ],
        settings: { first_run_done: true, backup_path: 'D:\\Vorlix' },
        fps_history: [60, 61],
      }),
    );
    const state = await c.state();
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/state' });
    expect(state).toMatchObject({
      admin: true,
      ready: false,
      windows: false,
      has_backup: false,
      categories: ['Сеть и отклик'],
      settings: { first_run_done: true, backup_path: 'D:\\Vorlix' },
      fps_history: [60, 61],
    });
    expect(state.tweaks).toEqual([
      expect.objectContaining({ id: 'nagle', risk: 2, warning: 'Только для игр', applied: true, tags: ['TCP'] }),
      // A level this build does not know is asked about, not waved through.
      expect.objectContaining({ id: 'odd', title: 'odd', risk: 1, applied: false, revertible: false, tags: [] }),
    ]);
  });

  it.each([
    ['no tweaks list', { settings: {} }],
    ['no settings', { tweaks: [] }],
    ['a bare ok', { ok: true }],
  ])('refuses a reply with %s', async (_, body) => {
    await expect(client(json(body)).client.state()).rejects.toMatchObject({ kind: 'bad_reply' });
  });

  it('before "ready" has no hardware keys at all, and an empty games list', async () => {
    const state = await client(json({ ...base, ready: false })).client.state();
    for (const key of ['hw', 'gpu', 'scores', 'pc_score', 'weak', 'ladder', 'advice', 'catalog']) {
      expect(state).not.toHaveProperty(key);
    }
    expect(state.games).toEqual([]);
  });

  it('reads the hardware, ratings and catalogue, making partial parts safe', async () => {
    const state = await client(
      json({
        ...base,
        ready: true,
        hw: {
          cpu: {},
          gpus: [{ name: 'Intel(R) UHD Graphics 630', vram_gb: 1, driver: null }, { vram_gb: 8 }],
          ram: { total_gb: 16, sticks: 1, speed: 0 },
          disks: [{ name: null, type: 'HDD', size_gb: 1000, system: true }],
          os: {},
        },
        gpu: { name: 'Не определена', vram_gb: 0 },
        scores: { gpu: 40, cpu: 97, gpu_known: false },
        pc_score: 51,
        weak: true,
        ladder: [{ name: 'Бюджетный', spec: 'GTX 1650 + Ryzen 5 3600', score: 52 }, { name: 'без оценки' }],
        advice: [{ title: 'Диск', text: 'SSD не найден.' }],
        catalog: [
          {
            name: 'Counter-Strike 2',
            appid: 730,
            fps: { '1080': 240, '1440': 202, verdict: ['Отлично', '#3FB950'], fixed: true },
            installed: true,
          },
          { name: 'Valorant', appid: null, fps: { '1080': 30, '1440': 20, verdict: ['Играбельно', '#d29922'], community: 4 }, installed: false },
          { name: 'Без оценки', appid: 0, fps: null, installed: false },
          { appid: 1 },
        ],
        games: [{ id: 'steam:730', source: 'steam', appid: 730, name: 'Counter-Strike 2', fps: null, launch: '-novid', extra: 1 }, { name: 'без id' }],
      }),
    ).client.state();

    expect(state.hw).toEqual({
      cpu: null,
      gpus: [{ name: 'Intel(R) UHD Graphics 630', vram_gb: 1, driver: null }],
      ram: { total_gb: 16, sticks: 1, speed: 0 },
      disks: [{ name: '', type: 'HDD', size_gb: 1000, system: true }],
      os: null,
    });
    expect(state.gpu).toEqual({ name: 'Не определена', vram_gb: 0, driver: null });
    // A flag the program left out is not taken as "in the tables".
    expect(state.scores).toEqual({ gpu: 40, cpu: 97, gpu_known: false, cpu_known: false });
    expect(state).toMatchObject({ pc_score: 51, weak: true, advice: [{ title: 'Диск', text: 'SSD не найден.' }] });
    expect(state.ladder).toEqual([{ name: 'Бюджетный', spec: 'GTX 1650 + Ryzen 5 3600', score: 52 }]);
    expect(state.catalog).toEqual([
      {
        name: 'Counter-Strike 2',
        appid: 730,
        fps: { '1080': 240, '1440': 202, verdict: { label: 'Отлично', colour: '#3fb950' }, fixed: true, community: 0 },
        installed: true,
      },
      {
        name: 'Valorant',
        appid: null,
        fps: { '1080': 30, '1440': 20, verdict: { label: 'Играбельно', colour: '#d29922' }, fixed: false, community: 4 },
        installed: false,
      },
      { name: 'Без оценки', appid: null, fps: null, installed: false },
    ]);
    expect(state.games).toEqual([
      expect.objectContaining({ id: 'steam:730', appid: 730, name: 'Counter-Strike 2', fps: null, launch: '-novid', extra: 1 }),
    ]);
  });
});
