/**
 * Which rows of a long grid of tiles are drawn, from the rows' measured
 * heights, where the view stands and which tile has the focus: pure, so the
 * rule is tested without a page. `useTileWindow` measures and applies it.
 *
 * A row is as high as its highest tile. A row never drawn is stood in for by
 * the mean of the measured rows (a guess before any is measured), so the
 * stand-ins grow truer as the user scrolls; the view that is held at the
 * page's foot is placed from the grid's end, so it keeps showing the last
 * tiles however the rows above it turn out.
 */

/** A tile's height until one is measured, about a tile with one line of titles. */
export const GUESS_PX = 210;
/** Tiles kept drawn beyond the view, in view heights on either side. */
export const AROUND = 1;
/** How far from the drawn tiles a focused tile is still kept drawn, in tiles. */
export const KEEP_FOCUSED = 60;

export interface TileSpan {
  /** The drawn tiles: from `from` up to, not including, `to`. */
  from: number;
  to: number;
  /** Stands in for the rows before and after the drawn ones, in px. */
  before: number;
  after: number;
}

export const sameSpan = (a: TileSpan, b: TileSpan) =>
  a.from === b.from && a.to === b.to && Math.abs(a.before - b.before) < 1 && Math.abs(a.after - b.after) < 1;

export interface TileRows {
  count: number;
  cols: number;
  /** Between two rows, in px. */
  gap: number;
  /** Measured heights by row. */
  heights: ReadonlyMap<number, number>;
}

/**
 * Where the view is, `height` px high: its top `top` px below the grid's top
 * (negative while the grid starts lower down), or held at the page's foot,
 * with `under` px of page below the grid's end. A view on its way to the foot
 * gives the grid's `total` height to keep: the browser glides to where the
 * foot was when the way began, so the stand-in before the drawn rows takes
 * up what they leave of it.
 */
export type ViewAt = { top: number; height: number } | { under: number; height: number; total?: number };

/**
 * Notes the heights of drawn tiles `from`, `from + 1`, ... (`from` starts a
 * row) in `heights`: each row as high as its highest tile, a row drawn
 * again taking its new height.
 */
export function noteHeights(heights: Map<number, number>, from: number, cols: number, tiles: readonly number[]) {
  tiles.forEach((h, i) => {
    const row = Math.floor((from + i) / cols);
    if ((from + i) % cols === 0 || h > (heights.get(row) ?? 0)) heights.set(row, h);
  });
}

/**
 * The tiles to draw for `view`: the rows it shows and a view's height on
 * either side, and the `focused` tile if it is within KEEP_FOCUSED tiles of
 * them; the rows left out are stood in for by `before` and `after`.
 */
export function chooseSpan(rows: TileRows, view: ViewAt, focused: number | null): TileSpan {
  const { count, cols, gap, heights } = rows;
  const lines = Math.ceil(count / cols);
  let sum = 0;
  heights.forEach((h) => (sum += h));
  const guess = heights.size > 0 ? sum / heights.size : GUESS_PX;
  // starts[r] is row r's top; starts[lines] the grid's height.
  const starts = [0];
  for (let r = 0; r < lines; r++) starts.push(starts[r] + (heights.get(r) ?? guess) + (r + 1 < lines ? gap : 0));
  const total = starts[lines];
  // Held at the foot, the rows are placed from the grid's end: `shift` moves
  // them from where the stand-ins put them to where the kept height does.
  const shift = "total" in view && view.total !== undefined ? view.total - total : 0;
  const top = "top" in view ? view.top : total + view.under - view.height;
  const low = top - view.height * AROUND;
  const high = top + view.height * (1 + AROUND);
  let first = 0;
  while (first < lines - 1 && starts[first + 1] - gap < low) first++;
  let last = first;
  while (last < lines - 1 && starts[last + 1] <= high) last++;
  if (focused !== null && focused >= 0 && focused < count) {
    const row = Math.floor(focused / cols);
    if (row < first && (first - row) * cols <= KEEP_FOCUSED) first = row;
    if (row > last && (row - last) * cols <= KEEP_FOCUSED) last = row;
  }
  const end = Math.min(lines, last + 1);
  return {
    from: first * cols,
    to: Math.min(count, end * cols),
    before: Math.max(0, starts[first] + shift),
    after: end < lines ? total - starts[end] + gap : 0,
  };
}
