// Checks of the page's layout as a user meets it, shared by the screen
// suites: controls that a fixed or resting sticky element lies over, pages
// wider than the window, placeholders cut off, the confirm bar's size, and
// the contrast of every text measured on the rendered pixels.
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
  // checkVisibility: a kept tab's content, hidden, still has boxes.
  const shown = (el) => getComputedStyle(el).visibility === "visible" && el.checkVisibility();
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
    if (input.value !== "" || !input.checkVisibility()) continue;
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
 * Runs in the page: for each item (a piece of text and the boxes it is drawn
 * in), the weakest contrast between its colour (the pixel of the inked
 * picture farthest from the background under it) and any pixel of its
 * background in the bare picture.
 */
async function measureItems(items, inked, bare, band, scale) {
  const pixels = async (base64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${base64}`)).blob());
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const ctx = canvas.getContext("2d");
    ctx.drawImage(bitmap, 0, 0);
    return { width: bitmap.width, height: bitmap.height, data: ctx.getImageData(0, 0, bitmap.width, bitmap.height).data };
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
  return items.map(({ boxes, ...item }) => {
    let weakest = Infinity;
    for (const r of boxes) {
      const x0 = Math.max(0, Math.ceil((r.left - band.x) * scale));
      const x1 = Math.min(ink.width, Math.floor((r.right - band.x) * scale));
      const y0 = Math.max(0, Math.ceil((r.top - band.y) * scale));
      const y1 = Math.min(ink.height, Math.floor((r.bottom - band.y) * scale));
      if (x1 - x0 < 2 || y1 - y0 < 2) continue;
      const plain = at(ground, Math.floor((x0 + x1) / 2), y0);
      let text = plain;
      for (let y = y0; y < y1; y++) {
        for (let x = x0; x < x1; x++) {
          const p = at(ink, x, y);
          if (distance(p, plain) > distance(text, plain)) text = p;
        }
      }
      for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) weakest = Math.min(weakest, ratio(text, at(ground, x, y)));
    }
    return { ...item, ratio: Math.round(weakest * 100) / 100 };
  });
}

/**
 * Measures the items `find` returns on the page's pixels: the page is drawn
 * once with all text thickened, so the core of each stroke has the text's
 * true colour after every tint and fade, and once with all text hidden, which
 * leaves the background it really lies on. The items are found before and
 * after the two pictures, which count only when both agree.
 */
async function measureOnPixels(page, find, arg) {
  const viewport = page.viewport();
  const band = { x: 0, y: 0, width: viewport.width, height: viewport.height };
  const mark = async (how) => {
    await page.evaluate((h) => {
      let sheet = document.getElementById("contrast-marks");
      if (!sheet) {
        sheet = document.createElement("style");
        sheet.id = "contrast-marks";
        document.head.append(sheet);
      }
      sheet.textContent =
        h === "thick"
          ? "body *, body *::placeholder { -webkit-text-stroke: 2px currentColor !important; }"
          : h === "hidden"
            ? "body *, body *::placeholder { -webkit-text-fill-color: transparent !important; caret-color: transparent !important; } svg text { fill: transparent !important; }"
            : "";
    }, how);
    await settle(page);
  };
  // A reply that lands meanwhile (a preview, an icon) changes the page: then
  // the pictures are taken again.
  let inked, bare, items;
  for (let tries = 0; tries < 5; tries++) {
    const before = JSON.stringify(await page.evaluate(find, arg));
    await mark("thick");
    inked = await page.screenshot({ encoding: "base64", clip: band, captureBeyondViewport: false, optimizeForSpeed: true });
    await mark("hidden");
    bare = await page.screenshot({ encoding: "base64", clip: band, captureBeyondViewport: false, optimizeForSpeed: true });
    items = await page.evaluate(find, arg);
    await mark("");
    if (JSON.stringify(items) === before) break;
  }
  if (items.length === 0) return [];
  return page.evaluate(measureItems, items, inked, bare, band, viewport.deviceScaleFactor ?? 1);
}

/** Runs `fn` with the window made as tall as the page, so nothing sticky lies over what is measured. */
async function withWholePage(page, fn) {
  const viewport = page.viewport();
  const tall = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewport({ ...viewport, height: Math.min(Math.max(tall, viewport.height), 8000) });
  await page.evaluate(() => window.scrollTo(0, 0));
  await settle(page);
  try {
    return await fn();
  } finally {
    await page.setViewport(viewport);
    await settle(page);
  }
}

/**
 * The contrast of every element matching `selector` (its whole box, inside
 * rounded ends and a little off the top and bottom edge).
 */
export async function textContrasts(page, selector) {
  return withWholePage(page, () =>
    measureOnPixels(
      page,
      (sel) =>
        [...document.querySelectorAll(sel)]
          .filter((e) => e.checkVisibility())
          .map((e) => {
            const r = e.getBoundingClientRect();
            const inset = Math.min(r.height / 2, 10);
            return { text: e.textContent.trim(), boxes: [{ left: r.left + inset, right: r.right - inset, top: r.top + 2, bottom: r.bottom - 2 }] };
          }),
      selector,
    ),
  );
}

/** Asserts that every element matching `selector` reaches 4.5:1, and that there was something to measure. */
export async function assertReadable(page, selector, scene) {
  const results = await textContrasts(page, selector);
  assert.ok(results.length > 0, `${scene}: nothing matched ${selector}`);
  const weak = results.filter((r) => r.ratio < 4.5).map((r) => `${r.text} ${r.ratio}:1`);
  assert.deepEqual(weak, [], `${scene}: client text below 4.5:1`);
}

/**
 * Runs in the page: every piece of text a user is meant to read in the
 * window, each with the boxes its letters are drawn in and the contrast it
 * needs: 4.5:1, or 3:1 for large text (24 px, or 18.66 px bold). With a
 * dialog or drawer open only what it holds counts: the rest lies under its
 * shade on purpose. Disabled controls and text hidden for screen readers
 * are left out, as are the values and placeholders of fields (their own
 * check is the field's edge).
 */
function findTexts() {
  const layers = [...document.querySelectorAll(".scrim, .drawer")].filter((e) => e.checkVisibility());
  const scope = layers.length ? layers[layers.length - 1] : document.body;
  const items = [];
  const walker = document.createTreeWalker(scope, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.data.trim();
    const el = node.parentElement;
    if (!text || !el || el.closest(".visually-hidden, [aria-hidden='true'], :disabled, option, script, style")) continue;
    const style = getComputedStyle(el);
    if (style.visibility !== "visible" || !el.checkVisibility()) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    // Cut to every box that clips it (a scrolled list, an ellipsis).
    const clips = [];
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.overflowX !== "visible" || s.overflowY !== "visible") clips.push(a.getBoundingClientRect());
    }
    const boxes = [...range.getClientRects()]
      .map((r) => {
        const box = { left: Math.max(r.left, 0), right: Math.min(r.right, innerWidth), top: r.top + 1, bottom: r.bottom - 1 };
        for (const c of clips) {
          box.left = Math.max(box.left, c.left);
          box.right = Math.min(box.right, c.right);
          box.top = Math.max(box.top, c.top);
          box.bottom = Math.min(box.bottom, c.bottom);
        }
        // A line cut through its letters is a layout matter, not one of colour.
        return box.bottom - box.top < (r.height - 2) * 0.8 ? null : box;
      })
      .filter((b) => b && b.right - b.left > 2)
      // Left out where a floating panel lies over it: the layout check's matter.
      .filter((b) =>
        [b.left + 1, (b.left + b.right) / 2, b.right - 1].every((x) => {
          const hit = document.elementFromPoint(x, (b.top + b.bottom) / 2);
          return !hit || el.contains(hit) || hit.contains(el);
        }),
      );
    if (boxes.length === 0) continue;
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && parseInt(style.fontWeight, 10) >= 700);
    items.push({ text: text.slice(0, 40), where: el.className && typeof el.className === "string" ? el.className : el.tagName.toLowerCase(), need: large ? 3 : 4.5, boxes });
  }
  return items;
}

/** The texts of the window (see findTexts) that fall short of the contrast they need, as sentences. */
export async function weakTexts(page) {
  return withWholePage(page, async () => {
    const results = await measureOnPixels(page, findTexts);
    return results.filter((r) => r.ratio < r.need).map((r) => `"${r.text}" (${r.where}) ${r.ratio}:1 of ${r.need}:1`);
  });
}

/**
 * Runs in the page: the fields and switches in view whose edge a user must
 * see to find them, as boxes to look at from the outside in.
 */
function findControls() {
  const layers = [...document.querySelectorAll(".scrim, .drawer")].filter((e) => e.checkVisibility());
  const scope = layers.length ? layers[layers.length - 1] : document.body;
  return [...scope.querySelectorAll("input:not([type=checkbox]):not([type=radio]):not([type=hidden]), select, textarea, .switch .track")]
    .filter((c) => c.checkVisibility() && !c.disabled && getComputedStyle(c).opacity !== "0" && !c.closest(".code-input"))
    // Left out where a floating panel lies over it, as texts are.
    .filter((c) => {
      const r = c.getBoundingClientRect();
      const [mx, my] = [(r.left + r.right) / 2, (r.top + r.bottom) / 2];
      return [[r.left + 1, my], [r.right - 1, my], [mx, r.top + 1], [mx, r.bottom - 1]].every(([x, y]) => {
        const hit = document.elementFromPoint(x, y);
        return !hit || c.contains(hit) || hit.contains(c) || c.parentElement.contains(hit);
      });
    })
    .map((c) => {
      const r = c.getBoundingClientRect();
      const name = c.getAttribute("aria-label") ?? c.placeholder ?? c.className;
      return { text: `${c.tagName.toLowerCase()} "${name}"`, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    })
    .filter((r) => r.right - r.left > 8 && r.bottom - r.top > 8 && r.left >= 3 && r.right <= innerWidth - 3 && r.top >= 3);
}

/**
 * Runs in the page: for each control, the weakest of its four sides, each
 * side the strongest contrast between a pixel 3 px outside it and one of the
 * two pixels just inside it (its border, or its own fill where it has none).
 */
async function measureEdges(controls, picture) {
  const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${picture}`)).blob());
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const ctx = canvas.getContext("2d");
  ctx.drawImage(bitmap, 0, 0);
  const img = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
  const at = (x, y) => {
    const i = (y * img.width + x) * 4;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
  };
  const lin = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  const lum = ([r, g, b]) => 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  const ratio = (a, b) => (Math.max(lum(a), lum(b)) + 0.05) / (Math.min(lum(a), lum(b)) + 0.05);
  return controls.map((c) => {
    const [mx, my] = [Math.floor((c.left + c.right) / 2), Math.floor((c.top + c.bottom) / 2)];
    const [l, r, t, b] = [Math.floor(c.left), Math.ceil(c.right) - 1, Math.floor(c.top), Math.ceil(c.bottom) - 1];
    const sides = [
      [[l - 3, my], [l, my], [l + 1, my]],
      [[r + 3, my], [r, my], [r - 1, my]],
      [[mx, t - 3], [mx, t], [mx, t + 1]],
      [[mx, b + 3], [mx, b], [mx, b - 1]],
    ];
    const weakest = Math.min(...sides.map(([out, ...inside]) => Math.max(...inside.map((p) => ratio(at(...out), at(...p))))));
    return { text: c.text, ratio: Math.round(weakest * 100) / 100 };
  });
}

/** The fields and switches (see findControls) whose edge falls short of 3:1 against what is around them. */
export async function weakEdges(page) {
  return withWholePage(page, async () => {
    const controls = await page.evaluate(findControls);
    if (controls.length === 0) return [];
    const picture = await page.screenshot({ encoding: "base64", captureBeyondViewport: false, optimizeForSpeed: true });
    const results = await page.evaluate(measureEdges, controls, picture);
    return results.filter((r) => r.ratio < 3).map((r) => `the edge of ${r.text} ${r.ratio}:1 of 3:1`);
  });
}

/**
 * Asserts that every text in the window reads well (see weakTexts) and that
 * every field and switch shows its edge (see weakEdges), naming the scene.
 */
export async function assertAllReadable(page, scene) {
  assert.deepEqual([...(await weakTexts(page)), ...(await weakEdges(page))], [], `${scene}: text or control edges below their contrast`);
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
