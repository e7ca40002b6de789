import { describe, expect, it } from 'vitest';
import { gameScore } from './score';

describe('game score', () => {
  it('weighs graphics, processor and memory; the disk does not count', () => {
    expect(gameScore({ gpu: 1000, cpu_single: 1000, cpu_multi: 1000, ram: 1000, disk: 3 })).toBe(1000);
    expect(gameScore({ gpu: 1000 })).toBe(600);
    expect(gameScore({})).toBe(0);
  });
});
