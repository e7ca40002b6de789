import { afterEach, describe, expect, it } from 'vitest';
import { button, byTestId, cleanUp, click, estimate, fakeProgram, mount, settle, type, words } from '../../testing/program';
import { StoreSearch } from '../store/StoreSearch';
import { UpdateCard } from '../update/UpdateCard';
import { updateDownload } from '../update/job';
import NewsScreen from './NewsScreen';

const NEWS = [
  { source: 'Counter-Strike 2', kind: 'game', appid: 730, title: 'Обновление', text: 'Исправления', url: 'https://steam.example/1', date: 1797800000 },
  { source: 'StopGame', kind: 'news', title: 'Новость', text: 'Текст', url: 'https://stopgame.example/2', date: 1797700000, image: 'https://img.example/a.jpg' },
];

describe('NewsScreen', () => {
  afterEach(() => cleanUp());

  it('lists items with source, badge and image, and opens them only through the program', async () => {
    const program = fakeProgram({ '/api/news': NEWS, '/api/open_news': (b: { url: string }) => ({ ok: b.url.startsWith('https://steam') }) });
    await mount(<NewsScreen />);
    const list = byTestId('news-list')!;
    expect(words(list)).toContain('Counter-Strike 2');
    expect(words(list)).toContain('StopGame');
    expect(list.querySelectorAll('img')).toHaveLength(1);
    const open = list.querySelectorAll<HTMLElement>('[data-testid="news-open"]');
    await click(open[0]);
    expect(program.sent('/api/open_news')).toEqual([{ url: 'https://steam.example/1' }]);
    await click(open[1]);
    expect(words(list)).toContain('Эту ссылку открыть нельзя.');
    await click(byTestId('news-refresh'));
    expect(program.count('/api/news?force=1')).toBe(1);
  });

  it('says what to do when no source answered', async () => {
    fakeProgram({ '/api/news': [] });
    await mount(<NewsScreen />);
    expect(byTestId('news-empty')).not.toBeNull();
  });
});

describe('StoreSearch', () => {
  afterEach(() => cleanUp());

  it('searches from two characters and shows the estimate with its requirement texts', async () => {
    const program = fakeProgram({
      '/api/search?q=Po': [{ appid: 620, name: 'Portal 2' }],
      '/api/estimate/620': { fps: estimate(140, 98), source: 'rec', name: 'Portal 2', req_gpu: 'GTX 1060', req_cpu: 'i5-4460' },
    });
    await mount(<StoreSearch />);
    const field = byTestId('store-search') as HTMLInputElement;
    await type(field, 'P');
    await new Promise((r) => setTimeout(r, 400));
    await settle();
    expect(program.requests.some((r) => r.url.startsWith('/api/search'))).toBe(false);
    await type(field, 'Po');
    await new Promise((r) => setTimeout(r, 400));
    await settle();
    await click(button('Portal 2'));
    const shown = words(byTestId('store-estimate')!);
    expect(shown).toContain('GTX 1060');
    expect(shown).toContain('i5-4460');
    expect(shown).toContain('по рекомендуемым требованиям Steam');
  });
});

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
