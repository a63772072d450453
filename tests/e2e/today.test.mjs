// Browser tests of the Today tab in the demo mode: picking tiles, putting
// them on clients from the dock, rules offered afterwards, deleting with undo
// and confirming the day.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hasText, press, startBrowser, waitForText } from "./harness.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const tileTexts = (page) => page.$$eval(".tile", (tiles) => tiles.map((t) => t.querySelector(".tile-status .chip").textContent));
const clickClient = (page, name) =>
  page.evaluate((n) => [...document.querySelectorAll(".client-button")].find((b) => b.querySelector(".client-name").textContent === n).click(), name);

describe("today", () => {
  it("puts a picked tile on a client and offers a rule for it", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    assert.deepEqual(await tileTexts(page), [
      "Suggested: Harbour & Finch",
      "Harbour & Finch",
      "Suggested: Northwind Bakery",
      "Suggested: Meetings",
      "Unassigned",
    ]);
    await page.click(".tile:nth-child(5)");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    assert.ok(await hasText(page, "This session selected"));
    await clickClient(page, "Lumen Studio");
    await page.waitForFunction(() => document.querySelectorAll(".tile")[4].textContent.includes("Lumen Studio"));
    assert.equal(await page.$("[aria-label=Assign]"), null, "the selection empties after assigning");
    await waitForText(page, "Always put windows with “budget” in the title on Lumen Studio?");
    await press(page, "No");
    assert.equal(await page.$("[aria-label='Suggested rules']"), null);
    await page.close();
  });

  it("selects open tiles with A and assigns them with the find box and Enter", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.keyboard.press("a");
    await page.waitForSelector(".tile.picked");
    assert.equal((await page.$$(".tile.picked")).length, 1);
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Find a client");
    await page.keyboard.type("north");
    await page.waitForSelector(".client-button kbd");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll(".tile")[4].textContent.includes("Northwind Bakery"));
    assert.equal(await page.$eval("[aria-label='Find a client']", (i) => i.value), "");
    await page.close();
  });

  it("asks about the rule a choice overrode", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.click(".tile:nth-child(1)");
    await clickClient(page, "Lumen Studio");
    await page.waitForSelector("[aria-label='A rule you overrode']");
    assert.ok(await hasText(page, "Tidemark suggested Harbour & Finch because Window title contains “Harbour”. Change that rule?"));
    await press(page, "Leave it");
    assert.equal(await page.$("[aria-label='A rule you overrode']"), null);
    await page.close();
  });

  it("deletes with an undo row, then applies the rules and confirms the day", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.click(".tile:nth-child(3) button");
    await waitForText(page, "Session moved to the Recycle bin.");
    await press(page, "Restore");
    await page.waitForFunction(() => !document.querySelector(".bin-toast"));
    await press(page, "Apply rules (3)");
    await page.waitForFunction(() => document.querySelector(".totals-line .warn")?.textContent === "1h 20m left", { timeout: 5000 });
    assert.ok((await page.$eval(".confirm-button", (b) => b.textContent)).startsWith("Confirm day1h 20m will stay unassigned."));
    await page.click(".confirm-button");
    await page.waitForSelector("[role=dialog][aria-label='Confirm your day']");
    const rows = await page.$$eval("[aria-label='Time per client'] li", (li) => li.map((l) => l.textContent));
    assert.deepEqual(rows, ["Harbour & Finch2h 25m", "Northwind Bakery50m", "Meetings not billable45m"]);
    await press(page, "Send to Harbour & Finch Consulting");
    await waitForText(page, "Day confirmed");
    await waitForText(page, "Sent to Harbour & Finch Consulting at");
    await page.close();
  });
});
