import type { Tweak } from '../../api';

// What ticking a tweak's box asks for. A tweak that is on but was not set by
// Vorlix has nothing in the journal to undo, so it cannot be picked at all.
export type Intent = 'apply' | 'revert' | 'none';

export function intentOf(tweak: Tweak): Intent {
  if (!tweak.applied) return 'apply';
  return tweak.revertible ? 'revert' : 'none';
}

// The user's ticks, each remembered with what it meant when it was made: a
// tweak whose state changed since (a reload after an action) must not flip
// from "apply" to "revert" under the user's hand.
export type Selection = ReadonlyMap<string, Intent>;

export function isSelected(selection: Selection, tweak: Tweak): boolean {
  const intent = intentOf(tweak);
  return intent !== 'none' && selection.get(tweak.id) === intent;
}

export interface Plan {
  enable: Tweak[];
  disable: Tweak[];
}

// In catalogue order, so the request and the confirmation read like the list.
export function planChanges(tweaks: readonly Tweak[], selection: Selection): Plan {
  const plan: Plan = { enable: [], disable: [] };
  for (const tweak of tweaks) {
    if (!isSelected(selection, tweak)) continue;
    (intentOf(tweak) === 'apply' ? plan.enable : plan.disable).push(tweak);
  }
  return plan;
}

// Applying anything above "safe" is asked about first.
export function needsConfirmation(tweaks: readonly Tweak[]): boolean {
  return tweaks.some((tweak) => tweak.risk > 0);
}

export interface Group {
  category: string;
  impact: string;
  tweaks: Tweak[];
}

// The program's category order; a category it did not list (a newer
// catalogue than this window) still shows, after the known ones.
export function groupTweaks(tweaks: readonly Tweak[], categories: readonly string[]): Group[] {
  const groups = new Map<string, Group>();
  for (const category of categories) groups.set(category, { category, impact: '', tweaks: [] });
  for (const tweak of tweaks) {
    let group = groups.get(tweak.category);
    if (!group) {
      group = { category: tweak.category || 'Прочее', impact: '', tweaks: [] };
      groups.set(tweak.category, group);
    }
    group.impact ||= tweak.impact;
    group.tweaks.push(tweak);
  }
  return [...groups.values()].filter((group) => group.tweaks.length > 0);
}

export function matchesQuery(tweak: Tweak, query: string): boolean {
  const words = query.toLocaleLowerCase('ru').split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const haystack = [tweak.title, tweak.desc, tweak.category, tweak.impact, ...tweak.tags]
    .join(' ')
    .toLocaleLowerCase('ru')
    .replaceAll('ё', 'е');
  return words.every((word) => haystack.includes(word.replaceAll('ё', 'е')));
}
