import { afterEach, describe, expect, it } from 'vitest';
import { snapshots } from '../../app/snapshot';
import { cleanUp, fakeProgram, hardware, mount, snapshot, words } from '../../testing/program';
import HomeScreen from './HomeScreen';

describe('HomeScreen: ПК вкратце', () => {
  afterEach(() => {
    cleanUp();
    snapshots.reset();
  });

  const card = (root: HTMLElement) =>
    [...root.querySelectorAll('.card')].find((c) => c.querySelector('h2')?.textContent === 'ПК вкратце')!;

  it('says the hardware is being detected until the program is ready', async () => {
    fakeProgram({ '/api/state': snapshot({ ready: false }), '/api/version': { version: '1.0.0' } });
    expect(words(card(await mount(<HomeScreen />)))).toBe('ПК вкратце Определяем железо…');
  });

  it('names the main card, the processor, the memory and the score, and links to Мой ПК', async () => {
    fakeProgram({ '/api/state': { ...snapshot(), ...hardware({ pc_score: 98 }) }, '/api/version': { version: '1.0.0' } });
    const summary = card(await mount(<HomeScreen />));
    expect(words(summary)).toBe(
      'ПК вкратце Видеокарта NVIDIA GeForce RTX 3060 Процессор AMD Ryzen 5 5600X 6-Core Processor Память 16 ГБ ' +
        'Оценка ПК 98 баллов Подробнее в «Мой ПК»',
    );
    expect(summary.querySelector('a')!.getAttribute('href')).toBe('#/pc');
  });
});
