import type { Risk, Tweak } from '../api';

// Each tweak has one switch, and the switch is its state: on means applied.
// Flipping a switch makes a pending change until «Применить изменения»
// sends them all; the pending map holds only the switches that differ from
// what Windows has now.
export type Pending = ReadonlyMap<string, boolean>;

// A tweak that is on but was not set by Vorlix has nothing in the journal to
// undo: its switch shows on and cannot be turned off.
export function canSwitch(tweak: Tweak): boolean {
  return !tweak.applied || tweak.revertible;
}

export function isOn(tweak: Tweak, pending: Pending): boolean {
  return pending.get(tweak.id) ?? tweak.applied;
}

export function setSwitch(pending: Pending, tweak: Tweak, on: boolean): Pending {
  const next = new Map(pending);
  if (on === tweak.applied || !canSwitch(tweak)) next.delete(tweak.id);
  else next.set(tweak.id, on);
  return next;
}

// Turns the set's switches on; the ones already on stay as they are.
export function switchOn(pending: Pending, tweaks: readonly Tweak[]): Pending {
  let next = pending;
  for (const tweak of tweaks) next = setSwitch(next, tweak, true);
  return next;
}

// After a reload: a change that Windows now has, or a tweak that is gone, is
// no longer pending. A switch the user flipped the other way stays.
export function prunePending(tweaks: readonly Tweak[], pending: Pending): Pending {
  const byId = new Map(tweaks.map((tweak) => [tweak.id, tweak]));
  const next = new Map<string, boolean>();
  for (const [id, on] of pending) {
    const tweak = byId.get(id);
    if (tweak && on !== tweak.applied && canSwitch(tweak)) next.set(id, on);
  }
  return next.size === pending.size ? pending : next;
}

export interface Plan {
  enable: Tweak[];
  disable: Tweak[];
}

// In catalogue order, so the request and the confirmation read like the list.
export function planChanges(tweaks: readonly Tweak[], pending: Pending): Plan {
  const plan: Plan = { enable: [], disable: [] };
  for (const tweak of tweaks) {
    const on = pending.get(tweak.id);
    if (on === undefined || on === tweak.applied || !canSwitch(tweak)) continue;
    (on ? plan.enable : plan.disable).push(tweak);
  }
  return plan;
}

// Applying anything above "safe" is asked about first.
export function needsConfirmation(tweaks: readonly Tweak[]): boolean {
  return tweaks.some((tweak) => tweak.risk > 0);
}

// ---- Profiles: sets a chip switches on at once -----------------------------

export interface PcTraits {
  // The program rates this PC weak.
  weak: boolean;
  laptop: boolean;
}

export type ProfileId = 'safe' | 'recommended' | 'weak';

// The catalogue's tags: "g" for games, "weak" for weak PCs, "p" privacy,
// "nl" not for laptops (power plans that drain a battery).
const NOT_FOR_LAPTOPS = 'nl';
export const WEAK_TAG = 'weak';

// The recommended set for this PC: the safe tweaks, and on a weak PC the
// careful ones made for weak PCs too; never a dangerous one, never a
// battery-hungry one on a laptop. Only tweaks that are not on yet.
export function recommendedSet(tweaks: readonly Tweak[], pc: PcTraits): Tweak[] {
  return tweaks.filter((tweak) => {
    if (tweak.applied) return false;
    if (pc.laptop && tweak.tags.includes(NOT_FOR_LAPTOPS)) return false;
    if (tweak.risk === 0) return true;
    return pc.weak && tweak.risk === 1 && tweak.tags.includes(WEAK_TAG);
  });
}

export function profileSet(profile: ProfileId, tweaks: readonly Tweak[], pc: PcTraits): Tweak[] {
  if (profile === 'recommended') return recommendedSet(tweaks, pc);
  return tweaks.filter(
    (tweak) => !tweak.applied && (profile === 'safe' ? tweak.risk === 0 : tweak.tags.includes(WEAK_TAG)),
  );
}

// ---- Filters and search -----------------------------------------------------

// The tags shown in words; the others mean nothing to a user.
export const TAG_LABELS: Record<string, string> = {
  g: 'для игр',
  weak: 'для слабых ПК',
  p: 'приватность',
};

export function tagLabels(tags: readonly string[]): string[] {
  return tags.map((tag) => TAG_LABELS[tag]).filter((label): label is string => Boolean(label));
}

export interface TweakFilter {
  query: string;
  // null: every risk level.
  risk: Risk | null;
  // A tag letter, or null for all.
  tag: string | null;
}

export const NO_FILTER: TweakFilter = { query: '', risk: null, tag: null };

function fold(text: string): string {
  return text.toLocaleLowerCase('ru').replaceAll('ё', 'е');
}

// Every word must occur in the title, description, category, impact or the
// tags as the user reads them: «для слабых ПК» finds the tweaks tagged weak.
export function matchesQuery(tweak: Tweak, query: string): boolean {
  const words = fold(query).split(/\s+/).filter(Boolean);
  if (words.length === 0) return true;
  const haystack = fold([tweak.title, tweak.desc, tweak.category, tweak.impact, ...tagLabels(tweak.tags)].join(' '));
  return words.every((word) => haystack.includes(word));
}

export function matchesFilter(tweak: Tweak, filter: TweakFilter): boolean {
  if (filter.risk !== null && tweak.risk !== filter.risk) return false;
  if (filter.tag !== null && !tweak.tags.includes(filter.tag)) return false;
  return matchesQuery(tweak, filter.query);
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
