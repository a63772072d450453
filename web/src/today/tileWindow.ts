import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { isShown } from "./sideRoom";

/** A tile's height until one is measured, about a tile with one line of titles. */
const GUESS_PX = 210;
/** Tiles kept drawn beyond the window, in window heights on either side. */
const AROUND = 1;
/** How far from the drawn tiles a focused tile is still kept drawn, in tiles. */
const KEEP_FOCUSED = 60;
/** Drawn before the first measure, and all a short list has. */
const FIRST = 48;

export interface TileSpan {
  from: number;
  to: number;
  /** Stands in for the rows before and after the drawn ones. */
  before: number;
  after: number;
}

const sameSpan = (a: TileSpan, b: TileSpan) =>
  a.from === b.from && a.to === b.to && Math.abs(a.before - b.before) < 1 && Math.abs(a.after - b.after) < 1;

/** The grid's column count and row gap as laid out; null when it is not laid out. */
function tracksOf(el: HTMLElement): { cols: number; gap: number } | null {
  const style = getComputedStyle(el);
  const list = style.gridTemplateColumns.trim();
  if (list === "" || list === "none" || list.includes("repeat")) return null;
  return { cols: list.split(/\s+/).length, gap: parseFloat(style.rowGap) || 0 };
}

/**
 * Which of `count` tiles in a grid are drawn: those near the window (and the
 * focused one), the rows before and after stood in for by their measured
 * height, or a guess where a row was never drawn. Measured again when the
 * page scrolls, the window's size changes and the list changes.
 * Up to `all` tiles are always drawn whole.
 */
export function useTileWindow(count: number, all: number) {
  const windowed = count > all;
  const grid = useRef<HTMLDivElement>(null);
  const [span, setSpan] = useState<TileSpan>({ from: 0, to: windowed ? Math.min(count, FIRST) : count, before: 0, after: 0 });
  const held = useRef(span);
  held.current = span;
  const heights = useRef(new Map<number, number>());
  const layout = useRef({ cols: 0, gap: 0 });
  const focused = useRef<number | null>(null);

  const measure = useCallback(
    (now: boolean) => {
      const el = grid.current;
      const whole: TileSpan = { from: 0, to: count, before: 0, after: 0 };
      let next = whole;
      if (windowed && el && isShown(el)) {
        const tracks = tracksOf(el);
        if (!tracks) return;
        if (tracks.cols !== layout.current.cols) heights.current.clear();
        layout.current = tracks;
        next = spanFor(el, count, tracks, heights.current, held.current, focused.current);
      } else if (windowed) return;
      const drawn = held.current;
      if (sameSpan(next, drawn)) return;
      held.current = next;
      // A scroll within reach of the drawn tiles draws its new ones before
      // the frame shows; a jump far away (End) shows the move first.
      if (now && next.from < drawn.to && drawn.from < next.to) flushSync(() => setSpan(next));
      else setSpan(next);
    },
    [count, windowed],
  );

  // After every drawing: the drawn rows are measured, and the span follows.
  useLayoutEffect(() => {
    measure(false);
  });

  useLayoutEffect(() => {
    if (!windowed) return;
    const onScroll = () => measure(true);
    const watch = new ResizeObserver(() => measure(false));
    if (grid.current) watch.observe(grid.current);
    window.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onScroll);
    return () => {
      watch.disconnect();
      window.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
    };
  }, [measure, windowed]);

  /** The keyboard or pointer is on the drawn tile `el`: it stays drawn while near. */
  const onFocus = useCallback((el: Element | null) => {
    const tile = el?.closest(".tile");
    const box = grid.current;
    if (!tile || !box || tile.parentElement !== box) return;
    focused.current = held.current.from + Array.prototype.indexOf.call(box.children, tile);
  }, []);

  /** The focus went to `to`: once it is outside the grid, no tile is kept drawn for it. */
  const onBlur = useCallback((to: EventTarget | null) => {
    if (!(to instanceof Node && grid.current?.contains(to))) focused.current = null;
  }, []);

  return { grid, span: windowed ? span : { from: 0, to: count, before: 0, after: 0 }, onFocus, onBlur };
}

/** The span of rows in or near the window, for a grid laid out in `tracks`. */
function spanFor(el: HTMLElement, count: number, tracks: { cols: number; gap: number }, heights: Map<number, number>, drawn: TileSpan, focused: number | null): TileSpan {
  const { cols, gap } = tracks;
  // The drawn rows' heights: a row is as high as its highest tile.
  const children = el.children;
  for (let i = 0; i < children.length; i++) {
    const row = Math.floor((drawn.from + i) / cols);
    const h = (children[i] as HTMLElement).offsetHeight;
    if (i % cols === 0 || h > (heights.get(row) ?? 0)) heights.set(row, h);
  }
  let sum = 0;
  heights.forEach((h) => (sum += h));
  const guess = heights.size > 0 ? sum / heights.size : GUESS_PX;
  const height = (row: number) => heights.get(row) ?? guess;

  const rows = Math.ceil(count / cols);
  const top = -el.getBoundingClientRect().top;
  const low = top - innerHeight * AROUND;
  const high = top + innerHeight * (1 + AROUND);
  let y = 0;
  let first = -1;
  let last = rows - 1;
  const starts: number[] = [];
  for (let r = 0; r < rows; r++) {
    starts.push(y);
    const bottom = y + height(r);
    if (first < 0 && bottom >= low) first = r;
    if (y > high && first >= 0) {
      last = r - 1;
      break;
    }
    y = bottom + gap;
  }
  if (first < 0) first = Math.max(0, rows - 1);
  last = Math.max(first, last);
  if (focused !== null && focused < count) {
    const row = Math.floor(focused / cols);
    if (row < first && (first - row) * cols <= KEEP_FOCUSED) first = row;
    if (row > last && (row - last) * cols <= KEEP_FOCUSED) last = row;
  }
  const startOf = (r: number) => {
    let at = 0;
    for (let i = 0; i < r; i++) at += height(i) + gap;
    return at;
  };
  const before = starts[first] ?? startOf(first);
  const end = startOf(rows);
  return { from: first * cols, to: Math.min(count, (last + 1) * cols), before, after: Math.max(0, end - startOf(last + 1)) };
}
