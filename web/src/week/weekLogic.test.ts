import { describe, expect, it } from "vitest";
import type { DaySummary } from "../types";
import { liveLine } from "../business/liveLine";
import { dayLine, dayState, share } from "./weekLogic";

const H = 3600;
const day = (noted: number, assigned: number, confirmed: number): DaySummary => ({
  dayStart: 0,
  notedSecs: noted,
  assignedSecs: assigned,
  unassignedSecs: noted - assigned,
  confirmedSecs: confirmed,
});

describe("week rows", () => {
  it.each([
    [day(8 * H, 8 * H, 8 * H), "Confirmed ✓", "8h 0m noted"],
    [day(8 * H, 6 * H, 6 * H), "Confirmed ✓", "8h 0m noted, 2h 0m left"],
    [day(8 * H, 6 * H, 5 * H), "To look over", "8h 0m noted, 2h 0m left"],
    [day(2 * H, 0, 0), "To look over", "2h 0m noted, 2h 0m left"],
    [day(0, 0, 0), null, "Nothing noted"],
  ])("%j", (d, state, line) => {
    expect(dayState(d)).toBe(state);
    expect(dayLine(d)).toBe(line);
  });

  it("shares against the largest value, taken as at least 1", () => {
    expect(share(30, 120)).toBe(25);
    expect(share(0, 0)).toBe(0);
  });
});

describe("live line", () => {
  const live = (on: boolean, state: string | null, clientName: string | null = null) => ({ on, state, clientName, since: null, sentAt: null });
  it.each([
    [live(false, "working", "Acme"), "Nothing. Your business cannot see which client you are on."],
    [live(true, "working", "Acme <b>"), "You are shown as working on Acme <b>."],
    [live(true, "paused"), "You are shown as paused."],
    [live(true, "idle"), "You are shown as not on a client."],
    [live(true, null), "Nothing has been sent yet."],
    [live(true, "working"), "Nothing has been sent yet."],
  ])("%j", (status, text) => {
    expect(liveLine(status)).toBe(text);
  });
});
