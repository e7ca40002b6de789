import { describe, expect, it } from 'vitest';
import { NO_PRESET } from '.';
import { clientWith as client, json } from '../testing/fetch';

describe('library routes', () => {
  it('gameExes() sends the id whole in the path and reads the files, dropping unreadable ones', async () => {
    const { client: c, calls } = client(
      json({ exes: [{ path: 'D:\\Games\\CS2\\cs2.exe', preset: 'Баланс' }, { path: 'C:\\x.exe' }, { preset: 'x' }] }),
    );
    await expect(c.gameExes('epic:Sugar Rush/1')).resolves.toEqual([
      { path: 'D:\\Games\\CS2\\cs2.exe', preset: 'Баланс' },
      { path: 'C:\\x.exe', preset: NO_PRESET },
    ]);
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/game/epic%3ASugar%20Rush%2F1' });
  });

  it('gameExes() shows the program’s text for an id it does not know', async () => {
    await expect(client(json({ error: 'Игра не найдена' })).client.gameExes('steam:1')).rejects.toMatchObject({
      kind: 'failure',
      message: 'Игра не найдена',
    });
  });

  it.each([
    ['launch', (c: ReturnType<typeof client>['client']) => c.launch('xbox:x'), false],
    ['rescanGames', (c: ReturnType<typeof client>['client']) => c.rescanGames(), { ok: false, count: 4 }],
  ])('%s(): "ok" false without an error is an answer', async (_, call, expected) => {
    await expect(call(client(json({ ok: false, count: 4 })).client)).resolves.toEqual(expected);
  });

  it('applyPreset() returns the preset Windows shows afterwards; an empty one reads as none', async () => {
    const { client: c, calls } = client(json({ ok: true, preset: '' }));
    await expect(c.applyPreset('D:\\g.exe', 'fps')).resolves.toBe(NO_PRESET);
    expect(JSON.parse(calls[0]!.body!)).toEqual({ exe: 'D:\\g.exe', preset: 'fps' });
  });
});
