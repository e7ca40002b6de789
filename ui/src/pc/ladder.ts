import type { LadderStep } from '../api';

export interface Rung extends LadderStep {
  // This PC, placed among the reference ones.
  self: boolean;
  // The bar's length, 0…1 of the strongest machine on the chart.
  share: number;
}

export interface Placement {
  rungs: Rung[];
  // The strongest reference PC this one reaches, and the next one up; null
  // below the first or above the last.
  reached: LadderStep | null;
  next: LadderStep | null;
}

// This PC goes after every reference PC it equals: a score of 100 reads as
// "at the level of" the 100 machine, not below it.
export function placeOnLadder(ladder: readonly LadderStep[], score: number, name: string): Placement {
  // The program sends the ladder in ascending order; sorting (stably) keeps
  // the chart honest if a later table does not.
  const steps = [...ladder].sort((a, b) => a.score - b.score);
  const at = steps.findIndex((step) => step.score > score);
  const cut = at === -1 ? steps.length : at;
  const top = Math.max(score, ...steps.map((step) => step.score), 1);
  const rung = (step: LadderStep, self: boolean): Rung => ({ ...step, self, share: Math.max(0, step.score) / top });
  return {
    rungs: [
      ...steps.slice(0, cut).map((step) => rung(step, false)),
      rung({ name, spec: '', score }, true),
      ...steps.slice(cut).map((step) => rung(step, false)),
    ],
    reached: steps[cut - 1] ?? null,
    next: steps[cut] ?? null,
  };
}
