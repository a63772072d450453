import { useEffect, useRef, type RefObject } from "react";

/** What the Today tab's keys act on; read afresh at each key press. */
export interface DayKeyActions {
  /** False while another tab is shown: the keys are then that tab's. */
  shown: () => boolean;
  /** The clients panel's find box. */
  findBox: RefObject<HTMLInputElement | null>;
  openSearch: () => void;
  closeDrawer: () => void;
  /** Escape outside a drawer: the drawer, the selection, the find text and the job question go. */
  reset: () => void;
  /** Enter outside text fields and buttons: true when it acted. */
  enterAction: () => boolean;
  /** A: ticks every tile that has neither a client nor a suggestion. */
  selectOpen: () => void;
}

/** Whether `el` takes keys as text: a field other than a box to tick. */
export const isTextField = (el: EventTarget | null) =>
  !!el && ((el instanceof HTMLInputElement && el.type !== "checkbox") || el instanceof HTMLTextAreaElement || el instanceof HTMLSelectElement);

/**
 * The Today tab's keys, on the whole window while the tab is shown:
 * Ctrl+K searches past days; Escape leaves a drawer's field, else closes the
 * drawer, else resets the selection and leaves the field it was in; "/"
 * enters the find box and leaves it again; outside text fields, Enter
 * assigns and A ticks the open tiles.
 */
export function useDayKeys(actions: DayKeyActions) {
  const held = useRef(actions);
  held.current = actions;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const act = held.current;
      if (!act.shown()) return;
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        act.openSearch();
        return;
      }
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      const target = e.target instanceof Element ? e.target : null;
      const inField = isTextField(target);
      const findBox = act.findBox.current;
      if (e.key === "Escape") {
        if (target?.closest("[data-drawer]")) {
          if (inField) (target as HTMLElement).blur();
          else act.closeDrawer();
          return;
        }
        act.reset();
        if (inField) (target as HTMLElement).blur();
        return;
      }
      if (e.key === "/" && target === findBox) {
        e.preventDefault();
        findBox?.blur();
        return;
      }
      if (inField) return;
      if (e.key === "Enter") {
        if (target?.closest("button, a")) return;
        if (act.enterAction()) e.preventDefault();
      } else if (e.key === "/") {
        e.preventDefault();
        findBox?.focus();
        findBox?.select();
      } else if (e.key === "a" || e.key === "A") {
        act.selectOpen();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
