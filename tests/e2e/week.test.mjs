// Browser tests of the Week tab: the week's figures and rows in the demo
// mode, moving between weeks, opening a day, and a late reply for a week the
// user already left.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { SCHEMES, WIDTHS, assertAllReadable, assertLayout, picture, setScene } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const openWeek = async (query, options) => {
  const page = await env.open(query, options);
  await press(page, "Week");
  return page;
};

describe("week", () => {
  it("shows seven days, the totals and the clients, and opens a day", async () => {
    const page = await openWeek("?demo");
    await page.waitForSelector(".figures");
    assert.equal((await page.$$(".week-row:not(.client-total)")).length, 7);
    const figures = await page.$$eval(".figure .section-label", (els) => els.map((e) => e.textContent));
    assert.deepEqual(figures, ["Noted", "On clients", "Confirmed", "Not on a client yet"]);
    const states = await page.$$eval(".state-chip", (els) => els.map((e) => e.textContent));
    assert.deepEqual(states, ["Confirmed ✓", "Confirmed ✓", "Confirmed ✓", "To look over", "To look over"]);
    assert.deepEqual(await page.$$eval(".client-total .week-day", (els) => els.map((e) => e.textContent)), ["Harbour & Finch", "Northwind Bakery", "Meetings"]);

    assert.equal(await page.$eval("[aria-label='Next week']", (b) => b.disabled), true);
    assert.equal(await hasText(page, "This week"), false);
    await press(page, "Previous week");
    await press(page, "This week");
    await page.waitForFunction(() => document.querySelector("[aria-label='Next week']").disabled);

    const open = await page.$eval(".week-row button", (b) => b.getAttribute("aria-label"));
    assert.match(open, /^Open /);
    await press(page, open);
    await page.waitForSelector(".tile");
    assert.equal(await page.$eval(".tab[aria-pressed=true]", (b) => b.textContent), "Today");
    await page.close();
  });

  it("says when nothing was noted and drops the reply of a week already left", async () => {
    const empty = (weekStart) => ({ weekStart, days: [], notedSecs: 0, assignedSecs: 0, unassignedSecs: 0, confirmedSecs: 0, totals: [] });
    const status = { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false };
    const page = await openWeek("", {
      bridge: {
        get_status: [{ ok: status }],
        week_view: ["hold", { ok: empty(0) }],
      },
    });
    await page.waitForFunction(() => window.__held.length === 1);
    await press(page, "Previous week");
    await waitForText(page, "Nothing was noted this week.");
    // The current week's reply comes late, with time in it: it must not show.
    await page.evaluate(() => window.__held[0].resolve({ weekStart: 1, days: [], notedSecs: 3600, assignedSecs: 0, unassignedSecs: 3600, confirmedSecs: 0, totals: [] }));
    await new Promise((r) => setTimeout(r, 100));
    assert.ok(await hasText(page, "Nothing was noted this week."));
    assert.equal(await page.$(".figures"), null);
    await page.close();
  });

  it("says Loading only before the first week, and keeps the last one faded while the next loads", async () => {
    const week = (notedSecs) => ({ weekStart: 0, days: [], notedSecs, assignedSecs: 0, unassignedSecs: notedSecs, confirmedSecs: 0, totals: [] });
    const page = await openWeek("", {
      bridge: {
        get_status: [{ ok: { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false } }],
        week_view: ["hold", "hold"],
      },
    });
    await waitForText(page, "Loading");
    await page.evaluate(() => window.__held.shift().resolve({ weekStart: 0, days: [], notedSecs: 3600, assignedSecs: 0, unassignedSecs: 3600, confirmedSecs: 0, totals: [] }));
    await page.waitForSelector(".figures");
    await press(page, "Previous week");
    await page.waitForSelector(".week-body[aria-busy=true] .figures");
    assert.equal(await hasText(page, "Loading"), false);
    await page.evaluate((w) => window.__held.shift().resolve(w), week(0));
    await waitForText(page, "Nothing was noted this week.");
    assert.equal(await page.$(".week-body[aria-busy=true]"), null);
    await page.close();
  });

  it("brings the week shown before back with the tab at once, while its reply is under way", async () => {
    const week = { weekStart: 0, days: [], notedSecs: 3600, assignedSecs: 0, unassignedSecs: 3600, confirmedSecs: 0, totals: [] };
    const page = await openWeek("", {
      bridge: {
        get_status: [{ ok: { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false } }],
        week_view: [{ ok: week }, "hold"],
      },
    });
    await page.waitForSelector(".figures");
    await press(page, "Today");
    await press(page, "Week");
    await page.waitForFunction(() => window.__held.length === 1);
    assert.ok(await page.$(".week-body[aria-busy=false] .figures"), "the last week, not faded");
    assert.equal(await hasText(page, "Loading"), false);
    await page.evaluate((w) => window.__held.shift().resolve({ ...w, notedSecs: 0 }), week);
    await waitForText(page, "Nothing was noted this week.");
    await page.close();
  });

  it("shows a refused week in the error line", async () => {
    const page = await openWeek("", {
      bridge: {
        get_status: [{ ok: { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false } }],
        week_view: [{ err: "The database is locked." }],
      },
    });
    await page.waitForSelector("[role=alert]");
    assert.equal(await page.$eval("[role=alert]", (e) => e.textContent), "The database is locked.");
    assert.equal(await hasText(page, "Loading"), false);
    await page.close();
  });
});

describe("week at every width", () => {
  it("covers no control, keeps to the window, and puts the figures two by two at 900 px", async () => {
    for (const scheme of SCHEMES) {
      const page = await openWeek("?demo", { scheme });
      await page.waitForSelector(".figures");
      for (const width of WIDTHS) {
        const scene = `${scheme} at ${width} px`;
        await setScene(page, { width, scheme });
        await picture(page, `week-${scheme}-${width}`);
        await assertLayout(page, scene);
        await assertAllReadable(page, scene);
        const columns = await page.$eval(".figures", (f) => getComputedStyle(f).gridTemplateColumns.split(" ").length);
        assert.equal(columns, width <= 900 ? 2 : 4, scene);
      }
      await page.close();
    }
  });
});
