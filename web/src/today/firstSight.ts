import { useLayoutEffect, useRef, type RefObject } from "react";

/** Windows up to this high (the smallest is 560) cannot show the head and a whole tile above the confirm bar. */
const SHORT_WINDOW = 640;

/**
 * The first time the screen shows tiles, in a window so short that the head
 * leaves no whole tile above the confirm bar (the smallest window), the page
 * scrolls just so far that the first tile, with its chip and buttons, lies
 * whole above the bar, and never further than that tile's top. Only while
 * the user has not scrolled; never again after.
 */
export function useFirstTileInSight(screen: RefObject<HTMLElement | null>) {
  const done = useRef(false);
  useLayoutEffect(() => {
    if (done.current) return;
    const tile = screen.current?.querySelector(".tile");
    const bar = screen.current?.querySelector(".confirm-bar");
    if (!tile || !bar) return;
    done.current = true;
    const page = document.scrollingElement;
    // A taller window opens at the top, the header in sight.
    if (!page || page.scrollTop > 0 || innerHeight > SHORT_WINDOW) return;
    const room = 8;
    const { top, bottom } = tile.getBoundingClientRect();
    const over = bottom + room - bar.getBoundingClientRect().top;
    if (over > 0) page.scrollTop = Math.min(over, top - room);
  });
}
