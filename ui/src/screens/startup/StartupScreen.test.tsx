import { afterEach, describe, expect, it } from 'vitest';
import { readStartupItem, type StartupItem } from '../../api';
import { byTestId, cleanUp, click, dialog, fakeProgram, mount, words } from '../../testing/program';
import StartupScreen from './StartupScreen';

function item(id: string, fields: Partial<StartupItem> = {}): StartupItem {
  const name = id.split('|')[1]!;
  return {
    id,
    src: id.split('|')[0]!,
    name,
    cmd: `C:\\Apps\\${name}.exe`,
    path: `C:\\Apps\\${name}.exe`,
    enabled: true,
    admin: false,
    target: `C:\\Apps\\${name}.exe`,
    company: '',
    desc: '',
    exists: true,
    label: '',
    kind: 'opt',
    impact: 1,
    impact_text: 'немного',
    ...fields,
  };
}

const STEAM = item('hkcu|Steam', { label: 'Steam', kind: 'off', impact: 3, impact_text: 'сильно', company: 'Valve' });
const GONE = item('hklm|Old', { kind: 'off', impact: 0, impact_text: 'нет', exists: false, admin: true,
  label: 'Файл программы не найден — запись осталась от удалённой программы' });
const DISCORD = item('ufolder|Discord.lnk', { name: 'Discord', label: 'Discord', impact: 2, impact_text: 'средне' });
const DEFENDER = item('hklm|SecurityHealth', { label: 'Защита Windows', kind: 'keep', impact: 0, admin: true });

describe('readStartupItem', () => {
  it('makes any entry safe to show and drops one without an id', () => {
    expect(readStartupItem({ id: '' })).toBeNull();
    expect(readStartupItem('x')).toBeNull();
    const odd = readStartupItem({ id: 'hkcu|X', kind: 'weird', impact: 9, enabled: 'yes' })!;
    expect([odd.name, odd.kind, odd.impact, odd.enabled, odd.exists]).toEqual(['hkcu|X', 'opt', 1, true, true]);
  });
});

describe('StartupScreen', () => {
  afterEach(cleanUp);

  it('groups the entries, switches one and switches off what is better off', async () => {
    let items = [STEAM, GONE, DISCORD, DEFENDER];
    let changed = 0;
    const program = fakeProgram({
      '/api/startup': () => ({ ok: true, items, changed, admin: false }),
      '/api/startup/toggle': (body: { id: string; enabled: boolean }) => {
        items = items.map((it) => (it.id === body.id ? { ...it, enabled: body.enabled } : it));
        changed = 1;
        return { ok: true };
      },
      '/api/startup/cleanup': () => {
        items = items.map((it) => (it.id === STEAM.id ? { ...it, enabled: false } : it));
        changed = 2;
        return { ok: true, done: ['Steam'], skipped: ['Old'] };
      },
      '/api/startup/restore': () => ({ ok: true, count: 2, left: 0 }),
    });
    await mount(<StartupScreen />);
    expect(words(byTestId('startup-group-off')!)).toContain('Steam');
    expect(words(byTestId('startup-group-off')!)).toContain('Файл программы не найден');
    expect(words(byTestId('startup-group-opt')!)).toContain('Discord');
    expect(words(byTestId('startup-group-keep')!)).toContain('Защита Windows');
    expect(words(byTestId('startup-group-keep')!)).toContain('Админ');
    expect(words(byTestId('startup-group-off')!)).toContain('Влияние: сильно');
    expect((byTestId('startup-restore') as HTMLButtonElement).disabled).toBe(true);

    await click(byTestId('startup-ufolder_Discord_lnk'));
    expect(program.sent('/api/startup/toggle')).toEqual([{ id: DISCORD.id, enabled: false }]);
    expect((byTestId('startup-ufolder_Discord_lnk') as HTMLInputElement).checked).toBe(false);

    await click(byTestId('startup-cleanup'));
    expect(words(dialog()!)).toContain('Steam');
    expect(words(dialog()!)).toContain('Old');
    await click(byTestId('startup-cleanup-confirm'));
    expect(program.count('/api/startup/cleanup')).toBe(1);
    const result = words(byTestId('startup-result')!);
    expect(result).toContain('Отключено: 1 запись');
    expect(result).toContain('Пропущено (1 запись, нужны права администратора): Old');
    expect(words(byTestId('startup-changed')!)).toContain('2 записи');

    await click(byTestId('startup-restore'));
    await click(byTestId('startup-restore-confirm'));
    expect(program.count('/api/startup/restore')).toBe(1);
  });

  it('shows a failed list with a way to try again', async () => {
    fakeProgram({ '/api/startup': { ok: false, error: 'Сбой чтения реестра' } });
    await mount(<StartupScreen />);
    expect(document.body.textContent).toContain('Сбой чтения реестра');
    expect(document.body.textContent).toContain('Загрузить снова');
  });
});
