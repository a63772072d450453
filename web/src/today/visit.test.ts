import { describe, expect, it } from "vitest";
import { makeBlock } from "../demo";
import { localDayStart } from "../format";
import { visitReducer, visitStart, type VisitAction } from "./visit";

const DAY = localDayStart(new Date(2026, 2, 10));
const NEXT_DAY = localDayStart(new Date(2026, 2, 11));
const drawer: VisitAction = { type: "drawer", block: makeBlock(DAY + 3600, DAY + 7200) };
const waiting: VisitAction[] = [
  { type: "openCreate", name: "Northwind" },
  { type: "creating" },
];
const run = (actions: VisitAction[]) => actions.reduce(visitReducer, visitStart(DAY));

describe("a visit of the Today tab", () => {
  // What a visit may open or change; leaving drops every piece of it.
  const rows: [string, VisitAction[]][] = [
    ["the session drawer", [drawer]],
    ["a dialog", [{ type: "modal", modal: { kind: "search" } }]],
    ["the confirm dialog over the drawer", [drawer, { type: "modal", modal: { kind: "confirm" } }]],
    ["another day", [{ type: "day", day: NEXT_DAY }]],
    ["the assigned tiles hidden", [{ type: "hideAssigned", hide: true }]],
    ["the line of added time", [{ type: "added", note: "Added 30m." }]],
    ["a find text with more rows", [{ type: "find", text: "North" }, { type: "more", drawn: 30 }]],
    ["the prompt to create a client, waiting for its reply", waiting],
    ["a refused creation", [...waiting, { type: "created", error: "The server is not reachable." }]],
  ];
  it.each(rows)("leaves nothing of %s to the next visit", (_, actions) => {
    const held = run(actions);
    expect(held).not.toEqual(visitStart(DAY));
    expect(visitReducer(held, { type: "left", first: DAY })).toEqual(visitStart(DAY, 1));
  });

  it("starts the next visit on the day it is given, today's date by then", () => {
    expect(visitReducer(run([]), { type: "left", first: NEXT_DAY }).day).toBe(NEXT_DAY);
  });

  it("takes a creation's reply only while its prompt waits for it", () => {
    const left = visitReducer(run(waiting), { type: "left", first: DAY });
    for (const error of ["The server is not reachable.", null]) {
      expect(visitReducer(left, { type: "created", error }).create).toBeNull();
      expect(visitReducer(run([...waiting, { type: "cancelCreate" }]), { type: "created", error }).create).toBeNull();
    }
    expect(visitReducer(run(waiting), { type: "created", error: "No." }).create).toEqual({ name: "Northwind", busy: false, error: "No." });
  });

  it("closes the confirm dialog when the day is sent, and no other dialog", () => {
    const search = run([{ type: "modal", modal: { kind: "search" } }]);
    expect(visitReducer(search, { type: "closeConfirm" })).toBe(search);
    expect(visitReducer(run([drawer, { type: "modal", modal: { kind: "confirm" } }]), { type: "closeConfirm" }).open).toEqual({ drawer: drawer.block, modal: null });
  });

  it("grows the clients list by one page for each size it was drawn with", () => {
    const grown = run([{ type: "more", drawn: 30 }, { type: "more", drawn: 30 }]);
    expect(grown.pageSize).toBe(60);
    expect(visitReducer(grown, { type: "find", text: "a" }).pageSize).toBe(30);
  });
});
