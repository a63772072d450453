import { describe, expect, it } from "vitest";
import type { Api } from "./api";
import { askEarly, EARLY_FOR_MS } from "./early";

function countingApi() {
  const asked: string[] = [];
  const api = {
    getStatus: () => {
      asked.push("status");
      return Promise.resolve({ n: asked.length });
    },
    dayView: (day: number) => {
      asked.push(`day ${day}`);
      return day === 5 ? Promise.reject("No such day.") : Promise.resolve({ dayStart: day, n: asked.length });
    },
    clients: () => {
      asked.push("clients");
      return Promise.resolve([]);
    },
  } as unknown as Api;
  return { api, asked };
}

describe("askEarly", () => {
  it("asks for the status and today's day at once and hands each early answer out once", async () => {
    const { api, asked } = countingApi();
    const early = askEarly(api, 100, () => 0);
    expect(asked).toEqual(["status", "day 100"]);
    expect(await early.getStatus()).toEqual({ n: 1 });
    expect(await early.dayView(100)).toEqual({ dayStart: 100, n: 2 });
    expect(asked).toHaveLength(2);
    // Later calls, other days and other commands ask the program.
    expect(await early.getStatus()).toEqual({ n: 3 });
    expect(await early.dayView(100)).toEqual({ dayStart: 100, n: 4 });
    expect(await early.dayView(200)).toEqual({ dayStart: 200, n: 5 });
    await early.clients();
    expect(asked.slice(2)).toEqual(["status", "day 100", "day 200", "clients"]);
  });

  it("asks anew once the early answers have grown old", async () => {
    const { api, asked } = countingApi();
    let clock = 0;
    const early = askEarly(api, 100, () => clock);
    clock = EARLY_FOR_MS;
    expect(await early.dayView(100)).toEqual({ dayStart: 100, n: 3 });
    expect(await early.getStatus()).toEqual({ n: 4 });
    expect(asked).toEqual(["status", "day 100", "day 100", "status"]);
  });

  it("passes an early refusal to the call that takes it", async () => {
    const { api } = countingApi();
    const early = askEarly(api, 5, () => 0);
    await expect(early.dayView(5)).rejects.toBe("No such day.");
  });
});
