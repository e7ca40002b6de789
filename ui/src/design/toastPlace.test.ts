import { describe, expect, it } from 'vitest';
import { placeToaster, type Box } from './toastPlace';

const view = { width: 1280, height: 800 };
const column = { left: 876, right: 1256 };
const box = (top: number, bottom: number, left = 900, right = 1200): Box => ({ top, bottom, left, right });

describe('placeToaster', () => {
  it.each([
    ['nothing in the way: the bottom corner', [], 16],
    ['outside the column: ignored', [box(700, 790, 100, 400)], 16],
    ['scrolled out of view: ignored', [box(820, 860)], 16],
    ['a sticky bar: just above it', [box(720, 800, 0, 1280)], 96],
    // The bar lifts the stack onto the button above it, which lifts it again.
    ['a button above the bar: above both', [box(720, 800, 0, 1280), box(560, 600)], 256],
    ['a button just out of reach: stays low', [box(500, 540)], 16],
    ['the lowest gap, between a header button and a tall card', [box(250, 800), box(0, 60)], 566],
    ['no room anywhere: the corner as before', [box(150, 800), box(0, 40)], 16],
  ] as const)('%s', (_what, obstacles, placement) => {
    expect(placeToaster(view, column, 120, obstacles)).toEqual(placement);
  });
});
