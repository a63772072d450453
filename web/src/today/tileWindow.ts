import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { isTextField } from "./dayKeys";
import { isShown } from "./sideRoom";
import { chooseSpan, noteHeights, sameSpan, type TileSpan, type ViewAt } from "./tileSpan";

/** Drawn before the first measure, and all a short list has. */
const FIRST = 48;
/** How near the page's foot a view stands at it, in px: scroll positions may be fractions. */
const FOOT_PX = 2;

/** The grid's column count and row gap as laid out; null when it is not laid out. */
function tracksOf(el: HTMLElement): { cols: number; gap: number } | null {
  const style = getComputedStyle(el);
  const list = style.gridTemplateColumns.trim();
  if (list === "" || list === "none" || list.includes("repeat")) return null;
  return { cols: list.split(/\s+/).length, gap: parseFloat(style.rowGap) || 0 };
}

const atPageFoot = () => scrollY + innerHeight >= document.documentElement.scrollHeight - FOOT_PX;

/**
 * Which of `count` tiles in a grid are drawn: those near the window (and the
 * focused one), the rows before and after stood in for by their measured
 * height, or a guess where a row was never drawn (the rule is `chooseSpan`).
 * Measured again when the page scrolls, the window's size changes and the
 * list changes. A view at the page's foot stays there as the stand-ins are
 * replaced by measured heights. Up to `all` tiles are always drawn whole.
 */
export function useTileWindow(count: number, all: number) {
  const windowed = count > all;
  const grid = useRef<HTMLDivElement>(null);
  const [span, setSpan] = useState<TileSpan>({ from: 0, to: windowed ? Math.min(count, FIRST) : count, before: 0, after: 0 });
  /** The span last asked for, and the one the page shows (they differ until it is drawn). */
  const held = useRef(span);
  const shown = useRef(span);
  const heights = useRef(new Map<number, number>());
  const layout = useRef({ cols: 0, gap: 0 });
  const focused = useRef<number | null>(null);
  /** The view stood at the page's foot when it last moved: it is kept there. */
  const atFoot = useRef(false);
  /**
   * The grid's height when End was pressed, while the scroll it starts is on
   * its way: the browser glides to where the foot was then, so the grid keeps
   * that height until the view arrives.
   */
  const heading = useRef<number | null>(null);
  /** A span asked for while the view is at the foot: once it is drawn, the view goes back to the foot. */
  const toFoot = useRef(false);

  const measure = useCallback(
    (moved: boolean) => {
      const el = grid.current;
      if (moved) {
        const foot = atPageFoot();
        if (foot) heading.current = null;
        atFoot.current = foot || heading.current !== null;
      }
      let next: TileSpan = { from: 0, to: count, before: 0, after: 0 };
      if (windowed && el && isShown(el)) {
        const tracks = tracksOf(el);
        if (!tracks) return;
        if (tracks.cols !== layout.current.cols) heights.current.clear();
        layout.current = tracks;
        const drawn = Array.from(el.children, (tile) => (tile as HTMLElement).offsetHeight);
        noteHeights(heights.current, shown.current.from, tracks.cols, drawn);
        next = chooseSpan({ count, ...tracks, heights: heights.current }, viewOf(el, atFoot.current, heading.current), focused.current);
      } else if (windowed) return;
      const drawn = held.current;
      if (sameSpan(next, drawn)) return;
      held.current = next;
      // On its way to the foot the grid keeps its height: nothing to follow.
      toFoot.current = atFoot.current && heading.current === null;
      // A scroll within reach of the drawn tiles draws its new ones before
      // the frame shows; a jump far away (End) shows the move first.
      if (moved && next.from < drawn.to && drawn.from < next.to) flushSync(() => setSpan(next));
      else setSpan(next);
    },
    [count, windowed],
  );

  // After every drawing: a view held at the foot goes back there, as the
  // drawn rows' heights replaced their stand-ins; then the drawn rows are
  // measured, and the span follows.
  useLayoutEffect(() => {
    shown.current = span;
    if (toFoot.current) {
      toFoot.current = false;
      window.scrollTo(0, document.documentElement.scrollHeight);
    }
    measure(false);
  });

  useLayoutEffect(() => {
    if (!windowed) return;
    const onScroll = () => measure(true);
    // End outside a text field scrolls the page to its foot.
    const onKey = (e: KeyboardEvent) => {
      const end = e.key === "End" && !e.shiftKey && !e.altKey && !e.defaultPrevented && !isTextField(e.target);
      heading.current = end && grid.current ? grid.current.offsetHeight : null;
    };
    const onOther = () => {
      heading.current = null;
    };
    const watch = new ResizeObserver(() => measure(false));
    if (grid.current) watch.observe(grid.current);
    window.addEventListener("scroll", onScroll, { passive: true });
    window.addEventListener("resize", onScroll);
    window.addEventListener("keydown", onKey);
    window.addEventListener("pointerdown", onOther);
    window.addEventListener("wheel", onOther, { passive: true });
    return () => {
      watch.disconnect();
      window.removeEventListener("scroll", onScroll);
      window.removeEventListener("resize", onScroll);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("pointerdown", onOther);
      window.removeEventListener("wheel", onOther);
    };
  }, [measure, windowed]);

  /** The keyboard or pointer is on the drawn tile `el`: it stays drawn while near. */
  const onFocus = useCallback((el: Element | null) => {
    const tile = el?.closest(".tile");
    const box = grid.current;
    if (!tile || !box || tile.parentElement !== box) return;
    focused.current = shown.current.from + Array.prototype.indexOf.call(box.children, tile);
  }, []);

  /** The focus went to `to`: once it is outside the grid, no tile is kept drawn for it. */
  const onBlur = useCallback((to: EventTarget | null) => {
    if (!(to instanceof Node && grid.current?.contains(to))) focused.current = null;
  }, []);

  return { grid, span: windowed ? span : { from: 0, to: count, before: 0, after: 0 }, onFocus, onBlur };
}

/**
 * Where the window's view stands to the grid `el`: from the grid's top, or,
 * at the page's foot, from its end, the grid kept `keep` px high if given.
 */
function viewOf(el: HTMLElement, foot: boolean, keep: number | null): ViewAt {
  const box = el.getBoundingClientRect();
  if (!foot) return { top: -box.top, height: innerHeight };
  const under = document.documentElement.scrollHeight - scrollY - box.bottom;
  return keep === null ? { under, height: innerHeight } : { under, height: innerHeight, total: keep };
}
