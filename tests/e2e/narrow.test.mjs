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

  it("shows a whole tile above the bottom bar at the smallest window, with the update banner", async () => {
    const page = await env.open("", { width: 720, height: 560, bridge: bridgeFor(BLOCKS, clients(12), UPDATE) });
    await page.waitForSelector(".update-banner");
    await page.waitForSelector(".tile");
    // As the user would: the wheel over the page until the tiles stop moving under it.
    await page.mouse.move(360, 300);
    for (let i = 0; i < 5; i++) await page.mouse.wheel({ deltaY: 120 });
    await page.waitForFunction(() => document.querySelector(".tile").getBoundingClientRect().top < 300);
    const seen = await page.evaluate(() => {
      const bar = document.querySelector(".confirm-bar").getBoundingClientRect().top;
      return [...document.querySelectorAll(".tile")].some((t) => {
        const r = t.getBoundingClientRect();
        return r.top >= 0 && r.bottom <= bar;
      });
    });
    assert.ok(seen, "a whole tile lies between the top of the window and the confirm bar");
    await page.close();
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
