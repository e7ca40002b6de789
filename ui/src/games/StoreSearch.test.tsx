import { afterEach, describe, expect, it } from 'vitest';
import { button, byTestId, cleanUp, click, estimate, fakeProgram, mount, settle, type, words } from '../testing/program';
import { StoreSearch } from './StoreSearch';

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
