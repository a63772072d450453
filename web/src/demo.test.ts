import { describe, expect, it } from "vitest";
import { DemoApi, demoOptionsFrom } from "./demo";

const DAY = 1_790_000_000 - (1_790_000_000 % 86400);
const statusKeys = ["consented", "pausedUntil", "running", "notedSecsToday", "needsSignIn"];
const sessionKeys = ["email", "orgId", "orgName", "orgs"];

describe("demo address keys", () => {
  it.each([
    ["?demo", { demo: true, consent: false, signin: false }],
    ["?demo&consent", { demo: true, consent: true, signin: false }],
    ["?demo&signin&consent", { demo: true, consent: true, signin: true }],
    ["?consent&signin", { demo: false, consent: false, signin: false }],
    ["", { demo: false, consent: false, signin: false }],
  ])("%s", (search, options) => expect(demoOptionsFrom(search)).toEqual(options));
});

describe("DemoApi", () => {
  it("answers the status commands with a status, so the gates can be passed", async () => {
    const api = new DemoApi({ consent: true, signin: true }, DAY);
    expect(await api.getStatus()).toMatchObject({ consented: false, needsSignIn: true });
    const session = await api.verifyCode("sam@example.com", "123456");
    expect(Object.keys(session)).toEqual(sessionKeys);
    expect(session.orgs.length).toBe(1);
    expect(Object.keys(await api.chooseBusiness(session.orgs[0].id))).toEqual(sessionKeys);
    expect(await api.getStatus()).toMatchObject({ needsSignIn: false });
    const consented = await api.acceptConsent();
    expect(Object.keys(consented)).toEqual(statusKeys);
    expect(consented.consented).toBe(true);
    expect(await api.getStatus()).toMatchObject({ consented: true, running: true });
    for (const status of [await api.resume(), await api.deleteToday(), await api.deleteEverything()]) {
      expect(Object.keys(status)).toEqual(statusKeys);
    }
    expect((await api.getStatus()).notedSecsToday).toBe(0);
  });

  it("answers the company sign-in look-up with its record", async () => {
    const api = new DemoApi({ consent: false, signin: true }, DAY);
    expect(await api.ssoDiscover(" sam@example.com ")).toEqual({ sso: false, enforce: false, label: null });
    expect((await api.ssoDiscover("sam@sso.example")).sso).toBe(true);
    await expect(api.ssoSignIn("sam@sso.example")).rejects.toBe("Company sign-in is not available in the demo.");
  });

  it("answers a pause with a paused status but keeps running", async () => {
    const api = new DemoApi({ consent: false, signin: false }, DAY);
    const paused = await api.pause("10min");
    expect(paused.pausedUntil).not.toBeNull();
    expect(paused.running).toBe(false);
    expect((await api.getStatus()).pausedUntil).toBeNull();
  });

  it("works the day out again after each change of its blocks", async () => {
    const api = new DemoApi({ consent: false, signin: false }, DAY);
    const first = await api.dayView(DAY);
    expect(first.notedSecs).toBe(first.assignedSecs + first.unassignedSecs);
    expect(first.away).toHaveLength(1);
    const open = first.blocks.find((b) => b.clientId === null && b.suggestedClientId === null)!;
    const assigned = await api.assign(DAY, [{ from: open.start - 1, to: open.end }], 2, null);
    expect(assigned.blocks.find((b) => b.start === open.start)!.clientId).toBe(2);
    expect(assigned.assignedSecs).toBe(first.assignedSecs + open.notedSecs);
    // A range that only covers part of a block leaves it alone.
    const partial = await api.clearAssignment(DAY, open.start + 1, open.end);
    expect(partial.blocks.find((b) => b.start === open.start)!.clientId).toBe(2);
    const accepted = await api.acceptSuggestions(DAY, null);
    expect(accepted.unassignedSecs).toBe(0);
    expect((await api.sendState(DAY)).status).toBe("nothingToSend");
    const confirmed = await api.confirmDay(DAY);
    expect(confirmed.confirmedSecs).toBe(confirmed.notedSecs);
    expect((await api.sendState(DAY)).status).toBe("sent");
    const noted = await api.setBlockNote(DAY, open.start, open.end, "  ", " Design ");
    expect(noted.blocks.find((b) => b.start === open.start)).toMatchObject({ note: null, activityType: "Design" });
  });

  it("hands out copies, so a screen cannot change the samples by accident", async () => {
    const api = new DemoApi({ consent: false, signin: false }, DAY);
    (await api.dayView(DAY)).blocks[0].clientId = 99;
    expect((await api.dayView(DAY)).blocks[0].clientId).not.toBe(99);
  });
});
