// Shared pieces of the tests that drive the real program: its files, a
// virtual display, free ports, starting the program with its DevTools
// endpoint open and finding its page there, and stopping it again.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const root = fileURLToPath(new URL("../../", import.meta.url));
export const binDir = join(root, "build", "bin");
export const program = join(binDir, "tidemark");
export const harness = join(binDir, "tidemark-cmd");
export const fakeServer = join(binDir, "tidemark-fake-server");
export const outputDir = join(root, "web", "test-output");

function load(name) {
  try {
    return createRequire(join(root, "web", "package.json"))(name);
  } catch {
    return null;
  }
}
export const puppeteer = load("puppeteer-core");
export const WebSocket = load("ws");
const hasXvfb = ["/usr/bin/Xvfb", "/usr/local/bin/Xvfb"].some(existsSync);

/** Why the program cannot be driven here, or false when it can. */
export const missing = !existsSync(program)
  ? "the program is not built"
  : !hasXvfb
    ? "Xvfb is not installed"
    : !puppeteer || !WebSocket
      ? "puppeteer-core is not installed"
      : false;

/**
 * Fails the suite when the program cannot be driven here: a test of the real
 * program that cannot do its job must fail, never pass as skipped.
 */
export function mustRun(reason) {
  return () => {
    if (reason) throw new Error(`the program cannot be tested here: ${reason}`);
  };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls `check` every 100 ms until it gives a true value, which it resolves with; fails after `ms`. */
export async function until(check, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    assert.ok(Date.now() < end, `waited in vain: ${what}`);
    await sleep(100);
  }
}

/** Starts the stand-in business server `binary`; resolves with the process and its base address. */
export async function startFakeServer(binary) {
  const server = spawn(binary, [], { stdio: ["ignore", "pipe", "ignore"] });
  const base = await new Promise((resolve, reject) => {
    let text = "";
    server.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    server.once("exit", () => reject(new Error("the fake server ended before it gave its address")));
  });
  return { server, base };
}

/**
 * Starts an Xvfb on a number of its own. Left to pick one itself, the server
 * takes the lowest number it can listen on, even while a server that another
 * test is ending still answers there: a window manager or program started on
 * the new display could reach the old one. A number given is refused while
 * any server holds it, and tests running side by side start from different
 * ones.
 */
export async function startXvfb() {
  const first = 650 + Math.floor(Math.random() * 500);
  for (let n = first; n < first + 50; n++) {
    const started = await startXvfbOn(n);
    if (started) return started;
  }
  throw new Error("Xvfb found no free display");
}

function startXvfbOn(number) {
  const xvfb = spawn("Xvfb", [`:${number}`, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.on("exit", () => resolve(null));
  });
}

export function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** Resolves with the exit code once `child` has ended. */
export function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
    else child.once("exit", (code) => resolve(code));
  });
}

/**
 * Starts the program (or another build of it, `program`) with its folders
 * under `home` and `env` added to its environment, and connects to its page; returns the page, the browser, the
 * DevTools port, the start time and the environment it was given.
 */
export async function launch(home, display, env = {}, { program: binary = program } = {}) {
  const port = await freePort();
  const started = Date.now();
  const spawnEnv = {
    ...process.env,
    // Outside links go to xdg-open: the tests put their own first.
    PATH: `${join(home, "bin")}:${process.env.PATH}`,
    DISPLAY: display,
    HOME: home,
    TMPDIR: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...env,
  };
  const child = spawn(binary, [], { stdio: ["ignore", "ignore", "ignore"], env: spawnEnv });
  try {
    return { child, started, port, spawnEnv, ...(await connect(port)) };
  } catch (e) {
    child.kill("SIGTERM");
    await ended(child);
    throw e;
  }
}

/** Connects to the program's DevTools endpoint and finds its page. */
export async function connect(port) {
  let browser = null;
  // The window has a process of its own, started once the program is up.
  for (let i = 0; i < 1200 && !browser; i++) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    } catch {
      await sleep(50);
    }
  }
  assert.ok(browser, "the program's DevTools endpoint did not come up");
  let page = null;
  for (let i = 0; i < 300 && !page; i++) {
    page = (await browser.pages()).find((p) => p.url().startsWith("tidemark://app/")) ?? null;
    if (!page) await sleep(50);
  }
  assert.ok(page, "the program's page did not load");
  return { browser, page };
}

/** Ends the program as the desktop would; resolves with its exit code. */
export async function stop(run) {
  run.browser.disconnect();
  run.child.kill("SIGTERM");
  return ended(run.child);
}

/**
 * A suite's cleanup: ends the program when it still runs, then each helper
 * process (display, fake server, test windows) in turn, then removes the
 * suite's throw-away home.
 */
export async function tearDown(run, children, home) {
  if (run && run.child.exitCode === null && run.child.signalCode === null) await stop(run);
  for (const child of children) {
    if (!child) continue;
    child.kill("SIGTERM");
    await ended(child);
  }
  if (home) rmSync(home, { recursive: true, force: true });
}

/** Runs `lines` through the command harness on `dataDir`; returns its answer lines. */
export function runHarness(dataDir, env, lines) {
  const out = execFileSync(harness, ["--data-dir", dataDir], {
    input: lines.join("\n") + "\n",
    env: { ...process.env, ...env },
    encoding: "utf8",
  });
  return out.trimEnd().split("\n");
}

/**
 * A fixed-offset zone in which it is early afternoon now, so that a scripted
 * morning lies inside today whatever the hour of the run.
 */
export function afternoonZone() {
  const hours = Math.max(-12, Math.min(14, 14 - new Date().getUTCHours()));
  // The Etc zones count the other way round: Etc/GMT-3 is three hours east.
  const name = hours === 0 ? "Etc/GMT" : hours > 0 ? `Etc/GMT-${hours}` : `Etc/GMT+${-hours}`;
  const now = Math.floor(Date.now() / 1000);
  const offset = hours * 3600;
  return { name, dayStart: Math.floor((now + offset) / 86400) * 86400 - offset };
}

/**
 * Harness lines for samples every ten seconds on one window from `from`, the
 * last one five seconds before `to`: a stretch ended by a gap is credited one
 * sampling period after its last sample, so it ends at `to` exactly.
 */
export function samples(program, title, location, from, to) {
  const times = [];
  for (let t = from; t < to - 5; t += 10) times.push(t);
  times.push(to - 5);
  return times.flatMap((t) => [`@now ${t}`, `@observe ${JSON.stringify({ program, title, location, idle: 0 })}`]);
}

/**
 * Prepares `home` for the program as a user who has signed in to one
 * business and agreed to be noted; gives back the environment to run it with.
 */
export function signedInHome(home) {
  mkdirSync(join(home, "runtime"), { mode: 0o700 });
  const env = { HOME: home, XDG_CONFIG_HOME: join(home, "config"), TIDEMARK_API: "http://127.0.0.1:9", TIDEMARK_NO_AUTOSTART: "1" };
  execFileSync(harness, ["--data-dir", join(home, "data", "com.marrowfen.tidemark")], {
    input: `@session ${JSON.stringify({ token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}\naccept_consent\t{}\n`,
    env: { ...process.env, ...env },
  });
  return env;
}
