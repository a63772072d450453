// The Today tab's pure rules: which days the strip shows, how tiles are
// sorted into groups, the dock's order and the sentences built from data.

import { addDays } from "../format";
import { PRIVATE_PROGRAM, displayName } from "../programs";
import type { Block, Client, Meeting, ProgramMap, RuleProposal } from "../types";

const DAY = 86400;
const SHORT_BURST_SECS = 60;
const FULL_BAR_SECS = 3 * 3600;

/** The local midnight of the day that holds `t`. */
export function dayOf(t: number): number {
  const d = new Date(t * 1000);
  return Math.floor(new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime() / 1000);
}

export const previousDay = (shown: number) => dayOf(shown - 12 * 3600);
export const nextDay = (shown: number) => dayOf(shown + 36 * 3600);

/** The seven days of the strip, oldest first. */
export function stripDays(shown: number, today: number): number[] {
  const back = Math.round((today - shown) / DAY);
  const end = back <= 6 ? today : addDays(shown, 3);
  return Array.from({ length: 7 }, (_, i) => addDays(end, i - 6));
}

/** The assigned share of the day, 0 to 1. */
export function assignedShare(noted: number, assigned: number): number {
  return noted > 0 ? Math.min(1, assigned / noted) : 0;
}

/** The width of a tile's length bar, in percent. */
export function barPercent(notedSecs: number): number {
  return Math.min(100, Math.max(6, (notedSecs / FULL_BAR_SECS) * 100));
}

export const isOpen = (b: Block) => b.clientId === null && b.suggestedClientId === null && !b.confirmed;

export function isShortBurst(b: Block): boolean {
  return isOpen(b) && b.notedSecs < SHORT_BURST_SECS;
}

export interface TileGroups {
  tiles: Block[];
  bursts: Block[];
}

export function tileGroups(blocks: Block[], hideAssigned: boolean, selected: Set<number>): TileGroups {
  const shown = blocks.filter((b) => !(hideAssigned && b.clientId !== null));
  return {
    tiles: shown.filter((b) => !isShortBurst(b) || selected.has(b.start)),
    bursts: shown.filter((b) => isShortBurst(b) && !selected.has(b.start)),
  };
}

export interface PickGroup {
  name: string;
  program: string;
  starts: number[];
}

/** Groups of unassigned, unconfirmed blocks by the display name of their programs. */
export function quickPickGroups(blocks: Block[], names: ProgramMap): PickGroup[] {
  const groups = new Map<string, PickGroup>();
  for (const b of blocks) {
    if (b.clientId !== null || b.confirmed) continue;
    for (const program of b.programs) {
      if (program === PRIVATE_PROGRAM) continue;
      const name = displayName(names, program);
      const group = groups.get(name) ?? { name, program, starts: [] };
      // A block's programs come together: only its own start can be last.
      if (group.starts[group.starts.length - 1] !== b.start) group.starts.push(b.start);
      groups.set(name, group);
    }
  }
  return [...groups.values()].sort((a, b) => b.starts.length - a.starts.length || a.name.localeCompare(b.name));
}

export function matchesFind(name: string, find: string): boolean {
  return name.toLowerCase().includes(find.trim().toLowerCase());
}

export interface ClientSums {
  /** The time on each client. */
  noted: Map<number, number>;
  /** The part of it not yet confirmed. */
  unconfirmed: Map<number, number>;
  /** How many tiles on no client are suggested for each. */
  waiting: Map<number, number>;
}

/** The day's figures for each client, in one pass over a day of thousands of blocks. */
export function clientSums(blocks: Block[]): ClientSums {
  const sums: ClientSums = { noted: new Map(), unconfirmed: new Map(), waiting: new Map() };
  const add = (to: Map<number, number>, id: number, n: number) => to.set(id, (to.get(id) ?? 0) + n);
  for (const b of blocks) {
    if (b.clientId !== null) {
      add(sums.noted, b.clientId, b.notedSecs);
      if (!b.confirmed) add(sums.unconfirmed, b.clientId, b.notedSecs);
    } else if (b.suggestedClientId !== null) add(sums.waiting, b.suggestedClientId, 1);
  }
  return sums;
}

export interface DockLists {
  billable: Client[];
  nonBillable: Client[];
  /** The client that Enter hands the selection to, if any. */
  target: Client | null;
  /** The ids of every billable client in the order used, whatever the find text. */
  order: number[];
}

/**
 * `next` in the order of `shown` (keys of the items as last drawn): items
 * drawn before keep their order, new ones follow in their own order, and
 * ones gone are left out. Keeps rows from moving under a pointer resting on
 * them while the list beneath changes.
 */
export function steadyOrder<T, K>(shown: K[], next: T[], key: (item: T) => K): T[] {
  const place = new Map(shown.map((k, i) => [k, i]));
  const kept = next.filter((item) => place.has(key(item))).sort((a, b) => place.get(key(a))! - place.get(key(b))!);
  return [...kept, ...next.filter((item) => !place.has(key(item)))];
}

/**
 * The clients panel's lists. `heldOrder`, the billable ids as last drawn,
 * keeps that order (steadyOrder) in place of the order by today's totals.
 */
export function dockLists(clients: Client[], blocks: Block[], find: string, heldOrder?: number[]): DockLists {
  const totals = clientSums(blocks).noted;
  const sorted = clients
    .filter((c) => c.nonBillable === null)
    .sort((a, b) => (totals.get(b.id) ?? 0) - (totals.get(a.id) ?? 0) || a.name.localeCompare(b.name));
  // Held over the whole list, so that narrowing the find text and widening
  // it again gives the rows back in their places.
  const ordered = heldOrder ? steadyOrder(heldOrder, sorted, (c) => c.id) : sorted;
  const billable = ordered.filter((c) => matchesFind(c.name, find));
  const nonBillable = clients.filter((c) => c.nonBillable !== null && matchesFind(c.name, find));
  const blank = find.trim() === "";
  const target = blank ? null : (billable[0] ?? nonBillable[0] ?? null);
  return { billable, nonBillable, target, order: ordered.map((c) => c.id) };
}

/** "Always put … on …?" for a rule proposed after an assignment. */
export function proposalText(p: RuleProposal, client: string, names: ProgramMap, matching: string): string {
  const what =
    p.kind === "title"
      ? `windows with “${p.pattern}” in the title`
      : p.kind === "location"
        ? `anything at ${p.pattern}`
        : `everything in ${displayName(names, p.pattern)}`;
  return `Always put ${what} on ${client}?` + (p.matchingSecs > 0 ? ` That also takes ${matching} of today.` : "");
}

/** Whether two proposals offer the same rule. */
export const sameProposal = (a: RuleProposal, b: RuleProposal) => a.kind === b.kind && a.pattern === b.pattern;

/**
 * The proposals on screen with the figures of `fresh`, the program's new
 * measure after one was accepted: one it no longer offers, or whose time the
 * accepted rule took (it counted some and now counts none), goes.
 */
export function remeasured(shown: RuleProposal[], fresh: RuleProposal[]): RuleProposal[] {
  return shown.flatMap((p) => {
    const now = fresh.find((f) => sameProposal(f, p));
    return !now || (p.matchingSecs > 0 && now.matchingSecs === 0) ? [] : [{ ...p, matchingSecs: now.matchingSecs }];
  });
}

// The words the program uses when it names a rule by its conditions.
const CONDITION_FIELDS = ["website or folder", "window title", "program", "calendar meeting title"];
const CONDITION_OPS = ["contains", "starts with", "is"];

/**
 * The words that follow "because" for a suggestion. A rule without a name is
 * told by its conditions, which read on as they are; a named rule is told by
 * its name, which would not ("because Bluebird orders"), so it is named as
 * the user's rule. A client hint's reason carries no rule and reads as it is.
 */
export function becauseText(reason: string, ruleId: number | null): string {
  if (ruleId === null) return reason;
  const lower = reason.toLowerCase();
  const byConditions = CONDITION_FIELDS.some((f) => CONDITION_OPS.some((op) => lower.startsWith(`${f} ${op} `)));
  return byConditions ? reason : `of your rule “${reason}”`;
}

export interface SummaryRow {
  client: Client;
  secs: number;
}

/** Time per client for the confirm dialog, in the order the clients first appear in the day. */
export function confirmSummary(blocks: Block[], clients: Client[]): SummaryRow[] {
  const rows = new Map<number, SummaryRow>();
  for (const b of blocks) {
    if (b.clientId === null) continue;
    const client = clients.find((c) => c.id === b.clientId);
    if (!client) continue;
    const row = rows.get(client.id) ?? { client, secs: 0 };
    row.secs += b.notedSecs;
    rows.set(client.id, row);
  }
  return [...rows.values()];
}

export const isDayConfirmed = (assignedSecs: number, confirmedSecs: number) => assignedSecs > 0 && confirmedSecs === assignedSecs;

/** Seconds of [from, to) that lie inside blocks that have a client. */
function assignedOverlap(from: number, to: number, blocks: Block[]): number {
  return blocks
    .filter((b) => b.clientId !== null)
    .reduce((s, b) => s + Math.max(0, Math.min(to, b.end) - Math.max(from, b.start)), 0);
}

/** Meetings worth adding: over by `now` and less than 90 % on a client already. */
export function meetingsToOffer(meetings: Meeting[], blocks: Block[], now: number): Meeting[] {
  return meetings.filter((m) => m.end <= now && assignedOverlap(m.start, m.end, blocks) < 0.9 * (m.end - m.start));
}

/** The range the "Add time" chip starts from. */
export function defaultAddRange(day: number, today: number, now: number): { from: number; to: number } {
  if (day !== today) return { from: day + 9 * 3600, to: day + 10 * 3600 };
  const minute = now - (now % 60);
  return { from: Math.max(day, minute - 3600), to: minute };
}

/** The day's distinct kinds of work, sorted. */
export function kindsOfWork(blocks: Block[]): string[] {
  return [...new Set(blocks.map((b) => b.activityType).filter((k): k is string => !!k && k.trim() !== ""))].sort();
}

export interface ProgramGroup {
  name: string;
  secs: number;
  keys: string[];
}

export function groupByDisplayName(pairs: [string, number][], names: ProgramMap): ProgramGroup[] {
  const groups = new Map<string, ProgramGroup>();
  for (const [key, secs] of pairs) {
    const name = displayName(names, key);
    const group = groups.get(name) ?? { name, secs: 0, keys: [] };
    group.secs += secs;
    if (!group.keys.includes(key)) group.keys.push(key);
    groups.set(name, group);
  }
  return [...groups.values()].sort((a, b) => b.secs - a.secs);
}

/** The width of a program's bar in the drawer, in percent of the block. */
export function detailBarPercent(secs: number, blockLength: number): number {
  return Math.max(4, Math.round((secs / Math.max(1, blockLength)) * 100));
}
