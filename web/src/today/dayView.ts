import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { Api } from "../api";
import { todayStart } from "../format";
import type { Block, DayView } from "../types";
import type { RunGuarded } from "./dayData";

const REFRESH_MS = 15_000;
/** A reply later than this shows "Loading"; an earlier one goes straight to the tiles. */
export const LOADING_AFTER_MS = 300;

const text = (x: unknown) => JSON.stringify(x);

/** Whether two lists hold the same plain values in the same order. */
function sameList(x: unknown[], y: unknown[]): boolean {
  if (x.length !== y.length) return false;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return false;
  return true;
}

/**
 * Whether two blocks hold the same: their fields are plain values or lists
 * of them. Run over every block of a day at each reply, so it walks the
 * fields in place rather than listing them.
 */
function sameBlock(a: Block, b: Block): boolean {
  const x = a as unknown as Record<string, unknown>;
  const y = b as unknown as Record<string, unknown>;
  let fields = 0;
  for (const key in y) {
    fields++;
    const u = x[key];
    const v = y[key];
    if (u === v) continue;
    if (!Array.isArray(u) || !Array.isArray(v) || !sameList(u, v)) return false;
  }
  for (const key in x) if (--fields < 0 || !(key in y)) return false;
  return fields === 0;
}

/**
 * `next`, keeping each of `held`'s blocks that it brings unchanged (and
 * `held` itself when nothing changed): a tile whose block is the same
 * object is not drawn again, so taking one tile draws one tile.
 */
export function keepSame(held: DayView | null, next: DayView): DayView {
  if (!held || held.dayStart !== next.dayStart) return next;
  const byStart = new Map(held.blocks.map((b) => [b.start, b]));
  let changed = held.blocks.length !== next.blocks.length;
  const blocks = next.blocks.map((b, i) => {
    const kept = byStart.get(b.start);
    // A view made here from the held one (an assignment drawn before its
    // reply) shares its unchanged blocks: nothing to compare in those.
    if (kept && (kept === b || sameBlock(kept, b))) {
      if (held.blocks[i] !== kept) changed = true;
      return kept;
    }
    changed = true;
    return b;
  });
  if (!changed && text({ ...held, blocks: null }) === text({ ...next, blocks: null })) return held;
  return { ...next, blocks };
}

/** Runs `fn` once the next frame has been drawn; gives back what cancels it. */
export function afterFrame(fn: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => (timer = window.setTimeout(fn)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

// The last view shown, kept for a screen built anew on the same day (the
// Week's Open, a return): it draws that day at once, and its reply, a moment
// later, redraws only what changed.
let lastShown: DayView | null = null;

/**
 * The shown day's view: read when the day changes (a late reply marks the
 * screen as loading), again every 15 s while today is shown, nothing is
 * ticked or dragged and the screen is not `away`, and on `reread`.
 * `setView` shows a view, and gives the time noted today to `onNotedToday`
 * with a view of today, in the same drawing.
 */
export function useDayView(api: Api, day: number, idle: boolean, away: RefObject<boolean>, runGuarded: RunGuarded, onNotedToday?: (secs: number) => void) {
  const [view, setHeld] = useState<DayView | null>(null);
  const [late, setLate] = useState(false);
  const shownDay = useRef(day);
  shownDay.current = day;
  const noted = useRef(onNotedToday);
  noted.current = onNotedToday;
  const setView = useCallback((next: DayView) => {
    if (next.dayStart === todayStart()) noted.current?.(next.notedSecs);
    setHeld((held) => (lastShown = keepSame(held, next)));
  }, []);

  /** A fresh view for the day shown, unless the user has moved to another day meanwhile. */
  const take = useCallback((forDay: number) => (v: DayView | undefined) => v && shownDay.current === forDay && setView(v), [setView]);
  const load = useCallback(() => {
    runGuarded(() => api.dayView(shownDay.current)).then(take(shownDay.current));
  }, [api, runGuarded, take]);

  // The kept view comes just after the first frame: the screen's change
  // shows at once, and its tiles a frame later.
  useEffect(() => {
    const kept = lastShown;
    if (kept?.dayStart !== day) return;
    return afterFrame(() => setHeld((held) => held ?? kept));
  }, []);

  useEffect(() => {
    setLate(false);
    const timer = setTimeout(() => setLate(true), LOADING_AFTER_MS);
    load();
    return () => clearTimeout(timer);
  }, [day, load]);

  const isToday = day === todayStart();
  useEffect(() => {
    if (!isToday || !idle) return;
    const timer = setInterval(() => away.current || api.dayView(day).then(take(day), () => undefined), REFRESH_MS);
    return () => clearInterval(timer);
  }, [api, day, isToday, idle, take]);

  return {
    view,
    setView,
    /** Whether the shown day's reply has been waited for long enough to say so. */
    late: late && view?.dayStart !== day,
    load,
    reread: () => api.dayView(day).then(take(day), () => undefined),
    shownDay,
  };
}
