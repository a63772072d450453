// A day of well over a thousand tiles: only the tiles near the window are in
// the page, and still the keyboard reaches every one, a selection spans tiles
// far apart, the app finder brings a tile from far below, and assigning one
// tile changes that tile alone.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startBrowser, waitForText } from "./harness.mjs";
import { block, bridgeFor, clients, dayOf } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const PROGRAMS = ["editor", "chromium", "terminal", "mail", "calls", "files", "sheets", "viewer"];
const COUNT = 1460;
// Each tile its own stretch and title, over eight programs; the last one's
// program is its own, for the app finder.
const blocks = Array.from({ length: COUNT }, (_, i) =>
  block(6 * 3600 + i * 40, 6 * 3600 + i * 40 + 30 + (i % 7), null, {
    notedSecs: 90,
    programs: [i === COUNT - 1 ? "lighthouse" : PROGRAMS[i % PROGRAMS.length]],
    titles: [`Report ${i} of the busy day`],
  }),
);
const title = (i) => `Report ${i} of the busy day`;
const drawn = (page) => page.$$eval(".tile", (list) => list.length);
/** The drawn tile of block `i` (by its title, as the minutes repeat), or null. */
const tileOf = (i) => [...document.querySelectorAll(".tile")].find((t) => t.querySelector(".tile-titles")?.textContent === `Report ${i} of the busy day`) ?? null;
const waitForTile = (page, i) => page.waitForFunction(`(${tileOf})(${i}) !== null`, { timeout: 5000 });
/** Block `i`'s tile, if drawn: where it is on the screen and whether it is ticked. */
const place = (page, i) =>
  page.evaluate(`(() => {
    const t = (${tileOf})(${i});
    if (!t) return null;
    const r = t.getBoundingClientRect();
    return { top: r.top, bottom: r.bottom, picked: t.querySelector(".tile-check").checked };
  })()`);

// A day whose tiles differ in height: short ones without a suggestion first,
// then taller ones that each carry a suggestion, so the rows measured near the
// top stand in badly for the rows below.
const SHORT = 75;
const mixed = Array.from({ length: SHORT + 1200 }, (_, i) =>
  block(6 * 3600 + i * 40, 6 * 3600 + i * 40 + 30, null, {
    notedSecs: 90,
    titles: [i < SHORT ? `quiet task ${i}` : `alpha task ${i - SHORT}`],
    ...(i < SHORT ? {} : { suggestedClientId: 1 + (i % 3), suggestedRuleId: 7, suggestedBecause: "Harbour mail in office hours" }),
  }),
);
/** The first and last drawn tiles' titles and where the last one ends on the screen. */
const ends = (page) =>
  page.evaluate(() => {
    const list = document.querySelectorAll(".tile");
    const last = list[list.length - 1];
    return {
      first: list[0].querySelector(".tile-titles").textContent,
      last: last.querySelector(".tile-titles").textContent,
      top: last.getBoundingClientRect().top,
      bottom: last.getBoundingClientRect().bottom,
      below: document.documentElement.scrollHeight - scrollY - innerHeight,
    };
  });
/** Moves the view with `go`, and resolves once it has moved and come to rest. */
async function scrollBy(page, go) {
  await page.evaluate(() => {
    window.__moved = false;
    addEventListener("scroll", () => (window.__moved = true), { once: true });
  });
  await go();
  await page.waitForFunction(() => window.__moved, { timeout: 5000 });
  // A key's scroll may glide: the view is at rest once it stood still for a few frames.
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let still = 0;
        let at = scrollY;
        const frame = () => {
          still = scrollY === at ? still + 1 : 0;
          at = scrollY;
          if (still >= 5) resolve();
          else requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
  );
}
/** The ways to the page's foot. */
const TO_FOOT = [
  ["End", (page) => page.keyboard.press("End")],
  [
    "Ctrl+End",
    async (page) => {
      await page.keyboard.down("Control");
      await page.keyboard.press("End");
      await page.keyboard.up("Control");
    },
  ],
  // As the scrollbar's thumb dragged to its foot: the view jumps there at once.
  ["the scrollbar", (page) => page.evaluate(() => scrollTo(0, document.documentElement.scrollHeight))],
];

describe("a day of many tiles", () => {
  it("draws only the tiles near the window, however far it is scrolled", async () => {
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(3)) });
    await page.waitForSelector(".tile");
    assert.ok((await drawn(page)) < 150, `only the tiles near the window are drawn, not ${await drawn(page)}`);
    await scrollBy(page, () => page.keyboard.press("End"));
    const last = await place(page, COUNT - 1);
    assert.ok(last.bottom > 0 && last.bottom <= 860, `the last tile is in the window at the end (${last.bottom})`);
    assert.equal(await place(page, 0), null, "the first tile is out of the page");
    assert.ok((await drawn(page)) < 150);
    await page.close();
  });

  it("shows the last tile whole after one move to the foot, and the first after Home, on a day of tiles of two heights", async () => {
    for (const [way, go] of TO_FOOT) {
      const page = await env.open("", { bridge: bridgeFor(mixed, clients(3)) });
      await page.waitForSelector(".tile");
      await scrollBy(page, () => go(page));
      const end = await ends(page);
      assert.equal(end.last, "alpha task 1199", `${way}: the last tile is drawn (drawn up to ${end.last})`);
      assert.ok(end.top >= 0 && end.bottom <= 860, `${way}: the last tile is whole in the window (${end.top}..${end.bottom}, ${end.below} px below the view)`);
      await scrollBy(page, () => page.keyboard.press("Home"));
      assert.equal((await ends(page)).first, "quiet task 0", `${way}, then Home: the first tile is drawn`);
      assert.equal(await page.evaluate(() => scrollY), 0, `${way}, then Home: the view is at the top`);
      await page.close();
    }
  });

  it("walks every tile with Tab, and ticks them all with A", async () => {
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(3)) });
    await page.waitForSelector(".tile");
    await page.focus(".tile-check");
    const seen = [];
    for (let i = 0; i < COUNT * 3 + 2 && seen.length < COUNT; i++) {
      const on = await page.evaluate(() => {
        const el = document.activeElement;
        return el?.classList.contains("tile-check") ? el.closest(".tile").querySelector(".tile-titles").textContent : null;
      });
      if (on && seen.at(-1) !== on) seen.push(on);
      await page.keyboard.press("Tab");
    }
    assert.equal(seen.length, COUNT, "Tab reaches every tile's box");
    assert.deepEqual(seen, blocks.map((_, i) => title(i)), "in the day's order");
    await page.keyboard.press("Escape");
    await page.keyboard.press("a");
    await waitForText(page, `${COUNT} sessions selected`);
    await page.close();
  });

  it("keeps a selection of tiles far apart and assigns them together", async () => {
    const assigned = dayOf(blocks.map((b, i) => (i === 0 || i === COUNT - 2 ? { ...b, clientId: 1 } : b)));
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(3), { assign: [{ ok: assigned }], propose_rules: [{ ok: [] }] }) });
    await page.waitForSelector(".tile");
    await page.click(".tile");
    await page.keyboard.press("End");
    await waitForTile(page, COUNT - 2);
    await page.evaluate(`(${tileOf})(${COUNT - 2}).querySelector(".tile-time").click()`);
    await waitForText(page, "2 sessions selected");
    assert.equal(await place(page, 0), null, "the first tile is out of the page");
    await page.click(".client-button");
    await page.waitForFunction(() => window.__calls.some((c) => c.name === "assign"));
    const call = await page.evaluate(() => window.__calls.find((c) => c.name === "assign").args);
    assert.deepEqual(
      call.ranges,
      [blocks[0], blocks[COUNT - 2]].map((b) => ({ from: b.start, to: b.end })),
    );
    await page.close();
  });

  it("brings the tile of an app found far below into sight", async () => {
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(3)) });
    await page.waitForSelector(".tile");
    await page.type("[aria-label='Find an app']", "lighthouse");
    await page.keyboard.press("Enter");
    await waitForText(page, "This session selected");
    const box = await place(page, COUNT - 1);
    assert.ok(box?.picked && box.top < 860, `the found tile is drawn in the window, ticked (${box?.top})`);
    await page.close();
  });

  it("changes only the assigned tile when one is put on a client", async () => {
    const one = dayOf(blocks.map((b, i) => (i === 3 ? { ...b, clientId: 2 } : b)));
    const page = await env.open("", { bridge: bridgeFor(blocks, clients(3), { assign: [{ ok: one }], propose_rules: [{ ok: [] }] }) });
    await page.waitForSelector(".tile");
    await page.click(".tile:nth-child(4) .tile-time");
    await waitForText(page, "This session selected");
    await page.evaluate(() => {
      window.__changed = new Set();
      new MutationObserver((list) => {
        for (const m of list) {
          const tile = (m.target.nodeType === 1 ? m.target : m.target.parentElement)?.closest(".tile");
          if (tile) window.__changed.add(tile.querySelector(".tile-titles").textContent);
        }
      }).observe(document.querySelector(".tiles"), { subtree: true, childList: true, attributes: true, characterData: true });
    });
    await page.click(".client-button");
    await page.waitForFunction(() => document.querySelectorAll(".tile.assigned").length === 1);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await page.evaluate(() => [...window.__changed]), [title(3)]);
    await page.close();
  });
});
