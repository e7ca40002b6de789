// The game score of a result, as the program computes it: graphics 60 %,
// processor (geometric mean of one and all cores) 30 %, memory 10 %.
import type { BenchResult } from '../../api';

// Halves to the even neighbour, as the program rounds.
function roundEven(x: number): number {
  const r = Math.round(x);
  return Math.abs(x % 1) === 0.5 && r % 2 !== 0 ? r - 1 : r;
}

export function cpuPoints(r: BenchResult): number {
  return roundEven(Math.sqrt((r.cpu_single ?? 0) * (r.cpu_multi ?? 0)));
}

export function gameScore(r: BenchResult): number {
  return roundEven(0.6 * (r.gpu ?? 0) + 0.3 * cpuPoints(r) + 0.1 * (r.ram ?? 0));
}
