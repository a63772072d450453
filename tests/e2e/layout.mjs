// Checks of the page's layout as a user meets it, shared by the screen
// suites: controls that a fixed or resting sticky element lies over, pages
// wider than the window, placeholders cut off, the confirm bar's size, and
// the contrast of client text measured on the rendered pixels.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { outputDir } from "./harness.mjs";

/** The widths the page promises to work at, and both schemes, at the program's default height. */
export const WIDTHS = [1280, 1040, 900, 740];
export const SCHEMES = ["light", "dark"];
export const HEIGHT = 760;

/** Sets the window's size and scheme on an open page. */
export async function setScene(page, { width, height = HEIGHT, scheme }) {
  await page.setViewport({ width, height });
  await page.emulateMediaFeatures([
    { name: "prefers-color-scheme", value: scheme },
    { name: "prefers-reduced-motion", value: "reduce" },
  ]);
  await settle(page);
}

const settle = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Writes the window's picture for a person to look at. */
export async function picture(page, name) {
  mkdirSync(outputDir, { recursive: true });
  await page.screenshot({ path: join(outputDir, `${name}.png`), captureBeyondViewport: false });
}

/**
 * Runs in the page: the controls in view that a fixed element, or a sticky
 * one resting in its own place, lies over. A stuck sticky element is left
 * out: what lies under it scrolls out from under it.
 */
function findCovered() {
  const inView = (r) => r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0 && r.top < innerHeight && r.left < innerWidth;
  const shown = (el) => getComputedStyle(el).visibility === "visible" && el.getClientRects().length > 0;
  const name = (el) => `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? `.${el.className.trim().split(/\s+/).join(".")}` : ""} "${(el.getAttribute("aria-label") ?? el.textContent ?? el.placeholder ?? "").trim().slice(0, 40)}"`;
  const layers = [];
  for (const el of document.querySelectorAll("body *")) {
    const position = getComputedStyle(el).position;
    if ((position !== "fixed" && position !== "sticky") || !shown(el)) continue;
    const box = el.getBoundingClientRect();
    if (!inView(box)) continue;
    if (position === "sticky") {
      const held = el.style.position;
      el.style.position = "static";
      const rest = el.getBoundingClientRect();
      el.style.position = held;
      if (Math.abs(rest.top - box.top) > 1 || Math.abs(rest.left - box.left) > 1) continue;
    }
    layers.push([el, box, position]);
  }
  const controls = [...document.querySelectorAll("button, input:not([type=checkbox]):not([type=hidden]), select, textarea, a[href]")].filter(
    (c) => shown(c) && inView(c.getBoundingClientRect()),
  );
  const found = [];
  for (const [layer, box, position] of layers) {
    for (const c of controls) {
      if (layer.contains(c) || c.contains(layer)) continue;
      const r = c.getBoundingClientRect();
      const w = Math.min(r.right, box.right) - Math.max(r.left, box.left);
      const h = Math.min(r.bottom, box.bottom) - Math.max(r.top, box.top);
      if (w > 1 && h > 1) found.push(`${position} ${name(layer)} over ${name(c)}`);
    }
  }
  return found;
}

/** Runs in the page: how far the page is wider than the window, and the inputs whose placeholder is cut off. */
function findOverflowAndCuts() {
  const problems = [];
  const extra = document.documentElement.scrollWidth - innerWidth;
  if (extra > 0) problems.push(`the page is ${extra} px wider than the window`);
  const ctx = document.createElement("canvas").getContext("2d");
  for (const input of document.querySelectorAll("input[placeholder]")) {
    if (input.value !== "" || input.getClientRects().length === 0) continue;
    const s = getComputedStyle(input);
    ctx.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const room = input.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
    const needs = ctx.measureText(input.placeholder).width;
    if (needs > room + 1) problems.push(`the placeholder "${input.placeholder}" needs ${Math.ceil(needs)} px and has ${Math.floor(room)}`);
  }
  return problems;
}

/**
 * The layout problems of the page as it stands, at the top of its scroll and
 * at the end of it: covered controls, overflow and cut placeholders.
 */
export async function layoutProblems(page) {
  const problems = [];
  for (const end of [false, true]) {
    await page.evaluate((e) => window.scrollTo(0, e ? document.documentElement.scrollHeight : 0), end);
    await settle(page);
    problems.push(...(await page.evaluate(findCovered)).map((p) => `${end ? "at the end" : "at the top"}: ${p}`));
  }
  await page.evaluate(() => window.scrollTo(0, 0));
  problems.push(...(await page.evaluate(findOverflowAndCuts)));
  return [...new Set(problems)];
}

/** Asserts that the page keeps to the window's width and shows its placeholders whole, as with a dialog open. */
export async function assertFits(page, scene) {
  assert.deepEqual(await page.evaluate(findOverflowAndCuts), [], scene);
}

/** Asserts the layout checks, naming the scene in the failure. */
export async function assertLayout(page, scene) {
  assert.deepEqual(await layoutProblems(page), [], scene);
}

/**
 * Runs in the page: for each marked element, the weakest contrast between
 * its text colour (the pixel of the inked picture farthest from the
 * element's background) and any pixel of its background in the bare picture.
 */
async function measureMarked(inked, bare, top, scale) {
  const pixels = async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, data: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data };
  };
  const [ink, ground] = [await pixels(inked), await pixels(bare)];
  const at = (img, x, y) => {
    const i = (y * img.width + x) * 4;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
  };
  const lin = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  const lum = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
  const distance = (p, q) => Math.hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
  return [...document.querySelectorAll("[data-measure]")].map((el) => {
    const r = el.getBoundingClientRect();
    // Inside the rounded ends and a little off the top and bottom edge.
    const inset = Math.min(r.height / 2, 10);
    const x0 = Math.ceil((r.left + inset) * scale);
    const x1 = Math.floor((r.right - inset) * scale);
    const y0 = Math.ceil((r.top - top + 2) * scale);
    const y1 = Math.floor((r.bottom - top - 2) * scale);
    const plain = at(ground, Math.floor((x0 + x1) / 2), y0);
    let text = plain;
    let weakest = Infinity;
    for (let y = y0; y < y1; y++) {
      for (let x = x0; x < x1; x++) {
        const p = at(ink, x, y);
        if (distance(p, plain) > distance(text, plain)) text = p;
      }
    }
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) weakest = Math.min(weakest, ratio(text, at(ground, x, y)));
    return { text: el.textContent.trim(), ratio: Math.round(weakest * 100) / 100 };
  });
}

/**
 * The contrast of every element matching `selector`, measured on the page's
 * pixels: the page is drawn once with the elements' text thickened, so the
 * core of each stroke has the text's true colour after every tint, fade and
 * blur, and once with their text hidden, which leaves the background it
 * really lies on. The window is made as tall as the page for the two
 * pictures, so nothing sticky lies over what is measured.
 */
export async function textContrasts(page, selector) {
  const viewport = page.viewport();
  const count = await page.$$eval(selector, (els) => {
    const shown = els.filter((e) => e.getClientRects().length > 0);
    shown.forEach((e) => e.setAttribute("data-measure", ""));
    return shown.length;
  });
  if (count === 0) return [];
  const tall = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewport({ ...viewport, height: Math.min(tall, 8000) });
  await page.evaluate(() => window.scrollTo(0, 0));
  const mark = async (how) => {
    await page.evaluate((h) => {
      for (const el of document.querySelectorAll("[data-measure]")) {
        el.style.webkitTextStroke = h === "thick" ? "2px currentColor" : "";
        el.style.webkitTextFillColor = h === "hidden" ? "transparent" : "";
      }
    }, how);
    await settle(page);
  };
  // Only the band of the page that holds the elements is drawn.
  const band = await page.evaluate(() => {
    const rects = [...document.querySelectorAll("[data-measure]")].map((e) => e.getBoundingClientRect());
    const top = Math.floor(Math.min(...rects.map((r) => r.top)));
    return { x: 0, y: top, width: innerWidth, height: Math.ceil(Math.max(...rects.map((r) => r.bottom))) - top };
  });
  await mark("thick");
  const inked = await page.screenshot({ encoding: "base64", clip: band, captureBeyondViewport: false, optimizeForSpeed: true });
  await mark("hidden");
  const bare = await page.screenshot({ encoding: "base64", clip: band, captureBeyondViewport: false, optimizeForSpeed: true });
  await mark("");
  const results = await page.evaluate(measureMarked, inked, bare, band.y, viewport.deviceScaleFactor ?? 1);
  await page.evaluate(() => document.querySelectorAll("[data-measure]").forEach((e) => e.removeAttribute("data-measure")));
  await page.setViewport(viewport);
  await settle(page);
  return results;
}

/** Asserts that every element matching `selector` reaches 4.5:1, and that there was something to measure. */
export async function assertReadable(page, selector, scene) {
  const results = await textContrasts(page, selector);
  assert.ok(results.length > 0, `${scene}: nothing matched ${selector}`);
  const weak = results.filter((r) => r.ratio < 4.5).map((r) => `${r.text} ${r.ratio}:1`);
  assert.deepEqual(weak, [], `${scene}: client text below 4.5:1`);
}

/**
 * The clients panel's rows wholly in sight: inside the list's box and the
 * window, with nothing lying over their middle; and how many rows are drawn.
 */
export function clientRowsInSight(page) {
  return page.evaluate(() => {
    const list = document.querySelector(".dock-list");
    const box = list.getBoundingClientRect();
    const rows = [...list.querySelectorAll(".client-row")];
    const seen = rows.filter((row) => {
      const r = row.getBoundingClientRect();
      if (r.top < Math.max(0, box.top) - 1 || r.bottom > Math.min(innerHeight, box.bottom) + 1) return false;
      const hit = document.elementFromPoint(r.left + r.width / 2, (r.top + r.bottom) / 2);
      return !!hit && row.contains(hit);
    });
    return { seen: seen.length, drawn: rows.length };
  });
}

/**
 * The clients panel's chips that stay out of reach once the side column is
 * scrolled to its end, and how far the page itself moved meanwhile.
 */
export function chipsOutOfReach(page) {
  return page.evaluate(() => {
    const pageAt = window.scrollY;
    const side = document.querySelector(".day-side");
    side.scrollTop = side.scrollHeight;
    const out = [...document.querySelectorAll(".client-chip-row")]
      .filter((chip) => {
        const r = chip.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, (r.top + r.bottom) / 2);
        return r.top < 0 || r.bottom > innerHeight || !hit || !chip.contains(hit);
      })
      .map((chip) => chip.textContent);
    side.scrollTop = 0;
    return { out, pageMoved: window.scrollY - pageAt };
  });
}
