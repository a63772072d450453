// The Today tab in a narrow window and the built style sheet's numerals.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { press, startBrowser } from "./harness.mjs";
import { block, bridgeFor, clients, dayOf } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const BLOCKS = [block(8 * 3600, 9 * 3600, 1), block(9 * 3600, 10 * 3600), block(10 * 3600, 11 * 3600, 2), block(11 * 3600, 12 * 3600)];
const UPDATE = { check_update: [{ ok: { version: "2.0.0", notes: ["Faster", "Calmer"] } }] };

/** Whether a whole tile, its chip and buttons too, lies between the top of the window and the confirm bar. */
const wholeTileInSight = (page) =>
  page.evaluate(() => {
    const bar = document.querySelector(".kept-tab:not([hidden]) .confirm-bar").getBoundingClientRect().top;
    const inSight = (el) => {
      const r = el.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= bar;
    };
    const tiles = document.querySelectorAll(".kept-tab:not([hidden]) .tile");
    return [...tiles].some((t) => inSight(t) && inSight(t.querySelector(".chip")) && [...t.querySelectorAll(".tile-buttons button")].every(inSight));
  });

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Tiles of eight programs whose long names, once known, make the quick pick row above the tiles several lines high.
const PROGRAMS = ["code", "firefox", "thunderbird", "writer", "gimp", "inkscape", "terminal", "chat"];
const MANY = PROGRAMS.map((p, i) => block((8 + i) * 3600, (9 + i) * 3600, i % 3 ? null : 1, { programs: [p] }));
const NAMES = Object.fromEntries(PROGRAMS.map((p) => [p, `The ${p} program of the office`]));
const DOT = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
const ICONS = Object.fromEntries(PROGRAMS.map((p) => [p, DOT]));

/** Answers the held name and picture requests, then waits until the names are drawn. */
async function namesArrive(page) {
  await page.waitForFunction(() => window.__held.length === 2);
  await page.evaluate(
    (names, icons) => {
      for (const h of window.__held.splice(0)) h.resolve(h.name === "program_names" ? names : icons);
    },
    NAMES,
    ICONS,
  );
  await page.waitForFunction((name) => document.querySelector(".kept-tab:not([hidden]) .quick-pick")?.textContent.includes(name), {}, NAMES.chat);
  await frames(page);
}

/** Where the tiles and the clients panel lie, and what the bottom bar leaves of the window. */
const geometry = (page) =>
  page.evaluate(() => {
    const box = (s) => document.querySelector(s).getBoundingClientRect();
    const [tiles, side, list] = [box(".tiles"), box(".day-side"), box(".dock-list")];
    return { tilesRight: tiles.right, sideLeft: side.left, sideTop: side.top, tilesBottom: tiles.bottom, listHeight: list.height };
  });

describe("narrow window", () => {
  it("puts the clients panel under the tiles at 820 px and below, beside them above", async () => {
    for (const [width, oneColumn] of [
      [1040, false],
      [821, false],
      [820, true],
      [780, true],
      [720, true],
    ]) {
      const page = await env.open("", { width, height: 760, bridge: bridgeFor(BLOCKS, clients(12)) });
      await page.waitForSelector(".tile");
      const g = await geometry(page);
      if (oneColumn) {
        assert.ok(g.sideTop >= g.tilesBottom, `${width} px: the panel is under the tiles (${JSON.stringify(g)})`);
        assert.ok(g.listHeight <= 264, `${width} px: the clients list is at most five rows high (${g.listHeight})`);
        assert.equal(await page.$eval(".day-side", (el) => getComputedStyle(el).position), "static", `${width} px: the panel does not stick`);
      } else {
        assert.ok(g.sideLeft >= g.tilesRight, `${width} px: the panel is beside the tiles (${JSON.stringify(g)})`);
      }
      await page.close();
    }
  });

  it("shows a whole tile with its chip and buttons above the confirm bar on first sight at the smallest window, with the update banner", async () => {
    for (const [query, bridge] of [
      ["", bridgeFor(BLOCKS, clients(12), UPDATE)],
      ["?demo", undefined],
    ]) {
      for (const width of [720, 740]) {
        const page = await env.open(query, { width, height: 560, bridge });
        if (bridge) await page.waitForSelector(".update-banner");
        await page.waitForSelector(".tile .tile-buttons button");
        await new Promise((r) => setTimeout(r, 300));
        assert.ok(await wholeTileInSight(page), `${query || "a day"} at ${width} × 560: a whole tile lies between the top of the window and the confirm bar`);
        await page.close();
      }
    }
  });

  it("keeps the first tile whole above the confirm bar as names and pictures arrive, and on each visit from the Week", async () => {
    const day = dayOf(MANY);
    const summary = { dayStart: day.dayStart, notedSecs: day.notedSecs, assignedSecs: day.assignedSecs, unassignedSecs: day.unassignedSecs, confirmedSecs: 0 };
    const week = { weekStart: day.dayStart, days: [summary], ...summary, totals: [] };
    for (const width of [720, 740]) {
      const page = await env.open("", {
        width,
        height: 560,
        bridge: bridgeFor(MANY, clients(12), { program_names: ["hold"], program_icons: ["hold"], week_view: [{ ok: week }] }),
      });
      await page.waitForSelector(".tile .tile-buttons button");
      await frames(page);
      assert.ok(await wholeTileInSight(page), `${width} × 560: a whole tile on first sight`);
      await namesArrive(page);
      assert.ok(await wholeTileInSight(page), `${width} × 560: a whole tile once the names and pictures are in`);

      await press(page, "Week");
      await page.waitForSelector(".week-row button");
      await press(page, "Today");
      await frames(page);
      assert.ok(await wholeTileInSight(page), `${width} × 560: a whole tile back on the Today tab`);

      await press(page, "Week");
      await page.waitForSelector(".week-row button");
      await page.click(".week-row button");
      await page.waitForSelector(".kept-tab:not([hidden]) .tile .tile-buttons button");
      await namesArrive(page);
      assert.ok(await wholeTileInSight(page), `${width} × 560: a whole tile on the day the Week opened`);
      await page.close();
    }
  });

  it("keeps equal-width numerals from the built style sheet", async () => {
    const page = await env.open("", { bridge: bridgeFor(BLOCKS, clients(3)) });
    await page.waitForSelector(".tile");
    const numerals = await page.evaluate(() =>
      [document.body, document.querySelector(".tile"), document.querySelector(".client-button")].map((el) => getComputedStyle(el).fontVariantNumeric),
    );
    assert.deepEqual(numerals, ["tabular-nums", "tabular-nums", "tabular-nums"]);
    await page.close();
  });
});
