// Browser tests of the Week tab: the week's figures and rows in the demo
// mode, moving between weeks, opening a day, and a late reply for a week the
// user already left.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { hasText, outputDir, press, startBrowser, waitForText } from "./harness.mjs";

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

describe("week screenshots", () => {
  for (const scheme of ["light", "dark"]) {
    for (const width of [1280, 760]) {
      it(`${scheme} at ${width} px`, async () => {
        mkdirSync(outputDir, { recursive: true });
        const page = await openWeek("?demo", { width, height: 900, scheme });
        await page.waitForSelector(".figures");
        await page.screenshot({ path: join(outputDir, `week-${scheme}-${width}.png`), fullPage: true });
        await page.close();
      });
    }
  }
});
