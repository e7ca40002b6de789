import { describe, expect, it } from 'vitest';
import { clientWith as client, json } from '../testing/fetch';

describe('pc routes', () => {
  it.each([
    ['a full sample', { cpu: 12.5, ram: 48, ram_used: 7.7, ram_total: 15.9, disk: 71, disk_free: 120 }, null],
    ['a sample without the disk', { cpu: 3, ram: 50, ram_used: 8, ram_total: 16 }, null],
    ['an empty sample', {}, null],
    ['figures that are not numbers', { cpu: '12', ram: null, disk: true, ram_used: 5 }, { ram_used: 5 }],
  ])('usage() reads %s', async (_, sent, read) => {
    const { client: c, calls } = client(json(sent));
    await expect(c.usage()).resolves.toEqual(read ?? sent);
    expect(calls[0]).toMatchObject({ method: 'GET', url: '/api/usage' });
  });
});
