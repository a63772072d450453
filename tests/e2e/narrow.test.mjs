// The Today tab in a narrow window and the built style sheet's numerals.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startBrowser } from "./harness.mjs";
import { block, bridgeFor, clients } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const BLOCKS = [block(8 * 3600, 9 * 3600, 1), block(9 * 3600, 10 * 3600), block(10 * 3600, 11 * 3600, 2), block(11 * 3600, 12 * 3600)];
const UPDATE = { check_update: [{ ok: { version: "2.0.0", notes: ["Faster", "Calmer"] } }] };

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
        const whole = await page.evaluate(() => {
          const bar = document.querySelector(".confirm-bar").getBoundingClientRect().top;
          const inSight = (el) => {
            const r = el.getBoundingClientRect();
            return r.top >= 0 && r.bottom <= bar;
          };
          return [...document.querySelectorAll(".tile")].some((t) => inSight(t) && inSight(t.querySelector(".chip")) && [...t.querySelectorAll(".tile-buttons button")].every(inSight));
        });
        assert.ok(whole, `${query || "a day"} at ${width} × 560: a whole tile lies between the top of the window and the confirm bar`);
        await page.close();
      }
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
