import { describe, expect, it } from "vitest";
import { addDays, formatDuration, fromTimeInput, localDayStart, secsToTimeInput, toTimeInput, weekStartOf } from "./format";

// The test script runs in Europe/Berlin: summer time starts on 29 March 2026
// (a 23-hour day) and ends on 25 October 2026 (a 25-hour day).
const midnight = (y: number, m: number, d: number) => localDayStart(new Date(y, m - 1, d, 15, 30));
const utc = (iso: string) => Date.parse(iso) / 1000;

describe("formatDuration", () => {
  it.each([
    [0, "0m"],
    [59, "0m"],
    [60, "1m"],
    [3599, "59m"],
    [3600, "1h 0m"],
    [5400, "1h 30m"],
    [36_000 + 125, "10h 2m"],
  ])("%i s reads %s", (secs, text) => expect(formatDuration(secs)).toBe(text));
});

describe("day and week math", () => {
  it("names days by their local midnight on both sides of a clock change", () => {
    expect(midnight(2026, 3, 29)).toBe(utc("2026-03-28T23:00:00Z"));
    expect(midnight(2026, 3, 30)).toBe(utc("2026-03-29T22:00:00Z"));
    expect(midnight(2026, 10, 26)).toBe(utc("2026-10-25T23:00:00Z"));
  });

  it("steps calendar days over 23- and 25-hour days", () => {
    expect(addDays(midnight(2026, 3, 28), 1)).toBe(midnight(2026, 3, 29));
    expect(addDays(midnight(2026, 3, 28), 2)).toBe(midnight(2026, 3, 30));
    expect(addDays(midnight(2026, 3, 30), -2)).toBe(midnight(2026, 3, 28));
    expect(addDays(midnight(2026, 10, 25), 1)).toBe(midnight(2026, 10, 26));
    expect(addDays(midnight(2026, 10, 26), -1)).toBe(midnight(2026, 10, 25));
    expect(addDays(midnight(2026, 12, 31), 1)).toBe(midnight(2027, 1, 1));
  });

  it("finds the Monday of a week, whatever the day or the clock change", () => {
    // Sunday 29 March 2026 is the day summer time starts.
    expect(weekStartOf(utc("2026-03-29T10:00:00Z"))).toBe(midnight(2026, 3, 23));
    expect(weekStartOf(midnight(2026, 3, 30))).toBe(midnight(2026, 3, 30));
    expect(weekStartOf(midnight(2026, 3, 30) - 1)).toBe(midnight(2026, 3, 23));
    // Sunday 25 October 2026, late evening of the 25-hour day.
    expect(weekStartOf(utc("2026-10-25T22:30:00Z"))).toBe(midnight(2026, 10, 19));
  });

  it("reads and writes clock times on the day they belong to", () => {
    const changeDay = midnight(2026, 3, 29);
    expect(fromTimeInput(changeDay, "12:00")).toBe(utc("2026-03-29T10:00:00Z"));
    expect(fromTimeInput(changeDay, "01:30")).toBe(utc("2026-03-29T00:30:00Z"));
    expect(toTimeInput(utc("2026-03-29T10:05:00Z"))).toBe("12:05");
    expect(toTimeInput(changeDay)).toBe("00:00");
    for (const bad of ["", "7", "24:00", "12:60", "ab:cd"]) expect(fromTimeInput(changeDay, bad)).toBeNull();
  });

  it("writes seconds after midnight as HH:MM", () => {
    expect(secsToTimeInput(0)).toBe("00:00");
    expect(secsToTimeInput(17 * 3600 + 5 * 60)).toBe("17:05");
  });
});
