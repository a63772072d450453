// The Today tab is kept while another tab is shown, for a fast return; what
// a screen built anew would not have goes when it is left, and its polls
// rest meanwhile.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { fastTimers, hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { block, bridgeFor, clients, dayOf } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c.name === n).length, name);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe("the kept Today tab", () => {
  it("drops the find text, rule proposals and undo row when left, and asks nothing while away", async () => {
    const blocks = [block(9 * 3600, 10 * 3600), block(10 * 3600, 11 * 3600), block(11 * 3600, 12 * 3600)];
    const bridge = bridgeFor(blocks, clients(3), {
      assign: [{ ok: dayOf([{ ...blocks[0], clientId: 1 }, blocks[1], blocks[2]]) }],
      propose_rules: [{ ok: [{ kind: "program", pattern: "editor", matchingSecs: 0 }] }],
      delete_sessions: [{ ok: dayOf([{ ...blocks[0], clientId: 1 }, blocks[2]]) }],
      pending_return: [{ ok: null }],
      week_view: [{ err: "Not today." }],
    });
    const page = await env.open("", { bridge, init: fastTimers });
    await page.waitForSelector(".tile");
    // A proposal from an assignment, an undo row from a deletion, a find text.
    await page.click(".tile");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    await page.click(".client-button");
    await page.waitForSelector("[aria-label='Suggested rules']");
    await page.click(".tile:nth-child(2)");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    await press(page, "Delete session");
    await waitForText(page, "Session moved to the Recycle bin.");
    await page.type("[aria-label='Find a client']", "Client 0");

    await press(page, "Week");
    await sleep(300);
    const asked = await calls(page, "pending_return");
    const views = await calls(page, "day_view");
    await sleep(1500);
    assert.equal(await calls(page, "pending_return"), asked, "no welcome-back question is asked on another tab");
    assert.equal(await calls(page, "day_view"), views, "the day is not read again on another tab");

    await press(page, "Today");
    await page.waitForSelector(".tile");
    assert.equal(await page.$eval("[aria-label='Find a client']", (i) => i.value), "");
    assert.equal(await page.$("[aria-label='Suggested rules']"), null, "the rule proposals went with the tab");
    assert.equal(await hasText(page, "Session moved to the Recycle bin."), false, "the undo row went with the tab");
    await sleep(700);
    assert.ok((await calls(page, "pending_return")) > asked, "back on Today the question is asked again");
    await page.close();
  });

  it("comes back on today with the switches and find texts fresh, as a screen built anew would", async () => {
    const blocks = [block(9 * 3600, 10 * 3600, 1), block(10 * 3600, 11 * 3600)];
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(2), { week_view: [{ err: "Not today." }] }) });
    await page.waitForSelector(".tile");
    const pressed = () => page.$eval(".day-chip[aria-pressed=true]", (c) => c.getAttribute("aria-label"));
    const today = await pressed();
    await press(page, "Previous day");
    await page.waitForFunction((t) => document.querySelector(".day-chip[aria-pressed=true]")?.getAttribute("aria-label") !== t, {}, today);
    await page.click(".switch input");
    await page.type("[aria-label='Find an app']", "edi");
    await page.waitForFunction(() => document.querySelectorAll(".tile").length === 1);

    await press(page, "Week");
    await press(page, "Today");
    await page.waitForFunction(() => document.querySelectorAll(".tile").length === 2);
    assert.equal(await pressed(), today, "today is shown again");
    assert.equal(await page.$eval(".switch input", (i) => i.checked), false, "Hide assigned tiles is off");
    assert.equal(await page.$eval("[aria-label='Find an app']", (i) => i.value), "");
    await page.close();
  });

  it("shows no client creation of the last visit, and gives each name its own key", async () => {
    const page = await env.open("", { bridge: bridgeFor([block(9 * 3600, 10 * 3600)], clients(2), { create_client: ["hold"], week_view: [{ err: "Not today." }] }) });
    await page.waitForSelector(".tile");
    const refuse = () => page.evaluate(() => window.__held.splice(0).forEach((h) => h.reject("The server is not reachable.")));
    const create = async (name, how) => {
      await page.$eval("[aria-label='Find a client']", (i) => i.select());
      await page.type("[aria-label='Find a client']", name);
      await how();
      await press(page, "Create");
      await page.waitForFunction(() => window.__held.some((h) => h.name === "create_client"));
    };
    await create("Zed", () => press(page, 'Create "Zed"'));
    // Refused while another tab is shown: the prompt does not come back with Today.
    await press(page, "Week");
    await refuse();
    await press(page, "Today");
    await page.waitForSelector(".tile");
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.$("[aria-label='Create client']"), null);

    await create("Zed", () => press(page, 'Create "Zed"'));
    await refuse();
    await waitForText(page, "The server is not reachable.");
    // Another name, from the find box while the refused prompt is open.
    await create("Yew", () => page.keyboard.press("Enter"));
    const keys = await page.evaluate(() => window.__calls.filter((c) => c.name === "create_client").map((c) => [c.args.name, c.args.key]));
    assert.deepEqual(
      keys.map(([name]) => name),
      ["Zed", "Zed", "Yew"],
    );
    assert.equal(keys[1][1], keys[0][1], "a retry of the same name sends its key again");
    assert.notEqual(keys[2][1], keys[1][1], "another name has a key of its own");
    await page.close();
  });

  it("shows the tab on return before it sends its reads, then reads everything again", async () => {
    const blocks = [block(9 * 3600, 10 * 3600)];
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(2), { week_view: [{ err: "Not today." }] }) });
    await page.waitForSelector(".tile");
    await press(page, "Week");
    await page.waitForSelector(".kept-tab[hidden]");
    const asked = await page.evaluate(() => window.__calls.length);
    // The calls sent by the time the frame that shows the tab begins.
    const early = await page.evaluate(() => {
      const before = window.__calls.length;
      [...document.querySelectorAll(".tab")].find((t) => t.textContent === "Today").click();
      return new Promise((resolve) => requestAnimationFrame(() => resolve(window.__calls.slice(before).map((c) => c.name))));
    });
    assert.deepEqual(early, [], "nothing is sent before the tab is drawn");
    await page.waitForFunction((n) => window.__calls.slice(n).some((c) => c.name === "day_view"), {}, asked);
    await page.close();
  });

  it("says Loading only once the day's reply is late", async () => {
    const blocks = [block(9 * 3600, 10 * 3600)];
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(2), { day_view: ["hold"] }) });
    await page.waitForFunction(() => window.__held.some((h) => h.name === "day_view"));
    assert.equal(await hasText(page, "Loading"), false, "a reply on time goes straight to the tiles");
    await waitForText(page, "Loading");
    await page.evaluate((v) => window.__held.find((h) => h.name === "day_view").resolve(v), dayOf(blocks));
    await page.waitForSelector(".tile");
    assert.equal(await hasText(page, "Loading"), false);
    await page.close();
  });

  it("draws a day shown before at once when the Week opens it again, then takes its reply", async () => {
    const blocks = [block(9 * 3600, 10 * 3600), block(10 * 3600, 11 * 3600)];
    const day = dayOf(blocks);
    const summary = { dayStart: day.dayStart, notedSecs: 7200, assignedSecs: 0, unassignedSecs: 7200, confirmedSecs: 0 };
    const week = { weekStart: day.dayStart, days: [summary], notedSecs: 7200, assignedSecs: 0, unassignedSecs: 7200, confirmedSecs: 0, totals: [] };
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(2), { week_view: [{ ok: week }] }) });
    await page.waitForFunction(() => document.querySelectorAll(".tile").length === 2);
    await page.evaluate(() => (window.__answers.day_view = ["hold"]));
    await press(page, "Week");
    await page.waitForSelector(".week-row button");
    await page.click(".week-row button");
    // The tiles are there while the reply is on its way.
    await page.waitForFunction(() => document.querySelectorAll(".kept-tab:not([hidden]) .tile").length === 2, { timeout: 3000 });
    await sleep(300);
    assert.equal(await page.evaluate(() => window.__held.filter((h) => h.name === "day_view").length), 1, "the day is read once");
    await page.evaluate((v) => window.__held.find((h) => h.name === "day_view").resolve(v), dayOf([blocks[0]]));
    await page.waitForFunction(() => document.querySelectorAll(".kept-tab:not([hidden]) .tile").length === 1);
    await page.close();
  });
});
