// Shared pieces of the page's browser tests: a static server for web/dist on
// a free port of 127.0.0.1, Debian's chromium through puppeteer-core, and
// small helpers that find controls by their visible or accessible names.
import { createReadStream, existsSync, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const webDir = fileURLToPath(new URL("../../web/", import.meta.url));
const require = createRequire(join(webDir, "package.json"));
const puppeteer = require("puppeteer-core");

export const distDir = join(webDir, "dist");
export const outputDir = join(webDir, "test-output");

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".webp": "image/webp",
};

function serve() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(distDir, path);
    if (!file.startsWith(distDir) || !existsSync(file) || statSync(file).isDirectory()) file = join(distDir, "index.html");
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

/** Starts the server and the browser; `close` ends both and removes the profile. */
export async function startBrowser() {
  if (!existsSync(join(distDir, "index.html"))) throw new Error("web/dist is missing: run npm run build in web/ first");
  const server = await serve();
  const profile = mkdtempSync(join(tmpdir(), "tidemark-e2e-"));
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    userDataDir: profile,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    browser,
    async open(query, { width = 1280, height = 860, scheme = "light", bridge, init } = {}) {
      const page = await browser.newPage();
      page.on("pageerror", (e) => console.error(`page error: ${e.message}`));
      await page.setViewport({ width, height });
      await page.emulateMediaFeatures([
        { name: "prefers-color-scheme", value: scheme },
        { name: "prefers-reduced-motion", value: "reduce" },
      ]);
      if (bridge) await page.evaluateOnNewDocument(installFakeBridge, bridge);
      // A script of the test's own, run before the page's.
      if (init) await page.evaluateOnNewDocument(init);
      await page.goto(base + query);
      return page;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Runs in the page before its script: a stand-in for the program's bridge.
 * `answers` maps a command to a list of outcomes used in turn (the last one
 * repeats): {ok: value}, {err: sentence}, or "hold" to keep the call waiting
 * in window.__held until the test settles it.
 */
function installFakeBridge(answers) {
  // What the Today tab reads when it opens: an empty day.
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const emptyDay = {
    dayStart: midnight.getTime() / 1000,
    notedSecs: 0,
    assignedSecs: 0,
    unassignedSecs: 0,
    confirmedSecs: 0,
    blocks: [],
    totals: [],
    away: [],
  };
  const quiet = {
    day_view: [{ ok: emptyDay }],
    clients: [{ ok: [] }],
    recycle_bin: [{ ok: [] }],
    program_icons: [{ ok: {} }],
    program_names: [{ ok: {} }],
  };
  window.__answers = { ...quiet, ...answers };
  window.__calls = [];
  window.__held = [];
  window.tidemark = {
    invoke(name, args) {
      window.__calls.push({ name, args });
      const list = window.__answers[name];
      if (!list) return Promise.resolve(null);
      const outcome = list.length > 1 ? list.shift() : list[0];
      if (outcome === "hold") return new Promise((resolve, reject) => window.__held.push({ name, resolve, reject }));
      return "err" in outcome ? Promise.reject(outcome.err) : Promise.resolve(outcome.ok);
    },
  };
}

/**
 * Run in the page before its script: its interval timers of a second or more
 * run fifty times faster, so a 10 s status poll comes every 200 ms and a 15 s
 * one every 300 ms.
 */
export function fastTimers() {
  const set = window.setInterval.bind(window);
  window.setInterval = (fn, ms, ...rest) => set(fn, ms >= 1000 ? ms / 50 : ms, ...rest);
}

/** Waits until the page's text holds `text`. */
export function waitForText(page, text) {
  return page.waitForFunction((t) => document.body.innerText.includes(t), { timeout: 5000 }, text);
}

export async function hasText(page, text) {
  return page.evaluate((t) => document.body.innerText.includes(t), text);
}

/** Presses the enabled, shown button named `name` once it is there (a tab kept hidden holds buttons too). */
export async function press(page, name) {
  const find = `(n) => [...document.querySelectorAll("button")].find((b) => !b.disabled && b.checkVisibility() && (b.getAttribute("aria-label") ?? b.textContent.trim()) === n)`;
  await page.waitForFunction(`(${find})(${JSON.stringify(name)})`, { timeout: 5000 });
  await page.evaluate(`(${find})(${JSON.stringify(name)}).click()`);
}

/** The names of the buttons inside `scope`, in page order. */
export async function buttonNames(page, scope = "body") {
  return page.evaluate(
    (s) => [...document.querySelectorAll(`${s} button`)].map((b) => b.getAttribute("aria-label") ?? b.textContent.trim()),
    scope,
  );
}
