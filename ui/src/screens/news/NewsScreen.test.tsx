import { afterEach, describe, expect, it } from 'vitest';
import { byTestId, cleanUp, click, fakeProgram, mount, words } from '../../testing/program';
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
