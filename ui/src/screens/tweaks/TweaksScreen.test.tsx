import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Tweak } from '../../api';
import { ElevationDialog } from '../../app/ElevationDialog';
import { snapshots } from '../../state/snapshot';
import { Toaster } from '../../design';
import {
  button,
  byTestId,
  cleanUp,
  click,
  deferred,
  dialog,
  fakeProgram,
  mount,
  settle,
  snapshot,
  tweak,
  type,
} from '../../testing/program';
import { tweakBatch } from '../../state/tweakJob';
import { loadPending, savePending, KEEP_MS } from './keep';
import {
  groupTweaks,
  matchesFilter,
  matchesQuery,
  NO_FILTER,
  planChanges,
  profileSet,
  prunePending,
  recommendedSet,
  setSwitch,
  switchOn,
} from '../../pc/tweakPlan';
import TweaksScreen from './TweaksScreen';

describe('plan', () => {
  const off = tweak('off');
  const mine = tweak('mine', { applied: true, revertible: true });
  const outside = tweak('outside', { applied: true, revertible: false });

  it('keeps only the switches that differ from Windows, and none for a tweak it cannot undo', () => {
    let pending = setSwitch(new Map(), off, true);
    pending = setSwitch(pending, mine, false);
    pending = setSwitch(pending, outside, false);
    expect([...pending]).toEqual([
      ['off', true],
      ['mine', false],
    ]);
    // Flipped back: no longer a change.
    expect([...setSwitch(pending, off, false)]).toEqual([['mine', false]]);
    const later = tweak('later');
    const plan = planChanges([mine, off, outside, later], setSwitch(pending, later, true));
    expect(plan.enable.map((t) => t.id)).toEqual(['off', 'later']);
    expect(plan.disable.map((t) => t.id)).toEqual(['mine']);
  });

  it('forgets a pending change once Windows has it, or once the tweak is gone', () => {
    const pending = new Map([
      ['off', true],
      ['mine', false],
      ['gone', true],
    ]);
    const nowOn = { ...off, applied: true, revertible: true };
    expect([...prunePending([nowOn, mine], pending)]).toEqual([['mine', false]]);
    const same = new Map([['off', true]]);
    expect(prunePending([off], same)).toBe(same);
  });

  it.each([
    ['an ordinary PC', { weak: false, laptop: false }, ['safe', 'safe_nl']],
    ['a weak PC: the careful weak-PC ones too, never a dangerous one', { weak: true, laptop: false }, ['safe', 'safe_nl', 'weak1']],
    ['a laptop: nothing that drains the battery', { weak: false, laptop: true }, ['safe']],
  ])('recommends for %s', (_, pc, ids) => {
    const all = [
      tweak('safe'),
      tweak('safe_nl', { tags: ['g', 'nl'] }),
      tweak('on', { applied: true, revertible: true }),
      tweak('careful', { risk: 1 }),
      tweak('weak1', { risk: 1, tags: ['weak'] }),
      tweak('weak2', { risk: 2, tags: ['weak'] }),
    ];
    expect(recommendedSet(all, pc).map((t) => t.id)).toEqual(ids);
    expect(profileSet('weak', all, pc).map((t) => t.id)).toEqual(['weak1', 'weak2']);
    expect(profileSet('safe', all, pc).map((t) => t.id)).toEqual(['safe', 'safe_nl']);
    expect([...switchOn(new Map(), all)].map(([id]) => id)).toEqual(['safe', 'safe_nl', 'careful', 'weak1', 'weak2']);
  });

  it('groups in the program’s category order and keeps a category it did not list', () => {
    const tweaks = [
      tweak('a', { category: 'Сеть и отклик', impact: 'Пинг' }),
      tweak('b', { category: 'Новая группа', impact: 'Нагрузка' }),
      tweak('c', { category: 'Питание и процессор', impact: 'FPS' }),
      tweak('d', { category: 'Сеть и отклик', impact: 'Пинг' }),
    ];
    const groups = groupTweaks(tweaks, ['Питание и процессор', 'Видеокарта и игры', 'Сеть и отклик']);
    expect(groups.map((g) => [g.category, g.impact, g.tweaks.map((t) => t.id).join('')])).toEqual([
      ['Питание и процессор', 'FPS', 'c'],
      ['Сеть и отклик', 'Пинг', 'ad'],
      ['Новая группа', 'Нагрузка', 'b'],
    ]);
  });

  it.each([
    ['', true],
    ['игр', true],
    ['ИГРОВОЙ режим', true],
    ['ёлка', true],
    // The tag as the user reads it, not its code.
    ['для слабых ПК', true],
    ['weak', false],
    ['режим сети', false],
  ])('search %j', (query, found) => {
    const t = tweak('x', { title: 'Игровой режим', desc: 'Елка на рабочем столе', tags: ['weak'] });
    expect(matchesQuery(t, query)).toBe(found);
  });

  it('filters by risk and by tag on top of the search', () => {
    const t = tweak('x', { risk: 1, tags: ['g'] });
    expect(matchesFilter(t, NO_FILTER)).toBe(true);
    expect(matchesFilter(t, { ...NO_FILTER, risk: 1, tag: 'g' })).toBe(true);
    expect(matchesFilter(t, { ...NO_FILTER, risk: 0 })).toBe(false);
    expect(matchesFilter(t, { ...NO_FILTER, tag: 'p' })).toBe(false);
  });

  it('keeps unapplied switches for a short while, across a restart of the window', () => {
    savePending(new Map([['power', true]]), 1000);
    expect([...loadPending(2000)]).toEqual([['power', true]]);
    expect(loadPending(1000 + KEEP_MS + 1).size).toBe(0);
    savePending(new Map(), 3000);
    expect(loadPending(3000).size).toBe(0);
  });
});

describe('TweaksScreen', () => {
  const catalogue: Tweak[] = [
    tweak('power', { title: 'Высокая производительность', reboot: true }),
    tweak('hags', {
      title: 'Аппаратное планирование GPU',
      category: 'Видеокарта и игры',
      impact: 'FPS',
      risk: 1,
      applied: true,
      revertible: true,
    }),
    tweak('anim', { title: 'Без анимаций', category: 'Интерфейс Windows', impact: 'Отклик' }),
    tweak('mpo', {
      title: 'Отключить MPO',
      category: 'Видеокарта и игры',
      impact: 'FPS',
      risk: 2,
      warning: 'На некоторых мониторах пропадёт HDR.',
    }),
    tweak('vrr', {
      title: 'Оконная оптимизация',
      category: 'Видеокарта и игры',
      impact: 'FPS',
      applied: true,
      revertible: false,
    }),
    tweak('throttle', {
      title: 'Без троттлинга сети',
      category: 'Интерфейс Windows',
      impact: 'Отклик',
      risk: 2,
      warning: 'Может вырасти нагрузка на процессор.',
    }),
  ];

  let state = snapshot({ tweaks: catalogue });

  beforeEach(() => {
    state = snapshot({ tweaks: catalogue });
  });

  afterEach(() => {
    cleanUp();
    snapshots.reset();
    tweakBatch.reset();
    localStorage.clear();
    history.replaceState(null, '', '#/');
  });

  const open = () =>
    mount(
      <>
        <TweaksScreen />
        <ElevationDialog />
        <Toaster />
      </>,
    );

  const box = (id: string) => byTestId(`tweak-${id}`) as HTMLInputElement;
  const row = (id: string) => box(id).closest('li')!;
  const flip = (...ids: string[]) =>
    act(() => {
      for (const id of ids) box(id).click();
    });
  const shown = (root: Element) =>
    [...root.querySelectorAll('[data-testid^="tweak-"][role="switch"]')].map((b) => b.getAttribute('data-testid'));

  it('lists the categories in order, and each tweak with a switch that is its state', async () => {
    fakeProgram({ '/api/state': () => state });
    const root = await open();

    const heads = [...root.querySelectorAll('.card__head')].map((h) => [
      h.querySelector('h2')!.textContent,
      h.querySelector('.badge')!.textContent,
    ]);
    expect(heads).toEqual([
      ['Питание и процессор', 'FPS'],
      ['Видеокарта и игры', 'FPS'],
      ['Интерфейс Windows', 'Отклик'],
    ]);
    expect(row('power').textContent).toContain('Безопасно');
    expect(row('power').textContent).toContain('нужна перезагрузка');
    expect(box('power').checked).toBe(false);
    expect(row('hags').textContent).toContain('Включено');
    expect(box('hags').checked).toBe(true);
    expect(box('hags').getAttribute('role')).toBe('switch');
    // On outside Vorlix: shown on, and cannot be turned off.
    expect(box('vrr').checked).toBe(true);
    expect(box('vrr').disabled).toBe(true);
    expect(row('vrr').textContent).toContain('Уже настроено в Windows');
    expect(row('power').querySelector(`label[for="${box('power').id}"]`)!.textContent).toBe('Высокая производительность');
  });

  it('marks flipped switches as pending and sends them all from the bar; «Сбросить» puts them back', async () => {
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/tweaks': () => ({ ok: true, errors: [], reboot: false, count: 3 }),
    });
    await open();
    const apply = byTestId('tweaks-apply') as HTMLButtonElement;
    expect(apply.disabled).toBe(true);

    await flip('power', 'anim', 'hags');
    expect(apply.textContent).toBe('Применить изменения (3)');
    expect(byTestId('tweaks-bar')!.textContent).toContain('включить 2, выключить 1');
    expect(row('hags').classList.contains('tweak--pending')).toBe(true);
    expect(row('hags').textContent).toContain('будет выключено');
    expect(row('power').textContent).toContain('будет включено');

    await click(byTestId('tweaks-reset'));
    expect(box('power').checked).toBe(false);
    expect(box('hags').checked).toBe(true);
    expect(apply.textContent).toBe('Применить изменения (0)');

    await flip('power', 'hags');
    await click(byTestId('tweaks-restore-point'));
    await click(apply);
    expect(dialog()).toBeNull();
    expect(program.sent('/api/tweaks')).toEqual([{ enable: ['power'], disable: ['hags'], restore_point: true }]);
    expect(apply.textContent).toBe('Применить изменения (0)');
    expect(byTestId('tweaks-result')!.textContent).toContain('Изменено: 3\u00a0твика.');
  });

  it('switches a profile’s set on at once, as pending changes', async () => {
    state = snapshot({ tweaks: catalogue, weak: true });
    fakeProgram({ '/api/state': () => state });
    await open();
    expect(byTestId('tweaks-profile-safe')!.textContent).toContain('Безопасные 2');
    await click(byTestId('tweaks-profile-safe'));
    expect([box('power').checked, box('anim').checked, box('mpo').checked]).toEqual([true, true, false]);
    expect(byTestId('tweaks-apply')!.textContent).toBe('Применить изменения (2)');
  });

  it('asks before switching on a dangerous tweak, shows every warning, and sends nothing when cancelled', async () => {
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/tweaks': () => ({ ok: true, errors: [], reboot: false, count: 3 }),
    });
    await open();
    await flip('mpo', 'power', 'throttle');
    await click(byTestId('tweaks-apply'));

    expect(dialog()!.textContent).toContain('Изменить 3\u00a0твика?');
    const warnings = byTestId('tweaks-warnings')!.textContent!;
    expect(warnings).toContain('На некоторых мониторах пропадёт HDR.');
    expect(warnings).toContain('Может вырасти нагрузка на процессор.');
    expect(warnings).not.toContain('Высокая производительность');
    expect(document.activeElement?.textContent).toBe('Отмена');

    await click(button('Отмена', dialog()!));
    expect(program.count('/api/tweaks')).toBe(0);
    expect(box('mpo').checked).toBe(true);

    await click(byTestId('tweaks-apply'));
    await click(byTestId('tweaks-confirm'));
    expect(dialog()).toBeNull();
    expect(program.sent('/api/tweaks')).toEqual([{ enable: ['power', 'mpo', 'throttle'], disable: [], restore_point: false }]);
  });

  it('shows the request under way, then the count, each error and the reboot notice; then reloads the list', async () => {
    const reply = deferred<unknown>();
    const program = fakeProgram({ '/api/state': () => state, '/api/tweaks': () => reply.promise });
    await open();
    await flip('power', 'anim');
    await click(byTestId('tweaks-restore-point'));
    await click(byTestId('tweaks-apply'));

    expect(document.querySelector('[role="progressbar"]')!.getAttribute('aria-label')).toContain('точку восстановления');
    expect(box('hags').disabled).toBe(true);
    expect(byTestId('tweaks-apply')!.getAttribute('aria-busy')).toBe('true');

    const statesBefore = program.count('/api/state');
    state = snapshot({
      tweaks: catalogue.map((t) => (t.id === 'power' ? { ...t, applied: true, revertible: true } : t)),
      has_backup: true,
    });
    reply.resolve({ ok: false, errors: ['Без анимаций: доступ запрещён'], reboot: true, count: 1 });
    await settle();

    expect(document.querySelector('[role="progressbar"]')).toBeNull();
    const result = byTestId('tweaks-result')!;
    expect(result.querySelector('.tweaks-outcome__head')!.textContent).toBe('Изменено: 1\u00a0твик.');
    expect([...result.querySelectorAll('li')].map((li) => li.textContent)).toEqual(['Без анимаций: доступ запрещён']);
    expect(result.textContent).toContain('после перезагрузки');
    expect(document.activeElement).toBe(result);
    expect(program.count('/api/state')).toBe(statesBefore + 1);
    expect(box('power').checked).toBe(true);
    expect(row('power').classList.contains('tweak--pending')).toBe(false);
  });

  it('answers "admin" with the shared elevation dialog and keeps the switches', async () => {
    fakeProgram({ '/api/state': () => state, '/api/tweaks': { ok: false, error: 'admin' } });
    await open();
    await flip('power');
    await click(byTestId('tweaks-apply'));
    expect(dialog()!.textContent).toContain('Нужны права администратора');
    expect(byTestId('tweaks-result')).toBeNull();
    expect(byTestId('tweaks-failure')).toBeNull();
    expect(box('power').checked).toBe(true);
    expect([...loadPending()]).toEqual([['power', true]]);
  });

  it('keeps a failed request’s error in the bar, not in a toast', async () => {
    fakeProgram({ '/api/state': () => state, '/api/tweaks': { ok: false, error: 'Служба занята' } });
    await open();
    await flip('power');
    await click(byTestId('tweaks-apply'));
    expect(byTestId('tweaks-failure')!.textContent).toContain('Служба занята');
    expect(document.querySelector('.toast')).toBeNull();
  });

  it('finds tweaks by the words of their tags, filters by risk, and keeps the filter in the address', async () => {
    state = snapshot({ tweaks: [...catalogue, tweak('weakfx', { title: 'Без эффектов', tags: ['weak'] })] });
    fakeProgram({ '/api/state': () => state });
    const root = await open();
    const search = byTestId('tweaks-search') as HTMLInputElement;
    await type(search, 'для слабых');
    expect(shown(root)).toEqual(['tweak-weakfx']);
    expect(location.hash).toBe('#/tweaks?q=%D0%B4%D0%BB%D1%8F+%D1%81%D0%BB%D0%B0%D0%B1%D1%8B%D1%85');
    await type(search, 'нет такого');
    expect(root.textContent).toContain('Ничего не нашлось по запросу «нет такого»');
    await click(button('Сбросить фильтры'));
    await click(button('Опасно', byTestId('tweaks-risk')!));
    expect(shown(root)).toEqual(['tweak-mpo', 'tweak-throttle']);
  });

  it('opens with the filter its address names', async () => {
    history.replaceState(null, '', '#/tweaks?tag=weak');
    state = snapshot({ tweaks: [...catalogue, tweak('weakfx', { tags: ['weak'] })] });
    fakeProgram({ '/api/state': () => state });
    const root = await open();
    expect(shown(root)).toEqual(['tweak-weakfx']);
  });

  it('offers to load again when the program’s answer could not be read', async () => {
    let broken = true;
    fakeProgram({ '/api/state': () => (broken ? { ok: true } : state) });
    const root = await open();
    expect(root.querySelector('[role="alert"]')!.textContent).toBe('Программа прислала непонятный ответ.');
    broken = false;
    await click(button('Загрузить снова'));
    expect(root.querySelectorAll('.tweak').length).toBe(catalogue.length);
  });
});
