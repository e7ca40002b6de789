import { afterEach, describe, expect, it } from 'vitest';
import { byTestId, cleanUp, click, fakeProgram, mount, settle, words } from '../../testing/program';
import { updateDownload } from './updateJob';
import { UpdateCard } from './UpdateCard';

describe('UpdateCard', () => {
  afterEach(() => {
    cleanUp();
    updateDownload.reset();
  });

  const INFO = { current: '1.8.3', latest: '1.9', configured: true, available: true, notes: 'Что нового в 1.9\n- быстрее', url: 'https://x/s.exe', size: 1048576, sha256: 'a'.repeat(64), can_install: true };

  it('shows what is new, downloads with progress and shows the checksum failure', async () => {
    let status = { state: 'downloading', progress: 40, error: '' };
    const program = fakeProgram({ '/api/update': INFO, '/api/update/install': { ok: true }, '/api/update/status': () => status });
    await mount(<UpdateCard />);
    await click(byTestId('update-open'));
    expect(words(byTestId('update-dialog')!)).toContain('быстрее');
    await click(byTestId('update-install'));
    expect(program.count('/api/update/install')).toBe(1);
    expect(document.querySelector('[role="progressbar"]')).not.toBeNull();
    status = { state: 'error', progress: 0, error: 'Не совпала контрольная сумма: скачано 5 байт из 9 (s.exe). Попробуй ещё раз через минуту.' };
    await new Promise((r) => setTimeout(r, 700));
    await settle();
    expect(words(byTestId('update-error')!)).toContain('Не совпала контрольная сумма');
  });

  it('stays hidden without a newer version', async () => {
    fakeProgram({ '/api/update': { current: '1.8.3', available: false, configured: false } });
    const root = await mount(<UpdateCard />);
    expect(root.textContent).toBe('');
  });
});
