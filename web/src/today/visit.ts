import type { Block } from "../types";
import { DOCK_PAGE, type CreatePrompt } from "./ClientDock";
import type { AddTimeRequest } from "./Dialogs";

/** The one modal dialog open over the Today screen. */
export type DayModal =
  | { kind: "add"; request: AddTimeRequest }
  | { kind: "why"; reason: string; client: string; ruleId: number | null }
  | { kind: "search" }
  | { kind: "bin" }
  | { kind: "confirm" };

/**
 * What is open over the Today screen: the session drawer of a block, which
 * leaves the page usable, and a modal dialog, which may open over it.
 */
export interface DayDialog {
  drawer: Block | null;
  modal: DayModal | null;
}

export const NONE_OPEN: DayDialog = { drawer: null, modal: null };

/**
 * What one visit of the Today tab holds besides the day's data and the
 * edits' questions: the day shown, the drawer and dialog open over it, the
 * clients panel's find text, its rows and its prompt to create a client,
 * and the screen's own switches. Leaving the tab ends the visit: "left"
 * gives the start of the next one, so nothing opened in one visit shows in
 * the next, whatever is added here later.
 */
export interface Visit {
  day: number;
  hideAssigned: boolean;
  /** The line saying what the add-time dialog added. */
  addedNote: string | null;
  open: DayDialog;
  /** The clients panel's find text, and how many billable rows it draws. */
  find: string;
  pageSize: number;
  /** The prompt to create a client from the find text. */
  create: CreatePrompt | null;
  /** Counts the visits: a part keyed by it is built anew with each. */
  round: number;
}

export type VisitAction =
  | { type: "day"; day: number }
  | { type: "hideAssigned"; hide: boolean }
  | { type: "added"; note: string | null }
  | { type: "drawer"; block: Block | null }
  | { type: "modal"; modal: DayModal | null }
  /** Closes the confirm dialog, and no other. */
  | { type: "closeConfirm" }
  /** Typed text: the list starts again at its first page. */
  | { type: "find"; text: string }
  | { type: "clearFind" }
  /** Grows the list by a page, once for the page size it was drawn with. */
  | { type: "more"; drawn: number }
  /** The find text and the extra pages go. */
  | { type: "dockReset" }
  | { type: "openCreate"; name: string }
  | { type: "cancelCreate" }
  | { type: "creating" }
  /** The creation's reply: only a prompt still waiting for it takes it. */
  | { type: "created"; error: string | null }
  /** The tab is left: the next visit starts on `first`. */
  | { type: "left"; first: number };

export const visitStart = (first: number, round = 0): Visit => ({
  day: first,
  hideAssigned: false,
  addedNote: null,
  open: NONE_OPEN,
  find: "",
  pageSize: DOCK_PAGE,
  create: null,
  round,
});

/** `v` with `change`, or `v` itself when `change` holds what it holds: nothing is drawn then. */
function withChange(v: Visit, change: Partial<Visit>): Visit {
  const keys = Object.keys(change) as (keyof Visit)[];
  return keys.every((k) => v[k] === change[k]) ? v : { ...v, ...change };
}

export function visitReducer(v: Visit, a: VisitAction): Visit {
  switch (a.type) {
    case "day":
      return withChange(v, { day: a.day });
    case "hideAssigned":
      return withChange(v, { hideAssigned: a.hide });
    case "added":
      return withChange(v, { addedNote: a.note });
    case "drawer":
      return v.open.drawer === a.block ? v : { ...v, open: { ...v.open, drawer: a.block } };
    case "modal":
      return v.open.modal === a.modal ? v : { ...v, open: { ...v.open, modal: a.modal } };
    case "closeConfirm":
      return v.open.modal?.kind === "confirm" ? { ...v, open: { ...v.open, modal: null } } : v;
    case "find":
      return withChange(v, { find: a.text, pageSize: DOCK_PAGE });
    case "clearFind":
      return withChange(v, { find: "" });
    case "more":
      return v.pageSize === a.drawn ? { ...v, pageSize: v.pageSize + DOCK_PAGE } : v;
    case "dockReset":
      return withChange(v, { find: "", pageSize: DOCK_PAGE });
    case "openCreate":
      return { ...v, create: { name: a.name, busy: false, error: null } };
    case "cancelCreate":
      return withChange(v, { create: null });
    case "creating":
      return v.create && !v.create.busy ? { ...v, create: { ...v.create, busy: true, error: null } } : v;
    case "created":
      if (!v.create?.busy) return v;
      return { ...v, create: a.error === null ? null : { ...v.create, busy: false, error: a.error } };
    case "left":
      return visitStart(a.first, v.round + 1);
  }
}
