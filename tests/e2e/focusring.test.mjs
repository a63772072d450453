// Keyboard focus shows on every control of every screen: Tab goes through
// each tab's screen of the demo, and at each stop the pixels around the
// focused control (around its tile, for a tile's selection box) must differ
// from the same pixels with the focus taken away.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { press, startBrowser } from "./harness.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

/**
 * Runs in the page after a Tab: the newly focused control, its name and the
 * region where its focus may be drawn, in page coordinates; "left" when the
 * focus left the page, "again" for a control already looked at (the header's
 * on every screen).
 */
function focusedControl() {
  const el = document.activeElement;
  if (!el || el === document.body) return "left";
  window.__seen ??= new Set();
  if (window.__seen.has(el)) return "again";
  window.__seen.add(el);
  window.__at = el;
  // A control drawn by what holds it: a tile's selection box, a switch's hidden box.
  const drawnBy = el.closest(".tile") ?? (el.getBoundingClientRect().width < 4 ? el.closest("label") ?? el.parentElement : null);
  const rects = [el, drawnBy].filter(Boolean).map((e) => e.getBoundingClientRect());
  const pad = 6;
  const left = Math.max(0, Math.min(...rects.map((r) => r.left)) - pad);
  const top = Math.max(0, Math.min(...rects.map((r) => r.top)) - pad);
  const right = Math.min(innerWidth, Math.max(...rects.map((r) => r.right)) + pad);
  const bottom = Math.min(innerHeight, Math.max(...rects.map((r) => r.bottom)) + pad);
  const name = `${el.tagName.toLowerCase()} "${el.getAttribute("aria-label") ?? el.textContent.trim().slice(0, 40)}"`;
  if (right <= left || bottom <= top) return { name, clip: null };
  return { name, clip: { x: left + scrollX, y: top + scrollY, width: right - left, height: bottom - top } };
}

const shot = (page, clip) => page.screenshot({ clip, captureBeyondViewport: false });

/** Tabs through the page from its start; the controls whose focus draws nothing, and how many were looked at. */
async function tabThrough(page) {
  await page.evaluate(() => document.activeElement?.blur());
  const unseen = [];
  let looked = 0;
  for (let i = 0; i < 300; i++) {
    await page.keyboard.press("Tab");
    const at = await page.evaluate(focusedControl);
    if (at === "left") return { unseen, looked };
    if (at === "again") continue;
    looked++;
    if (!at.clip) {
      unseen.push(`${at.name} (not on screen)`);
      continue;
    }
    const focused = await shot(page, at.clip);
    await page.evaluate(() => window.__at.blur());
    const plain = await shot(page, at.clip);
    await page.evaluate(() => window.__at.focus());
    if (focused.equals(plain)) unseen.push(at.name);
  }
  throw new Error("the focus never left the page after 300 Tabs");
}

describe("keyboard focus", () => {
  for (const [screen, least] of [
    // The header's dozen controls, then at least the screen's own.
    ["Today", 40],
    ["Week", 15],
    ["Rules", 25],
    ["Business", 14],
    ["My data", 14],
  ]) {
    it(`shows on every control of ${screen}`, async () => {
      const page = await env.open("?demo", { width: 1280, height: 900 });
      await page.waitForSelector(".tab");
      await press(page, screen);
      await page.waitForFunction((s) => document.querySelector(".tab[aria-pressed=true]")?.textContent === s, {}, screen);
      await page.waitForNetworkIdle({ idleTime: 300 }).catch(() => {});
      const { unseen, looked } = await tabThrough(page);
      assert.ok(looked >= least, `only ${looked} controls took the focus`);
      assert.deepEqual(unseen, [], `focus draws nothing on ${screen}`);
      await page.close();
    });
  }
});
