import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { useTabSignal, type TabListen } from "./dayData";
import { isShown } from "./sideRoom";

/** Windows up to this high (the smallest is 560) cannot show the head and a whole tile above the confirm bar. */
const SHORT_WINDOW = 640;
/** The gap kept between the tile and the bar, or the window's top. */
const ROOM = 8;

/**
 * Where each visit of the screen opens. A screen built anew (the Week's
 * Open) starts at the top of the page. In a window so short that the head
 * leaves no whole tile above the confirm bar (the smallest window), each
 * visit, and a return from another tab too, scrolls the page just so far
 * that the first tile, with its chip and buttons, lies whole above the bar,
 * and never further than that tile's top.
 *
 * That place holds as the page settles: whenever the page changes size (the
 * programs' names and pictures, a banner or a reply arriving after the
 * tiles), it is taken again, until the user scrolls the page (a scroll this
 * hook did not make) or leaves the screen. A taller window keeps the header
 * in sight and is not scrolled.
 */
export function useFirstTileInSight(screen: RefObject<HTMLElement | null>, onReturn?: TabListen, onLeave?: TabListen) {
  const holding = useRef(true);
  // The scroll this hook last left the page at; any other is the user's.
  const placed = useRef(0);

  const place = () => {
    const page = document.scrollingElement;
    const el = screen.current;
    const tile = el?.querySelector(".tile");
    const bar = el?.querySelector(".confirm-bar");
    if (!holding.current || !page || !tile || !bar || !isShown(el!) || innerHeight > SHORT_WINDOW) return;
    const at = page.scrollTop;
    const { top, bottom } = tile.getBoundingClientRect();
    // The bar sticks to the window's foot; higher up, it is under the tiles anyway.
    const barTop = document.documentElement.clientHeight - bar.getBoundingClientRect().height;
    const want = Math.max(0, Math.min(at + bottom + ROOM - barTop, at + top - ROOM));
    if (Math.abs(want - at) >= 1) page.scrollTop = want;
    placed.current = page.scrollTop;
  };

  useLayoutEffect(() => {
    window.scrollTo(0, 0);
    placed.current = document.scrollingElement?.scrollTop ?? 0;
  }, []);

  useEffect(() => {
    const scrolled = () => {
      const at = document.scrollingElement?.scrollTop ?? 0;
      if (Math.abs(at - placed.current) >= 1) holding.current = false;
    };
    // The page's size changes whenever a row above the tiles grows or shrinks;
    // the observer answers before the change is painted.
    const watch = new ResizeObserver(place);
    watch.observe(document.body);
    addEventListener("scroll", scrolled, { passive: true });
    return () => {
      watch.disconnect();
      removeEventListener("scroll", scrolled);
    };
  }, []);

  useTabSignal(onLeave, () => (holding.current = false));
  // Called before the screen shown again is painted.
  useTabSignal(onReturn, () => {
    holding.current = true;
    placed.current = document.scrollingElement?.scrollTop ?? 0;
    place();
  });
}
