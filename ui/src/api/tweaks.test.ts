import { describe, expect, it, vi } from 'vitest';
import { MESSAGES, type ApiClient } from '.';
import { clientWith as client, json } from '../testing/fetch';

describe('tweak and backup routes', () => {
  it('changeTweaks() sends both lists and the restore-point flag, and reads a partial failure as a result', async () => {
    const { client: c, calls } = client(
      json({ ok: false, errors: ['Без Nagle: доступ запрещён'], reboot: true, count: 2 }),
    );
    const reply = await c.changeTweaks({ enable: ['a', 'b'], disable: ['c'], restorePoint: true });
    expect(calls[0]).toMatchObject({ method: 'POST', url: '/api/tweaks' });
    expect(JSON.parse(calls[0]!.body!)).toEqual({ enable: ['a', 'b'], disable: ['c'], restore_point: true });
    expect(reply).toEqual({ ok: false, errors: ['Без Nagle: доступ запрещён'], reboot: true, count: 2 });
  });

  it.each<[string, (c: ApiClient) => Promise<unknown>]>([
    ['changeTweaks', (c) => c.changeTweaks({ enable: ['a'], disable: [], restorePoint: false })],
    ['restoreAll', (c) => c.restoreAll()],
    ['restorePoint', (c) => c.restorePoint()],
  ])('%s() turns "admin" into the central dialog', async (_, call) => {
    const { client: c } = client(json({ ok: false, count: -1, error: 'admin' }));
    const admin = vi.fn();
    c.onNeedsAdmin(admin);
    await expect(call(c)).rejects.toMatchObject({ kind: 'admin' });
    expect(admin).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['made', { ok: true }, true],
    ['refused by Windows', { ok: false }, false],
  ])('restorePoint(): %s', async (_, body, made) => {
    await expect(client(json(body)).client.restorePoint()).resolves.toBe(made);
  });

  it('restoreAll() returns the count; a failure without a reason still fails', async () => {
    await expect(client(json({ ok: true, count: 7, error: '' })).client.restoreAll()).resolves.toBe(7);
    await expect(client(json({ ok: false, count: -1, error: '' })).client.restoreAll()).rejects.toMatchObject({
      kind: 'failure',
      message: MESSAGES.failure,
    });
  });

  it.each([
    [true, true],
    [false, false],
    [null, null],
    [undefined, null],
  ])('backup() reads restore_point %j as %j', async (sent, read) => {
    const { client: c, calls } = client(json({ ok: true, path: 'D:\\Vorlix 1', reg_files: 14, restore_point: sent }));
    await expect(c.backup('D:\\', true)).resolves.toEqual({ path: 'D:\\Vorlix 1', regFiles: 14, restorePoint: read });
    expect(JSON.parse(calls[0]!.body!)).toEqual({ path: 'D:\\', restore_point: true });
  });

  it('backup() shows the program’s reason as is', async () => {
    await expect(client(json({ ok: false, error: 'Папка не найдена' })).client.backup('X:\\', false)).rejects.toMatchObject({
      kind: 'failure',
      message: 'Папка не найдена',
    });
  });

  it('pickFolder() gives "" for a cancelled dialog', async () => {
    await expect(client(json({ path: '' })).client.pickFolder()).resolves.toBe('');
    await expect(client(json({ path: 'E:\\Игры' })).client.pickFolder()).resolves.toBe('E:\\Игры');
  });
});
