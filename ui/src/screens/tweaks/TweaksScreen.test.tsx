import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Tweak } from '../../api';
import { ElevationDialog } from '../../app/ElevationDialog';
import { snapshots } from '../../app/snapshot';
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
import { resetJob } from './job';
import { groupTweaks, intentOf, matchesQuery, planChanges } from './plan';
import TweaksScreen from './TweaksScreen';

describe('plan', () => {
  const off = tweak('off');
  const mine = tweak('mine', { applied: true, revertible: true });
  const outside = tweak('outside', { applied: true, revertible: false });

  it.each([
    ['a tweak that is off is applied', off, 'apply'],
    ['a tweak Vorlix turned on is reverted', mine, 'revert'],
    ['a tweak already set in Windows cannot be picked', outside, 'none'],
  ] as const)('%s', (_, t, intent) => {
    expect(intentOf(t)).toBe(intent);
  });

  it('splits the ticks into apply and revert lists in catalogue order', () => {
    const later = tweak('later');
    const all = [mine, off, outside, later];
    const plan = planChanges(all, new Map([['later', 'apply'], ['outside', 'none'], ['mine', 'revert'], ['off', 'apply']]));
    expect(plan.enable.map((t) => t.id)).toEqual(['off', 'later']);
    expect(plan.disable.map((t) => t.id)).toEqual(['mine']);
  });

  it('drops a tick whose meaning changed since it was made', () => {
    // Ticked to apply; a reload then says it is on: the tick must not turn
    // into a revert by itself.
    const nowOn = { ...off, applied: true, revertible: true };
    expect(planChanges([nowOn], new Map([['off', 'apply']]))).toEqual({ enable: [], disable: [] });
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
    ['режим сети', false],
  ])('search %j', (query, found) => {
    const t = tweak('x', { title: 'Игровой режим', desc: 'Елка на рабочем столе', tags: ['Windows 11'] });
    expect(matchesQuery(t, query)).toBe(found);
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
    resetJob();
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
  const tick = (...ids: string[]) =>
    act(() => {
      for (const id of ids) box(id).click();
    });

  it('lists the categories in order with their impact, and each tweak with its marks', async () => {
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
    expect(row('hags').textContent).toContain('Осторожно');
    expect(row('hags').textContent).toContain('Включено');
    expect(row('mpo').textContent).toContain('Опасно');
    expect(row('mpo').textContent).not.toContain('Включено');
    expect(row('vrr').textContent).toContain('Уже настроено в Windows');
    expect(box('vrr').disabled).toBe(true);
    expect(box('hags').disabled).toBe(false);
    // The title is the checkbox's name, so the whole line is one target.
    expect(row('power').querySelector(`label[for="${box('power').id}"]`)!.textContent).toBe(
      'Высокая производительность',
    );
  });

  it('sends the ticked tweaks as one apply request and one revert request, with the restore-point option', async () => {
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/tweaks': () => ({ ok: true, errors: [], reboot: false, count: 1 }),
    });
    await open();
    const apply = byTestId('tweaks-apply') as HTMLButtonElement;
    const revert = byTestId('tweaks-revert') as HTMLButtonElement;
    expect([apply.disabled, revert.disabled]).toEqual([true, true]);

    await tick('power', 'anim', 'hags');
    expect(apply.textContent).toBe('Применить (2)');
    expect(revert.textContent).toBe('Отменить (1)');
    expect(row('hags').textContent).toContain('будет отменено');

    // Only safe tweaks: no question asked.
    await click(apply);
    expect(dialog()).toBeNull();
    expect(program.sent('/api/tweaks')).toEqual([{ enable: ['power', 'anim'], disable: [], restore_point: false }]);
    // What was sent is unticked; the revert tick stays for its own button.
    expect(box('power').checked).toBe(false);
    expect(apply.textContent).toBe('Применить (0)');
    expect(revert.textContent).toBe('Отменить (1)');

    await click(byTestId('tweaks-restore-point'));
    await click(revert);
    expect(program.sent('/api/tweaks')[1]).toEqual({ enable: [], disable: ['hags'], restore_point: true });
  });

  it('asks before applying a dangerous tweak, shows every warning, and sends nothing when cancelled', async () => {
    const program = fakeProgram({
      '/api/state': () => state,
      '/api/tweaks': () => ({ ok: true, errors: [], reboot: false, count: 3 }),
    });
    await open();
    await tick('mpo', 'power', 'throttle');
    await click(byTestId('tweaks-apply'));

    expect(dialog()!.textContent).toContain('Применить 3\u00a0твика?');
    const warnings = byTestId('tweaks-warnings')!.textContent!;
    expect(warnings).toContain('На некоторых мониторах пропадёт HDR.');
    expect(warnings).toContain('Может вырасти нагрузка на процессор.');
    expect(warnings).not.toContain('Высокая производительность');
    expect(dialog()!.textContent).toContain('красной стрелкой');
    // The safe choice has focus: Enter alone does not apply anything.
    expect(document.activeElement?.textContent).toBe('Отмена');

    await click(button('Отмена', dialog()!));
    expect(dialog()).toBeNull();
    expect(program.count('/api/tweaks')).toBe(0);
    expect(box('mpo').checked).toBe(true);

    await click(byTestId('tweaks-apply'));
    await click(byTestId('tweaks-confirm'));
    expect(dialog()).toBeNull();
    expect(program.sent('/api/tweaks')).toEqual([
      { enable: ['power', 'mpo', 'throttle'], disable: [], restore_point: false },
    ]);
  });

  it('also asks for a risk-1 tweak, without a warnings block', async () => {
    const program = fakeProgram({ '/api/state': () => ({ ...state, tweaks: [{ ...catalogue[1]!, applied: false }] }) });
    await open();
    await tick('hags');
    await click(byTestId('tweaks-apply'));
    expect(dialog()!.textContent).toContain('Аппаратное планирование GPU');
    expect(byTestId('tweaks-warnings')).toBeNull();
    expect(program.count('/api/tweaks')).toBe(0);
  });

  it('shows the request under way, then the count, each error on its own line and the reboot notice; then reloads the list', async () => {
    const reply = deferred<unknown>();
    const program = fakeProgram({ '/api/state': () => state, '/api/tweaks': () => reply.promise });
    await open();
    await tick('power', 'anim', 'hags');
    await click(byTestId('tweaks-restore-point'));
    await click(byTestId('tweaks-apply'));

    const progress = document.querySelector('[role="progressbar"]')!;
    expect(progress.getAttribute('aria-label')).toContain('точку восстановления');
    expect(box('hags').disabled).toBe(true);
    expect(byTestId('tweaks-apply')!.getAttribute('aria-busy')).toBe('true');
    expect((byTestId('tweaks-revert') as HTMLButtonElement).disabled).toBe(true);

    const statesBefore = program.count('/api/state');
    state = snapshot({
      tweaks: catalogue.map((t) => (t.id === 'power' ? { ...t, applied: true, revertible: true } : t)),
      has_backup: true,
    });
    reply.resolve({
      ok: false,
      errors: ['Без анимаций: доступ запрещён', 'Без анимаций: второй ключ не найден'],
      reboot: true,
      count: 1,
    });
    await settle();

    expect(document.querySelector('[role="progressbar"]')).toBeNull();
    const result = byTestId('tweaks-result')!;
    expect(result.querySelector('.tweaks-outcome__head')!.textContent).toBe('Применено 1\u00a0изменение.');
    expect([...result.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
      'Без анимаций: доступ запрещён',
      'Без анимаций: второй ключ не найден',
    ]);
    expect(result.textContent).toContain('после перезагрузки');
    expect(document.activeElement).toBe(result);

    expect(program.count('/api/state')).toBe(statesBefore + 1);
    expect(row('power').textContent).toContain('Включено');
    expect(box('power').checked).toBe(false);
  });

  it.each([
    ['everything done', { ok: true, errors: [], reboot: false, count: 2 }, 'Применено 2\u00a0изменения.', false],
    ['nothing done', { ok: false, errors: ['Твик power: нет доступа'], reboot: false, count: 0 }, 'Ничего не изменилось.', false],
    ['needs a restart', { ok: true, errors: [], reboot: true, count: 5 }, 'Применено 5\u00a0изменений.', true],
  ])('reply: %s', async (_, answer, head, reboot) => {
    fakeProgram({ '/api/state': () => state, '/api/tweaks': answer });
    await open();
    await tick('power', 'anim');
    await click(byTestId('tweaks-apply'));
    const result = byTestId('tweaks-result')!;
    expect(result.querySelector('.tweaks-outcome__head')!.textContent).toBe(head);
    expect(result.querySelectorAll('li').length).toBe(answer.errors.length);
    expect(result.textContent!.includes('перезагрузки')).toBe(reboot);
  });

  it('answers "admin" with the shared elevation dialog and keeps the ticks', async () => {
    fakeProgram({ '/api/state': () => state, '/api/tweaks': { ok: false, error: 'admin' } });
    await open();
    await tick('power');
    await click(byTestId('tweaks-apply'));
    expect(dialog()!.textContent).toContain('Нужны права администратора');
    expect(byTestId('tweaks-result')).toBeNull();
    expect(document.querySelector('.toast')).toBeNull();
    expect(box('power').checked).toBe(true);
  });

  it('says when nothing matches the search and lets it be cleared', async () => {
    fakeProgram({ '/api/state': () => state });
    const root = await open();
    const search = root.querySelector<HTMLInputElement>('input[type="search"]')!;
    await type(search, 'MPO');
    expect([...root.querySelectorAll('[data-testid^="tweak-"]')].map((b) => b.getAttribute('data-testid'))).toEqual([
      'tweak-mpo',
    ]);
    await type(search, 'нет такого');
    expect(root.textContent).toContain('Ничего не нашлось по запросу «нет такого»');
    await click(button('Сбросить поиск'));
    expect(root.querySelectorAll('.tweak').length).toBe(catalogue.length);
  });

  it('makes a restore point on its own, with progress, and reports the outcome', async () => {
    const made = deferred<unknown>();
    fakeProgram({ '/api/state': () => state, '/api/restore_point': () => made.promise });
    await open();
    await click(button('Создать точку восстановления'));
    expect(document.querySelector('[role="progressbar"]')).not.toBeNull();
    made.resolve({ ok: false });
    await settle();
    expect(document.querySelector('[role="progressbar"]')).toBeNull();
    expect(document.querySelector('.toast')!.textContent).toContain('Windows не создала точку восстановления');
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
