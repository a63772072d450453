// What the Week tab says about one day of the week summary.
import { formatDuration } from "../format";
import type { DaySummary } from "../types";

export type DayState = "Confirmed ✓" | "To look over" | null;

/** Confirmed once everything on a client is confirmed; noted time not yet confirmed is still to look over. */
export function dayState(d: DaySummary): DayState {
  if (d.notedSecs > 0 && d.assignedSecs > 0 && d.confirmedSecs >= d.assignedSecs) return "Confirmed ✓";
  return d.notedSecs > 0 ? "To look over" : null;
}

export function dayLine(d: DaySummary): string {
  if (d.notedSecs === 0) return "Nothing noted";
  const left = d.unassignedSecs > 0 ? `, ${formatDuration(d.unassignedSecs)} left` : "";
  return `${formatDuration(d.notedSecs)} noted${left}`;
}

/** A bar's share of `secs` against the largest value, taken as at least 1, in percent. */
export function share(secs: number, largest: number): number {
  return (Math.max(0, secs) / Math.max(1, largest)) * 100;
}
