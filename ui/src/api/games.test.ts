import { describe, expect, it } from 'vitest';
import { clientWith as client, json } from '../testing/fetch';

describe('games routes', () => {
  it('gameFps() sends the id, the measured figure and the estimate shown; a refusal resolves', async () => {
    const accepted = client(json({ ok: true, fix: 1.5 }));
    await expect(accepted.client.gameFps('steam:730', 90, 60)).resolves.toEqual({ ok: true, fix: 1.5 });
    expect(accepted.calls[0]).toMatchObject({ method: 'POST', url: '/api/game_fps' });
    expect(JSON.parse(accepted.calls[0]!.body!)).toEqual({ id: 'steam:730', fps: 90, est: 60 });

    await expect(client(json({ ok: false })).client.gameFps('steam:1', 0, 60)).resolves.toEqual({ ok: false, fix: null });
  });
});
