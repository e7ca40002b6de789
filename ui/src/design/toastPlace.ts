// Where the toaster stands so that it covers no action bar and no primary
// button: at the bottom right, lifted to the lowest free place in its
// column. Pure, so the rules are tested without a layout engine.

export interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

// What toasts must never cover.
export const OBSTACLES = '.action-bar, .btn--primary';

// The distance of the stack's foot from the bottom of the view.
export function placeToaster(
  view: { width: number; height: number },
  column: { left: number; right: number },
  stackHeight: number,
  obstacles: readonly Box[],
  gap = 16,
): number {
  const inColumn = obstacles.filter(
    (o) =>
      o.right > column.left &&
      o.left < column.right &&
      o.bottom > 0 &&
      o.top < view.height &&
      o.bottom > o.top,
  );
  // Anything closer than `gap` to the stack counts as covered: a toast
  // touching a button reads as lying on it.
  const clashing = (top: number, bottom: number) =>
    inColumn.filter((o) => o.bottom + gap > top && o.top - gap < bottom);

  let bottom = gap;
  for (;;) {
    const hit = clashing(view.height - bottom - stackHeight, view.height - bottom);
    if (hit.length === 0) break;
    bottom = view.height - Math.min(...hit.map((o) => o.top)) + gap;
  }
  // Past the top the column has no free place at all: where toasts always were.
  return view.height - bottom - stackHeight >= gap ? bottom : gap;
}
