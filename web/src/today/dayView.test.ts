import { describe, expect, it } from "vitest";
import { makeBlock } from "../demo";
import type { Block, DayView } from "../types";
import { keepSame } from "./dayView";

const block = (start: number, extra: Partial<Block> = {}) => makeBlock(start, start + 600, { programs: ["editor"], titles: ["notes.txt"], ...extra });
const view = (blocks: Block[], assignedSecs = 0): DayView => ({
  dayStart: 0,
  notedSecs: blocks.length * 600,
  assignedSecs,
  unassignedSecs: blocks.length * 600 - assignedSecs,
  confirmedSecs: 0,
  blocks,
  totals: [],
  away: [],
});
// A reply is parsed afresh: nothing in it is the held objects.
const reply = (v: DayView): DayView => JSON.parse(JSON.stringify(v));

describe("keepSame", () => {
  const held = view([block(0), block(600), block(1200, { titles: ["a", "b"] })]);

  it("keeps the held view when a reply brings the same", () => {
    expect(keepSame(held, reply(held))).toBe(held);
  });

  it("keeps each unchanged block and takes the changed ones", () => {
    const changed = reply(view([block(0), block(600, { clientId: 2 }), block(1200, { titles: ["a", "c"] })], 600));
    const next = keepSame(held, changed);
    expect(next).not.toBe(held);
    expect(next.assignedSecs).toBe(600);
    expect(next.blocks[0]).toBe(held.blocks[0]);
    expect(next.blocks[1]).toBe(changed.blocks[1]);
    expect(next.blocks[2]).toBe(changed.blocks[2]);
  });

  it("takes a new view when only its sums or order changed, and another day's whole", () => {
    expect(keepSame(held, reply({ ...held, assignedSecs: 5 }))).not.toBe(held);
    const reordered = keepSame(held, reply(view([held.blocks[1], held.blocks[0], held.blocks[2]])));
    expect(reordered).not.toBe(held);
    expect(reordered.blocks[0]).toBe(held.blocks[1]);
    const other = reply({ ...held, dayStart: 86400 });
    expect(keepSame(held, other)).toBe(other);
  });
});
