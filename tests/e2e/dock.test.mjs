// The clients panel with more clients than one page: every client is
// reachable by scrolling what the user really scrolls, and takes tiles.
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

const rows = (page) => page.$$eval(".client-row", (r) => r.length);

/** Turns the wheel over the side column until `want` rows are drawn; fails after `turns` turns. */
async function wheelUntil(page, want, turns = 60) {
  const side = await page.$eval(".day-side", (el) => {
    const r = el.getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  await page.mouse.move(side.x, side.y);
  for (let i = 0; i < turns && (await rows(page)) < want; i++) {
    await page.mouse.wheel({ deltaY: 400 });
    await new Promise((r) => setTimeout(r, 60));
  }
  return rows(page);
}

describe("clients panel", () => {
  it("draws 30 clients, 60 after scrolling the side column near the end, then all 75, each taking tiles", async () => {
    const page = await env.open("", { bridge: bridgeFor([block(9 * 3600, 10 * 3600)], clients(75)) });
    await page.waitForSelector(".client-row");
    assert.equal(await rows(page), 30);
    assert.equal(await wheelUntil(page, 60), 60, "the second page comes by scrolling the side column");
    assert.equal(await wheelUntil(page, 75), 75, "then the rest");

    // The last client, reached by scrolling, takes a ticked tile.
    await page.click(".tile");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    const last = await page.evaluateHandle(() => [...document.querySelectorAll(".client-button")].find((b) => b.textContent.includes("Client 75")));
    await last.evaluate((b) => b.scrollIntoView({ block: "center" }));
    await last.click();
    await page.waitForFunction(() => window.__calls.some((c) => c.name === "assign"));
    const call = await page.evaluate(() => window.__calls.find((c) => c.name === "assign").args);
    assert.equal(call.clientId, 75);
    await page.close();
  });
});
