import { describe, expect, it } from "vitest";
import type { Client, Rule } from "../types";
import {
  blankRule,
  daysTag,
  editorStateOf,
  filterRules,
  importedText,
  isComplete,
  dryRunText,
  appliedText,
  reachLine,
  ruleFromEditor,
  ruleTags,
} from "./ruleLogic";

const rule = (fields: Partial<Rule>): Rule => ({ ...blankRule(1), id: 7, ...fields });
const client = (id: number, name: string): Client => ({ id, name, remote: true, nonBillable: null, projects: [], fallbackIsGeneral: false });

describe("rule cards", () => {
  it.each([
    [[0, 1, 2, 3, 4], "Weekdays"],
    [[4, 3, 2, 1, 0], "Weekdays"],
    [[0, 1, 2, 3], "Mon, Tue, Wed, Thu"],
    [[6, 0], "Sun, Mon"],
    [[], null],
  ])("days %j read %s", (days, tag) => {
    expect(daysTag(days)).toBe(tag);
  });

  it("writes the time window with unpadded hours and the kind of work", () => {
    expect(ruleTags(rule({ fromMin: 540, toMin: 1020, activityType: "Meetings" }))).toEqual(["9:00 to 17:00", "Meetings"]);
    expect(ruleTags(rule({ fromMin: 540, toMin: null }))).toEqual([]);
  });

  it.each([
    [{ disabled: true }, { todaySecs: 60, weekSecs: 600, examples: [] }, "Switched off"],
    [{}, undefined, ""],
    [{}, { todaySecs: 0, weekSecs: 0, examples: [] }, "Nothing this week"],
    [{}, { todaySecs: 0, weekSecs: 7200, examples: [] }, "This week 2h 0m"],
    [{}, { todaySecs: 1800, weekSecs: 7200, examples: [] }, "This week 2h 0m, today 30m"],
  ])("reach of %j with %j", (fields, preview, text) => {
    expect(reachLine(rule(fields), preview)).toBe(text);
  });

  it("finds by name, pattern, client and extra conditions, case ignored", () => {
    const clients = [client(1, "Acme"), client(2, "Borealis")];
    const rules = [
      rule({ id: 1, pattern: "budget", name: "Money" }),
      rule({ id: 2, pattern: "x", clientId: 2 }),
      rule({ id: 3, pattern: "y", extra: [{ field: "program", op: "is", text: "EXCEL" }] }),
    ];
    const ids = (find: string) => filterRules(rules, clients, find).map((r) => r.id);
    expect(ids("  ")).toEqual([1, 2, 3]);
    expect(ids("MONEY")).toEqual([1]);
    expect(ids("boreal")).toEqual([2]);
    expect(ids(" excel ")).toEqual([3]);
    expect(ids("nothing")).toEqual([]);
  });
});

describe("outcome sentences", () => {
  it("counts days in the singular and plural", () => {
    expect(dryRunText({ secs: 5400, days: 1, done: false })).toBe("This would put 1h 30m on clients across 1 day.");
    expect(appliedText({ secs: 600, days: 3, done: true })).toBe("Done: 10m put on clients across 3 days. Open the day to look it over.");
  });

  it("lists what the import left out", () => {
    expect(importedText({ added: 2, skipped: [] })).toBe("Added 2.");
    expect(importedText({ added: 2, skipped: ["Rule 3 names a client that is not here"] })).toBe(
      "Added 2. Left out: Rule 3 names a client that is not here.",
    );
    expect(importedText({ added: 0, skipped: ["a", "b"] })).toBe("Added 0. Left out: a; b.");
  });
});

describe("rule editor", () => {
  it("opens a program rule without an operator as 'is'", () => {
    expect(editorStateOf(rule({ kind: "program", op: null, pattern: "EXCEL" })).conds[0]).toEqual({ field: "program", op: "is", text: "EXCEL" });
    expect(editorStateOf(rule({ kind: "location", op: null })).conds[0].op).toBe("contains");
  });

  it("sends the working copy back on the rule it was opened with", () => {
    const opened = rule({ id: 9, hits: 4, order: 2, disabled: true, pattern: "old" });
    const s = editorStateOf(opened);
    expect(s.windowOn).toBe(false);
    expect([s.from, s.to]).toEqual(["09:00", "17:00"]);
    const sent = ruleFromEditor(opened, {
      ...s,
      conds: [
        { field: "location", op: "startsWith", text: " acme.example " },
        { field: "program", op: "is", text: "EXCEL" },
      ],
      name: "  Acme  ",
      windowOn: true,
      from: "08:30",
      to: "bad",
      note: "   ",
      kind: " Design ",
      days: [2, 0],
    });
    expect(sent).toEqual({
      ...opened,
      kind: "location",
      pattern: " acme.example ",
      op: "startsWith",
      extra: [{ field: "program", op: "is", text: "EXCEL" }],
      name: "Acme",
      days: [2, 0],
      fromMin: 510,
      toMin: null,
      note: null,
      activityType: "Design",
    });
    expect(ruleFromEditor(opened, { ...s, from: "08:30" }).fromMin).toBeNull();
  });

  it.each([
    ["a filled rule", {}, true],
    ["a blank main text", { conds: [{ field: "titleKeyword", op: "contains", text: "  " }] }, false],
    ["a blank extra condition", { conds: [{ field: "titleKeyword", op: "contains", text: "a" }, { field: "program", op: "is", text: "" }] }, false],
    ["a blank exception", { except: [{ field: "titleKeyword", op: "contains", text: "" }] }, false],
    ["a window of no length", { windowOn: true, from: "10:00", to: "10:00" }, false],
    ["a window with an unread end", { windowOn: true, from: "10:00", to: "" }, false],
    ["a window of length", { windowOn: true, from: "10:00", to: "09:00" }, true],
  ] as const)("previews %s: %s", (_what, patch, complete) => {
    const s = { ...editorStateOf(rule({ pattern: "acme" })), ...patch } as ReturnType<typeof editorStateOf>;
    expect(isComplete(s)).toBe(complete);
  });
});
