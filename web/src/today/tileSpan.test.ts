import { describe, expect, it } from "vitest";
import { chooseSpan, GUESS_PX, noteHeights, type TileSpan, type ViewAt } from "./tileSpan";

/** `rows` rows of `h` px each, measured. */
const measured = (rows: number, h: number) => new Map(Array.from({ length: rows }, (_, r) => [r, h]));

describe("chooseSpan", () => {
  // Rows of 4 tiles, 10 px apart; a view 100 px high draws its rows and 100 px on either side.
  const cases: [string, { count: number; heights: Map<number, number> }, ViewAt, number | null, TileSpan][] = [
    [
      "no row measured: each stands in at the guess",
      { count: 40, heights: new Map() },
      { top: 0, height: 100 },
      null,
      { from: 0, to: 4, before: 0, after: 9 * GUESS_PX + 9 * 10 },
    ],
    [
      "rows never drawn stand in at the mean of the measured ones",
      { count: 40, heights: new Map([[0, 100], [1, 300]]) },
      { top: 2000, height: 100 },
      null,
      { from: 36, to: 40, before: 100 + 300 + 7 * 200 + 9 * 10, after: 0 },
    ],
    [
      "in the middle: the rows in view and a view's height either side",
      { count: 40, heights: measured(10, 100) },
      { top: 440, height: 100 },
      null,
      { from: 12, to: 24, before: 330, after: 440 },
    ],
    [
      "at the foot: the last rows, placed back from the grid's end, a short last row whole",
      { count: 38, heights: new Map([[0, 100], [9, 300]]) },
      { under: 50, height: 300 },
      null,
      // 10 rows: 100 + 8 stand-ins at the mean (200) + 300, and 9 gaps.
      { from: 28, to: 38, before: 100 + 6 * 200 + 7 * 10, after: 0 },
    ],
    [
      "on the way to the foot: the grid keeps its height, the rows before the drawn ones taking what is left",
      { count: 40, heights: measured(10, 100) },
      { under: 50, height: 300, total: 1500 },
      null,
      { from: 16, to: 40, before: 1500 - 6 * 100 - 5 * 10, after: 0 },
    ],
    [
      "on the way to the foot, with less height kept than the drawn rows take: nothing stands before them",
      { count: 40, heights: measured(10, 100) },
      { under: 0, height: 300, total: 200 },
      null,
      { from: 16, to: 40, before: 0, after: 0 },
    ],
  ];
  it.each(cases)("%s", (_, { count, heights }, view, focused, span) => {
    expect(chooseSpan({ count, cols: 4, gap: 10, heights }, view, focused)).toEqual(span);
  });

  // 100 rows of 100 px; the view draws rows 49 to 51 (tiles 196 to 207).
  const far = { count: 400, cols: 4, gap: 10, heights: measured(100, 100) };
  const middle = { top: 5500, height: 100 };
  it.each([
    ["no tile focused", null, { from: 196, to: 208 }],
    ["a focused tile 48 tiles above the drawn ones is kept drawn, and the rows between", 150, { from: 148, to: 208 }],
    ["a focused tile 68 tiles above is let go", 130, { from: 196, to: 208 }],
    ["a focused tile 44 tiles below is kept drawn, and the rows between", 250, { from: 196, to: 252 }],
    ["a focused tile no longer in the list is let go", 400, { from: 196, to: 208 }],
  ])("%s", (_, focused, drawn) => {
    const span = chooseSpan(far, middle, focused);
    expect({ from: span.from, to: span.to }).toEqual(drawn);
    // Whatever is drawn, the grid stays as high as its rows.
    const rows = (span.to - span.from) / 4;
    expect(span.before + rows * 100 + (rows - 1) * 10 + span.after).toBe(100 * 100 + 99 * 10);
  });
});

describe("noteHeights", () => {
  it.each([
    ["a row is as high as its highest tile", new Map(), 0, [100, 140, 120, 90], [[0, 140]]],
    ["a row drawn again takes its new height, lower too", new Map([[0, 300]]), 0, [100, 100, 100, 100], [[0, 100]]],
    ["tiles from a later row on, a short last row", new Map([[0, 300]]), 8, [50, 60, 70, 80, 90], [[0, 300], [2, 80], [3, 90]]],
  ])("%s", (_, before: Map<number, number>, from: number, tiles: number[], after) => {
    const heights = new Map(before);
    noteHeights(heights, from, 4, tiles);
    expect([...heights].sort((a, b) => a[0] - b[0])).toEqual(after);
  });
});
