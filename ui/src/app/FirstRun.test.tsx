import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Settings } from '../api';
import { byTestId, cleanUp, click, deferred, fakeProgram, mount, settle, snapshot } from '../testing/program';
import { App } from './App';
import { resetDriverJobs } from '../state/driverJobs';
import { snapshots } from '../state/snapshot';

afterEach(() => {
  cleanUp();
  snapshots.reset();
  // The shell behind the step shows «Главная», whose driver card starts the survey.
  resetDriverJobs();
});

const step = () => byTestId('first-run');
const shellInert = () => document.querySelector('.shell')!.hasAttribute('inert');
const backupButton = () => byTestId('first-run-backup') as HTMLButtonElement;

// The step's code arrives in its own chunk, after the frame.
async function openStep() {
  await mount(<App />);
  await vi.waitFor(() => expect(byTestId('first-run-pick')).not.toBeNull(), { timeout: 10000 });
}

// The program's side: settings say whether the step is due; a backup or a
// skip marks it done, as the program does.
function program(routes: Record<string, unknown> = {}, settings: Settings = {}, admin = true) {
  let current = { ...settings };
  const finish = () => (current = { ...current, first_run_done: true });
  return fakeProgram({
    '/api/state': () => snapshot({ settings: current, admin }),
    '/api/skip_backup': () => (finish(), { ok: true }),
    ...routes,
  });
}

describe('first run', () => {
  it.each([
    ['before the first backup', {}, true],
    ['after it was made or skipped', { first_run_done: true }, false],
  ])('%s: shown %s', async (_, settings, shown) => {
    program({}, settings);
    await mount(<App />);
    // The frame is up as soon as the state is in, before the step's code.
    expect(step() !== null).toBe(shown);
    expect(shellInert()).toBe(shown);
  });

  it('picks a folder, makes the copy with a restore point, shows the result and goes away on «Продолжить»', async () => {
    const folders = ['', 'D:\\Копии Vorlix'];
    const made = deferred<unknown>();
    const fake = program({
      '/api/pick_folder': () => ({ path: folders.shift() }),
      '/api/backup': () => made.promise,
    });
    await openStep();
    expect(backupButton().disabled).toBe(true);

    // Closing the Windows dialog changes nothing.
    await click(byTestId('first-run-pick'));
    expect(byTestId('first-run-folder')).toBeNull();
    expect(backupButton().disabled).toBe(true);

    await click(byTestId('first-run-pick'));
    expect(byTestId('first-run-folder')!.textContent).toBe('D:\\Копии Vorlix');

    await click(backupButton());
    expect(fake.sent('/api/backup')).toEqual([{ path: 'D:\\Копии Vorlix', restore_point: true }]);
    expect(step()!.querySelector('[role="progressbar"]')).not.toBeNull();
    expect(backupButton().getAttribute('aria-busy')).toBe('true');

    const loads = fake.count('/api/state');
    made.resolve({ ok: true, path: 'D:\\Копии Vorlix\\Vorlix 2025-01-31', reg_files: 12, restore_point: true });
    await settle();

    const result = byTestId('first-run-result')!;
    expect(result.textContent).toContain('D:\\Копии Vorlix\\Vorlix 2025-01-31');
    expect(result.textContent).toContain('Сохранено 12\u00a0файлов реестра');
    expect(result.textContent).toContain('Точка восстановления Windows создана');
    expect(fake.count('/api/state')).toBe(loads + 1);

    await click(byTestId('first-run-done'));
    expect(step()).toBeNull();
    expect(shellInert()).toBe(false);
  });

  it.each([
    ['made', true, true, 'Точка восстановления Windows создана'],
    ['failed', true, false, 'Точку восстановления создать не удалось'],
    ['not attempted without elevation', true, null, 'нужны права администратора'],
    ['not asked for', false, null, 'Точка восстановления не создавалась.'],
  ])('restore point %s', async (_, asked, outcome, text) => {
    const fake = program({
      '/api/pick_folder': { path: 'E:\\' },
      '/api/backup': { ok: true, path: 'E:\\Vorlix', reg_files: 1, restore_point: outcome },
    });
    await openStep();
    await click(byTestId('first-run-pick'));
    if (!asked) await click(step()!.querySelector('input[type="checkbox"]'));
    await click(backupButton());
    expect(fake.sent('/api/backup')).toEqual([{ path: 'E:\\', restore_point: asked }]);
    const result = byTestId('first-run-result')!.textContent!;
    expect(result).toContain(text);
    expect(result).toContain('Сохранён 1\u00a0файл реестра');
  });

  it('says why the copy failed and lets the user try again', async () => {
    const replies = [{ ok: false, error: 'Папка не найдена' }, { ok: true, path: 'F:\\Vorlix', reg_files: 3, restore_point: null }];
    program({ '/api/pick_folder': { path: 'F:\\' }, '/api/backup': () => replies.shift() });
    await openStep();
    await click(byTestId('first-run-pick'));
    await click(backupButton());
    expect(step()!.querySelector('[role="alert"]')!.textContent).toBe('Папка не найдена');
    expect(byTestId('first-run-result')).toBeNull();

    await click(backupButton());
    expect(step()!.querySelector('[role="alert"]')).toBeNull();
    expect(byTestId('first-run-result')).not.toBeNull();
  });

  it('warns before the copy that a restore point needs elevation', async () => {
    program({}, {}, false);
    await openStep();
    expect(step()!.textContent).toContain('без прав администратора');
  });

  it('skips: tells the program, reloads the state and goes away', async () => {
    const fake = program();
    await openStep();
    await click(byTestId('first-run-skip'));
    expect(fake.sent('/api/skip_backup')).toEqual([{}]);
    expect(step()).toBeNull();
    expect(shellInert()).toBe(false);
    expect(snapshots.current.snapshot!.settings.first_run_done).toBe(true);
  });
});
