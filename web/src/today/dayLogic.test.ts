import { describe, expect, it } from "vitest";
import { makeBlock } from "../demo";
import { addDays, localDayStart } from "../format";
import type { Block, Client } from "../types";
import {
  barPercent,
  becauseText,
  confirmSummary,
  defaultAddRange,
  detailBarPercent,
  dockLists,
  steadyOrder,
  groupByDisplayName,
  kindsOfWork,
  meetingsToOffer,
  nextDay,
  previousDay,
  proposalText,
  quickPickGroups,
  stripDays,
  tileGroups,
} from "./dayLogic";

const day = (y: number, m: number, d: number) => localDayStart(new Date(y, m - 1, d));

const block = (start: number, secs: number, fields: Partial<Block> = {}) => makeBlock(start, start + secs, fields);

const client = (id: number, name: string, nonBillable: string | null = null): Client => ({
  id,
  name,
  remote: false,
  nonBillable,
  projects: [],
  fallbackIsGeneral: false,
});

describe("day strip and stepping", () => {
  const today = day(2026, 4, 2);
  it("keeps today last while the shown day is within six days", () => {
    const strip = stripDays(addDays(today, -5), today);
    expect(strip).toHaveLength(7);
    expect(strip[6]).toBe(today);
  });

  it("puts a day ten days back fourth, with three later days after it", () => {
    const shown = addDays(today, -10);
    const strip = stripDays(shown, today);
    expect(strip[3]).toBe(shown);
    expect(strip[6]).toBe(addDays(shown, 3));
  });

  it("steps over the 23-hour day of a clock change (Europe/Berlin)", () => {
    // Strip across the change from 29 March 2026 keeps whole calendar days.
    expect(stripDays(day(2026, 3, 30), day(2026, 3, 30))).toEqual([24, 25, 26, 27, 28, 29, 30].map((d) => day(2026, 3, d)));
    expect(nextDay(day(2026, 3, 29))).toBe(day(2026, 3, 30));
    expect(previousDay(day(2026, 3, 30))).toBe(day(2026, 3, 29));
    expect(nextDay(day(2026, 10, 25))).toBe(day(2026, 10, 26));
    expect(previousDay(day(2026, 10, 26))).toBe(day(2026, 10, 25));
  });
});

it.each([
  [30 * 60, 100 / 6],
  [5 * 60, 6],
  [4 * 3600, 100],
])("a block of %i s has a bar of %f %%", (secs, percent) => expect(barPercent(secs)).toBeCloseTo(percent));

describe("tiles", () => {
  const burst = block(100, 45);
  const suggestedBurst = block(200, 45, { suggestedClientId: 2 });
  const assigned = block(300, 600, { clientId: 1 });

  it("takes short open blocks out, unless selected, and can hide assigned ones", () => {
    expect(tileGroups([burst, suggestedBurst, assigned], false, new Set())).toEqual({ tiles: [suggestedBurst, assigned], bursts: [burst] });
    expect(tileGroups([burst, suggestedBurst, assigned], true, new Set([100]))).toEqual({ tiles: [burst, suggestedBurst], bursts: [] });
  });

  it("groups open blocks by app name, never for private time, most blocks first", () => {
    const names = { code: "Code editor", CODE: "Code editor" };
    const blocks = [
      block(1, 60, { programs: ["chrome", "Private"] }),
      block(2, 60, { programs: ["code", "chrome"] }),
      block(3, 60, { programs: ["CODE"] }),
      block(4, 60, { programs: ["EXCEL"], clientId: 1 }),
      block(5, 60, { programs: ["Word"], confirmed: true }),
    ];
    expect(quickPickGroups(blocks, names)).toEqual([
      { name: "chrome", program: "chrome", starts: [1, 2] },
      { name: "Code editor", program: "code", starts: [2, 3] },
    ]);
  });
});

describe("client dock", () => {
  const clients = [client(1, "Anchor"), client(2, "Bay"), client(3, "Admin", "admin"), client(4, "Baltic")];
  const blocks = [block(0, 600, { clientId: 2 }), block(600, 60, { clientId: 4 })];

  it("orders billable clients by today's time, then by name", () => {
    expect(dockLists(clients, blocks, "").billable.map((c) => c.name)).toEqual(["Bay", "Baltic", "Anchor"]);
  });

  it.each([
    ["", null],
    ["ba", "Bay"],
    ["adm", "Admin"],
    ["zzz", null],
  ])("find %j targets %j", (find, name) => expect(dockLists(clients, blocks, find).target?.name ?? null).toBe(name));

  it("keeps the order last drawn while it is held, and aims Enter at the top row drawn", () => {
    // Anchor was on top when drawn; today's time now puts Bay first.
    const held = dockLists(clients, blocks, "a", [1, 4, 2]);
    expect(held.billable.map((c) => c.name)).toEqual(["Anchor", "Baltic", "Bay"]);
    expect(held.target?.name).toBe("Anchor");
    // Narrowed to one and widened again, the rows come back in their places.
    const narrowed = dockLists(clients, blocks, "bal", held.order);
    expect(narrowed.billable.map((c) => c.name)).toEqual(["Baltic"]);
    expect(dockLists(clients, blocks, "", narrowed.order).billable.map((c) => c.name)).toEqual(["Anchor", "Baltic", "Bay"]);
  });
});

describe("steady order", () => {
  const key = (s: string) => s;
  it.each([
    ["the same items keep their places", ["a", "b", "c"], ["c", "a", "b"], ["a", "b", "c"]],
    ["new items follow in their own order", ["b", "a"], ["x", "a", "y", "b"], ["b", "a", "x", "y"]],
    ["items gone are left out", ["a", "b", "c"], ["c", "a"], ["a", "c"]],
    ["nothing drawn yet: the new order", [], ["c", "a"], ["c", "a"]],
  ])("%s", (_, shown, next, expected) => expect(steadyOrder(shown, next, key)).toEqual(expected));
});

it.each([
  [{ kind: "title", pattern: "budget", matchingSecs: 0 }, "Always put windows with “budget” in the title on Bay?"],
  [{ kind: "location", pattern: "bay.example", matchingSecs: 900 }, "Always put anything at bay.example on Bay? That also takes 15m of today."],
  [{ kind: "program", pattern: "EXCEL", matchingSecs: 0 }, "Always put everything in Excel on Bay?"],
])("proposal %j reads %s", (p, text) => expect(proposalText(p, "Bay", { EXCEL: "Excel" }, "15m")).toBe(text));

it.each([
  ["Bluebird orders", 4, "of your rule “Bluebird orders”"],
  ["window title contains Harbour", 4, "window title contains Harbour"],
  ["website or folder starts with bay.example, but not when program is mail", 4, "website or folder starts with bay.example, but not when program is mail"],
  ["Calendar meeting title is Stand-up", 4, "Calendar meeting title is Stand-up"],
  ["program isolation work", 4, "of your rule “program isolation work”"],
  ["the program told Tidemark which client it was", null, "the program told Tidemark which client it was"],
])("the reason %j of rule %j reads: because %s", (reason, ruleId, text) => expect(becauseText(reason, ruleId)).toBe(text));

it("sums the confirm summary per client in the order clients first appear", () => {
  const clients = [client(1, "Anchor"), client(2, "Bay")];
  const blocks = [block(0, 60, { clientId: 2 }), block(60, 60), block(120, 120, { clientId: 1 }), block(240, 60, { clientId: 2, confirmed: true }), block(300, 60, { clientId: 9 })];
  expect(confirmSummary(blocks, clients).map((r) => [r.client.name, r.secs])).toEqual([
    ["Bay", 120],
    ["Anchor", 120],
  ]);
});

describe("time to add", () => {
  const meeting = (start: number, end: number) => ({ id: "m", title: "Sync", start, end, online: true, suggestedClientId: null });
  const hour = 3600;

  it.each([
    ["95 % on a client", 0.95, false],
    ["85 % on a client", 0.85, true],
    ["nothing on a client", 0, true],
  ])("offers a past meeting with %s: %s", (_, share, offered) => {
    const blocks = share > 0 ? [block(10 * hour, share * hour, { clientId: 1 })] : [];
    expect(meetingsToOffer([meeting(10 * hour, 11 * hour)], blocks, 12 * hour).length === 1).toBe(offered);
  });

  it("never offers a meeting still running", () => {
    expect(meetingsToOffer([meeting(10 * hour, 11 * hour)], [], 11 * hour - 1)).toEqual([]);
  });

  it("starts added time an hour back today, else at nine", () => {
    const today = day(2026, 4, 2);
    expect(defaultAddRange(today, today, today + 14 * hour + 125)).toEqual({ from: today + 13 * hour + 120, to: today + 14 * hour + 120 });
    expect(defaultAddRange(today, today, today + 1800)).toEqual({ from: today, to: today + 1800 });
    const earlier = addDays(today, -1);
    expect(defaultAddRange(earlier, today, today + 5 * hour)).toEqual({ from: earlier + 9 * hour, to: earlier + 10 * hour });
  });

  it("lists the day's kinds of work once each, sorted", () => {
    const blocks = [block(0, 1, { activityType: "Design" }), block(1, 1, { activityType: "Admin" }), block(2, 1, { activityType: "Design" }), block(3, 1)];
    expect(kindsOfWork(blocks)).toEqual(["Admin", "Design"]);
  });
});

describe("session detail", () => {
  it("joins programs that share a name, most time first", () => {
    const names = { code: "Code editor", CODE: "Code editor" };
    expect(groupByDisplayName([["chrome", 100], ["code", 60], ["CODE", 90]], names)).toEqual([
      { name: "Code editor", secs: 150, keys: ["code", "CODE"] },
      { name: "chrome", secs: 100, keys: ["chrome"] },
    ]);
  });

  it.each([
    [360, 7200, 5],
    [30, 7200, 4],
    [60, 0, 6000],
  ])("%i s of a %i s block draws %i %%", (secs, length, percent) => expect(detailBarPercent(secs, length)).toBe(percent));
});
