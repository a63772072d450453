// A dialog whose content grows keeps its top where it opened, so what is
// under the pointer does not move: Add time when a client with jobs is
// picked, the rule editor when its preview comes. Driven by real keys.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { press, startBrowser } from "./harness.mjs";
import { block, bridgeFor, clients } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const topOf = (page, selector) => page.$eval(selector, (e) => Math.round(e.getBoundingClientRect().top));

describe("a growing dialog", () => {
  it("keeps Add time's fields in place when a client with jobs is picked", async () => {
    const list = clients(2);
    list[0].projects = [{ id: "p1", title: "Website" }];
    const page = await env.open("", { bridge: bridgeFor([block(9 * 3600, 10 * 3600)], list) });
    await page.waitForSelector(".tile");
    await press(page, "Add time");
    await page.waitForSelector("[role=dialog][aria-label='Add time'] select");
    const before = { dialog: await topOf(page, ".modal"), from: await topOf(page, "[aria-label=From]") };
    // The client list has the focus: the first key picks the first client, who has a job.
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Client");
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => [...document.querySelectorAll(".modal label")].some((l) => l.textContent.startsWith("Job")));
    assert.deepEqual({ dialog: await topOf(page, ".modal"), from: await topOf(page, "[aria-label=From]") }, before);
    await page.close();
  });

  it("keeps the rule editor in place when its preview comes", async () => {
    const preview = { todaySecs: 1800, weekSecs: 7200, examples: ["EXCEL: Acme budget.xlsx", "EXCEL: Acme plan.xlsx", "EXCEL: Acme notes.xlsx"] };
    const page = await env.open("", {
      bridge: { ...bridgeFor([], clients(2)), list_rules: [{ ok: [] }], preview_rule: [{ ok: preview }] },
    });
    await press(page, "Rules");
    await press(page, "New rule");
    await page.waitForSelector("[role=dialog][aria-label='New rule']");
    const before = await topOf(page, ".modal");
    await page.type("[aria-label='Condition: text']", "acme");
    await page.waitForFunction(() => document.querySelector(".rule-preview")?.textContent.includes("Would have caught"));
    assert.equal(await topOf(page, ".modal"), before);
    await page.close();
  });
});
