// The page's quiet greys read in both schemes: the placeholders of its
// fields, and the letter a program's badge shows when it has no icon, on an
// open tile and on a tile of every client colour. Each is measured from its
// computed colour against the colours it is drawn on, each layer laid over
// the ones under it.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { press, startBrowser } from "./harness.mjs";
import { SCHEMES } from "./layout.mjs";
import { block, bridgeFor, clients } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

/**
 * Runs in the page: the contrast of each shown placeholder and badge letter
 * against the background under it, as { what, ratio }.
 */
function measure() {
  const rgba = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { rgb: [r, g, b], a };
  };
  const over = (top, under) => top.rgb.map((c, i) => c * top.a + under[i] * (1 - top.a));
  // The element's own background and its ancestors' down to the first
  // solid one (or the page's canvas), laid over each other.
  const ground = (el) => {
    const layers = [];
    for (let e = el; e && layers.at(-1)?.a !== 1; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.backgroundImage !== "none") throw new Error(`${e.className} lies on a picture, not a colour`);
      layers.push(rgba(s.backgroundColor));
    }
    return layers.reverse().reduce((under, layer) => over(layer, under), [255, 255, 255]);
  };
  const lin = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  const lum = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  const ratio = (a, b) => Math.round(((Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05)) * 100) / 100;
  const shown = (el) => el.getClientRects().length > 0;
  const placeholders = [...document.querySelectorAll("input[placeholder], textarea[placeholder]")].filter(shown).map((el) => {
    const bg = ground(el);
    return { what: `placeholder "${el.placeholder}"`, ratio: ratio(over(rgba(getComputedStyle(el, "::placeholder").color), bg), bg) };
  });
  const badges = [...document.querySelectorAll(".badge")].filter(shown).map((el) => {
    const bg = ground(el);
    return { what: `badge "${el.textContent}" in ${(el.closest(".tile") ?? el.parentElement).className}`, ratio: ratio(over(rgba(getComputedStyle(el).color), bg), bg) };
  });
  return { placeholders, badges };
}

describe("the page's greys", () => {
  // An open tile and one of each client colour, the last not billable; none of their programs has an icon.
  const list = clients(9);
  list[8].nonBillable = "internal";
  const blocks = [block(8 * 3600, 8.5 * 3600), ...list.map((c, i) => block((9 + i) * 3600, (9.5 + i) * 3600, c.id))];

  for (const scheme of SCHEMES) {
    it(`reach 4.5:1 for placeholders and badge letters in the ${scheme} scheme`, async () => {
      const page = await env.open("", { scheme, bridge: bridgeFor(blocks, list) });
      await page.waitForSelector(".tile .badge");
      const day = await page.evaluate(measure);
      await press(page, "Add time");
      await page.waitForSelector("[role=dialog][aria-label='Add time']");
      const dialog = await page.evaluate(measure);
      const placeholders = [...day.placeholders, ...dialog.placeholders];
      assert.ok(placeholders.length >= 3, `placeholders measured: ${JSON.stringify(placeholders)}`);
      assert.ok(day.badges.length >= blocks.length, `badges measured: ${JSON.stringify(day.badges)}`);
      const weak = [...placeholders, ...day.badges].filter((m) => m.ratio < 4.5).map((m) => `${m.what} ${m.ratio}:1`);
      assert.deepEqual(weak, []);
      await page.close();
    });
  }
});
