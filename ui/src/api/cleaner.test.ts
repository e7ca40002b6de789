import { describe, expect, it } from 'vitest';
import { clientWith as client, json } from '../testing/fetch';

describe('cleaner routes', () => {
  it('reads list replies and leaves out items it cannot use', async () => {
    const { client: c } = client(
      json([
        { path: 'C:\\', total: 100, used: 60, free: 40, percent: 60, system: true },
        { total: 5 },
      ]),
    );
    await expect(c.drives()).resolves.toEqual([
      { path: 'C:\\', total: 100, used: 60, free: 40, percent: 60, system: true },
    ]);
  });

  it('asks for a folder with its path encoded', async () => {
    const { client: c, calls } = client(json({ path: 'C:\\Games & Co', size: 5, items: [{ path: 'x', size: 2 }] }));
    const node = await c.diskNode('C:\\Games & Co');
    expect(calls[0]?.url).toBe('/api/disk/node?path=C%3A%5CGames%20%26%20Co');
    expect(node.items[0]).toMatchObject({ path: 'x', size: 2, file: false, hint: '', kind: '' });
  });

  it('a failed purge throws with its code', async () => {
    const { client: c } = client(json({ ok: false, before: {}, after: {}, error: 'код 0xC0000061' }));
    await expect(c.purge('standby')).rejects.toMatchObject({ message: 'код 0xC0000061' });
  });
});
