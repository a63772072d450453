import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { useHeldHere } from "./heldHere";

const EDGE = 8;

/** Whether `el` is shown: not in a part of the page hidden with its tab. */
export const isShown = (el: Element | null) => !!el && el.closest("[hidden]") === null;

/**
 * Sets --side-room on the side column `el`: the height of the window below
 * the column's top as it stands, less a small edge at either end. Before
 * the page is scrolled that is what lies under the column's place; once the
 * column sticks to the top it is the whole window. Measured again when the
 * page scrolls or the window or the page changes size; the property is only
 * written when it changes, so a stuck column costs nothing while scrolling.
 */
export function useSideRoom(el: HTMLElement | null, onReturn?: (listener: () => void) => () => void) {
  useLayoutEffect(() => {
    const column = el?.parentElement;
    if (!el || !column) return;
    let held = "";
    let frame = 0;
    const measure = () => {
      frame = 0;
      // Hidden with its tab: measured when the tab is shown again.
      if (!isShown(el)) return;
      // The column's place in the page is its grid's top: it sits in the first row.
      const top = Math.max(EDGE, column.getBoundingClientRect().top);
      const room = `${Math.max(0, Math.floor(window.innerHeight - top - EDGE))}px`;
      if (room === held) return;
      held = room;
      el.style.setProperty("--side-room", room);
    };
    const soon = () => {
      if (frame === 0) frame = requestAnimationFrame(measure);
    };
    measure();
    const stop = onReturn?.(measure);
    const watch = new ResizeObserver(soon);
    watch.observe(document.body);
    window.addEventListener("resize", soon);
    window.addEventListener("scroll", soon, { passive: true });
    return () => {
      stop?.();
      cancelAnimationFrame(frame);
      watch.disconnect();
      window.removeEventListener("resize", soon);
      window.removeEventListener("scroll", soon);
    };
  }, [el, onReturn]);
}

/**
 * The Today screen's side column: its box (`ref`), its room in the window,
 * and whether the pointer or the keyboard is on it (`held`). While it is,
 * the assign panel's room stays when the selection goes (`assignRoom`, the
 * height the panel had), so the rows under it do not jump under the pointer.
 */
export function useSideColumn(onReturn?: (listener: () => void) => () => void) {
  const [side, setSide] = useState<HTMLDivElement | null>(null);
  const sideRef = useRef<HTMLDivElement | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    sideRef.current = el;
    setSide(el);
  }, []);
  useSideRoom(side, onReturn);
  const held = useHeldHere(sideRef);
  const assignRoom = useRef(0);
  useLayoutEffect(() => {
    const panel = side?.querySelector<HTMLElement>(":scope > .assign-panel");
    assignRoom.current = panel ? panel.offsetHeight : held ? assignRoom.current : 0;
  });
  return { ref, held, assignRoom: assignRoom.current };
}
