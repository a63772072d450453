// Shared pieces of the tests that drive the real program: its files, a
// virtual display, free ports, starting the program with its DevTools
// endpoint open and finding its page there, and stopping it again.
import assert from "node:assert/strict";
import { execFile, execFileSync, spawn } from "node:child_process";
import { EventEmitter } from "node:events";
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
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

/**
 * Polls `check` every 100 ms until it gives a true value, which it resolves
 * with; fails after `ms`, or at once, saying why, when a process the suite
 * depends on has died (see `watch`).
 */
export async function until(check, what, ms = 30000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    const dead = death();
    if (dead) {
      // It may be what the test waited for.
      const last = await check();
      if (last) return last;
      assert.fail(`waited in vain: ${what}: ${dead}`);
    }
    assert.ok(Date.now() < end, `waited in vain: ${what}`);
    await sleep(100);
  }
}

/**
 * The processes of this suite that its waits depend on (the display, the
 * window manager, the fake server, the program), each with the name a
 * failure gives it and a function that gives the end of its output.
 */
const watched = new Set();

/**
 * Watches `child`: when it ends without having been asked to (by its `kill`),
 * every wait fails at once with how it ended and the end of its output,
 * instead of at its time limit. `quietEnd` says whether an end is no fault
 * (say, a program that quits in order); a child that was asked to end, or
 * ended so, is dropped from the watch. Gives back `child`.
 */
export function watch(child, name, output = () => "", { quietEnd = () => false } = {}) {
  let how = null;
  let asked = false;
  const entry = {
    name,
    died: () => {
      if (how === null || asked) return null;
      const said = output().trim();
      return `${name} ended (${how})${said ? `; its last output:\n${said}` : " without a word"}`;
    },
  };
  const kill = child.kill.bind(child);
  child.kill = (...args) => {
    asked = true;
    return kill(...args);
  };
  watched.add(entry);
  child.once("exit", (code, signal) => {
    how = signal ? `signal ${signal}` : `exit code ${code}`;
    if (asked || quietEnd(code, signal)) watched.delete(entry);
  });
  return child;
}

/** The processes below `pid` (its children, theirs, and so on), as /proc lists them now. */
export function processesBelow(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // Gone meanwhile.
    }
  }
  const below = [];
  const walk = (p) => {
    for (const child of children.get(p) ?? []) {
      below.push(child);
      walk(child);
    }
  };
  walk(pid);
  return below;
}

/** The lines a child has written to `stream` so far, filled in as they come. */
export function lines(stream) {
  const seen = [];
  let text = "";
  stream.setEncoding("utf8");
  stream.on("data", (d) => {
    text += d;
    const parts = text.split("\n");
    text = parts.pop();
    seen.push(...parts);
  });
  return seen;
}

/**
 * A session bus of its own, in `folder`, that starts no service, so that no
 * desktop portal installed on the machine can take a name a stand-in needs
 * or answer where none should: the daemon and its address.
 */
export async function startPrivateBus(folder) {
  const config = join(folder, "bus.conf");
  writeFileSync(
    config,
    '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n' +
      '<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth><policy context="default">' +
      '<allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n',
  );
  const bus = spawn("dbus-daemon", [`--config-file=${config}`, "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  const said = lines(bus.stdout);
  watch(bus, "dbus-daemon");
  const address = await until(() => said[0], "the private session bus's address");
  return { bus, address };
}

/** Why a wait cannot end well: how the first watched process that died ended, and what it said; null while all live. */
export function death() {
  for (const e of watched) {
    const why = e.died();
    if (why) return why;
  }
  return null;
}

/** Keeps the last `limit` characters that `stream` gives; returns a function that reads them. */
function keepTail(stream, limit = 4000) {
  let text = "";
  stream?.setEncoding("utf8");
  stream?.on("data", (d) => {
    text = (text + d).slice(-limit);
  });
  return () => text;
}

/** The last `limit` characters of the file at `path`, or "" when it cannot be read. */
function fileTail(path, limit = 4000) {
  try {
    return readFileSync(path, "utf8").slice(-limit);
  } catch {
    return "";
  }
}

/**
 * Starts the stand-in business server `binary` (or another stand-in server
 * that prints its base address first, with `args`, called `name` in
 * failures); resolves with the process and its base address. One that ends
 * before it gives its address is started once more, and said so; a second
 * such end fails with how it ended and what it wrote. The server is watched
 * (see `watch`) until it is ended.
 */
export async function startFakeServer(binary, args = [], name = "the fake server") {
  for (let attempt = 1; ; attempt++) {
    const server = spawn(binary, args, { stdio: ["ignore", "pipe", "pipe"] });
    const output = keepTail(server.stderr);
    const base = await new Promise((resolve) => {
      let text = "";
      server.stdout.on("data", (d) => {
        text += d;
        if (text.includes("\n")) resolve(text.split("\n")[0].trim());
      });
      server.once("exit", (code, signal) => resolve({ how: signal ? `signal ${signal}` : `exit code ${code}` }));
    });
    if (typeof base === "string") return { server: watch(server, name, output), base };
    const why = `${name} ended (${base.how}) before it gave its address: ${output().trim() || "it said nothing"}`;
    if (attempt === 2) throw new Error(why);
    console.error(`${why}; started again`);
  }
}

/**
 * Starts an Xvfb on a number of its own. Left to pick one itself, the server
 * takes the lowest number it can listen on, even while a server that another
 * test is ending still answers there: a window manager or program started on
 * the new display could reach the old one. A number given is refused while
 * any server holds it, and tests running side by side start from different
 * ones. The server is watched (see `watch`) until it is ended.
 */
export async function startXvfb() {
  const first = 650 + Math.floor(Math.random() * 500);
  let last = "";
  for (let n = first; n < first + 50; n++) {
    const started = await startXvfbOn(n);
    if (started.display) return started;
    last = started.why;
  }
  throw new Error(`Xvfb found no free display; the last one tried: ${last}`);
}

function startXvfbOn(number) {
  const xvfb = spawn("Xvfb", [`:${number}`, "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  const output = keepTail(xvfb.stderr);
  return new Promise((resolve) => {
    let text = "";
    // A busy machine may take long to start it, but not this long.
    const timer = setTimeout(() => xvfb.kill("SIGKILL"), 60000);
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (!text.includes("\n")) return;
      clearTimeout(timer);
      const display = `:${text.trim()}`;
      resolve({ display, process: watch(xvfb, `Xvfb ${display}`, output) });
    });
    xvfb.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ why: `Xvfb :${number} ended (${signal ? `signal ${signal}` : `exit code ${code}`}): ${output().trim()}` });
    });
  });
}

const execText = (argv, env) =>
  new Promise((resolve) => {
    execFile(argv[0], argv.slice(1), { env, encoding: "utf8", timeout: 10000 }, (error, stdout) => resolve(error ? "" : stdout));
  });

/**
 * Whether a window manager manages the display that `env` names: the root
 * window names its check window, and that window, which the manager keeps
 * for as long as it runs, names itself. A manager that died leaves the
 * root's property behind, naming a window that is gone.
 */
async function managed(env) {
  const id = /window id # (0x[0-9a-f]+)/i.exec(await execText(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env))?.[1];
  return Boolean(id) && (await execText(["xprop", "-id", id, "_NET_SUPPORTING_WM_CHECK"], env)).includes(id);
}

/**
 * A window manager kept running on a display: it behaves as one child
 * process would (`kill`, `exitCode`, `signalCode`, an "exit" event once it
 * has been ended), so `tearDown` and `ended` take it as they take others.
 */
class WindowManager extends EventEmitter {
  constructor(xvfb, argv, env) {
    super();
    this.xvfb = xvfb;
    this.argv = argv;
    this.env = env;
    this.stopped = false;
    this.restarts = 0;
    this.gaveUp = null;
    this.child = null;
    this.output = () => "";
    // Seen by `until` as a watched process that died: the manager is gone for good.
    this.entry = { name: argv[0], died: () => this.gaveUp };
    watched.add(this.entry);
  }

  get exitCode() {
    return this.stopped ? (this.child?.exitCode ?? null) : null;
  }

  get signalCode() {
    return this.stopped ? (this.child?.signalCode ?? null) : null;
  }

  get pid() {
    return this.child?.pid;
  }

  spawn() {
    const child = spawn(this.argv[0], this.argv.slice(1), { stdio: ["ignore", "pipe", "pipe"], env: this.env });
    this.child = child;
    const out = keepTail(child.stdout);
    const err = keepTail(child.stderr);
    this.output = () => (out() + err()).trim();
    child.once("exit", (code, signal) => this.exited(signal ? `signal ${signal}` : `exit code ${code}`));
  }

  /** Resolves once the manager manages the display; fails with the reason when it gave up or took longer than `ms`. */
  async managing(ms = 60000) {
    const end = Date.now() + ms;
    while (!(await managed(this.env))) {
      if (this.gaveUp) throw new Error(this.gaveUp);
      if (Date.now() > end) {
        throw new Error(`${this.argv[0]} has not managed ${this.xvfb.display} within ${ms / 1000} s; its output: ${this.output() || "none"}`);
      }
      await sleep(100);
    }
  }

  async exited(how) {
    if (this.stopped) {
      this.emit("exit", this.child.exitCode, this.child.signalCode);
      return;
    }
    const said = this.output() || "it said nothing";
    // A manager ends as soon as its display does, often before the
    // display's own end has been seen here: ask the display.
    const display = this.xvfb.process;
    const displayLives = (await execText(["xprop", "-root", "-len", "0", "WM_NAME"], this.env)) !== "";
    if (this.stopped) return;
    if (!displayLives || display.exitCode !== null || display.signalCode !== null) {
      this.gaveUp = `${this.argv[0]} ended (${how}) with its display; its output: ${said}`;
    } else if (this.restarts >= 3) {
      this.gaveUp = `${this.argv[0]} ended (${how}) again after ${this.restarts} new starts; its output: ${said}`;
    } else {
      this.restarts++;
      console.error(`${this.argv[0]} ended (${how}); started again. Its output: ${said}`);
      this.spawn();
    }
  }

  kill(signal = "SIGTERM") {
    this.stopped = true;
    watched.delete(this.entry);
    if (this.exitCode !== null || this.signalCode !== null) return false;
    return this.child.kill(signal);
  }
}

/**
 * Starts a window manager (openbox unless `argv` names another) on the
 * display of `xvfb` (as `startXvfb` gives it) and resolves with it once it
 * manages the display. When it ends while the display lives, it is started
 * again, and the test's output says how it ended and what it wrote; when it
 * ends with its display, or keeps ending, every wait fails with that reason.
 */
export async function startWindowManager(xvfb, { argv = ["openbox"], env = {} } = {}) {
  const wm = new WindowManager(xvfb, argv, { ...process.env, ...env, DISPLAY: xvfb.display });
  try {
    wm.spawn();
    await wm.managing();
  } catch (e) {
    wm.kill("SIGKILL");
    throw e;
  }
  return wm;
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
 * DevTools port, the start time and the environment it was given. Its error
 * output goes to `home`/tidemark.log; until it is ended, a wait fails at once
 * when it crashes or ends with an error (see `watch`). With `network` false
 * the page's requests are not followed (see `connect`).
 */
export async function launch(home, display, env = {}, { program: binary = program, network = true } = {}) {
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
  const log = join(home, "tidemark.log");
  const logFd = openSync(log, "a", 0o600);
  const child = spawn(binary, [], { stdio: ["ignore", "ignore", logFd], env: spawnEnv });
  closeSync(logFd);
  watch(child, "the program", () => fileTail(log), { quietEnd: (code) => code === 0 });
  try {
    return { child, started, port, spawnEnv, ...(await connect(port, { network })) };
  } catch (e) {
    child.kill("SIGTERM");
    await ended(child);
    throw e;
  }
}

/**
 * Connects to the program's DevTools endpoint and finds its page; fails at
 * once, saying why, when a watched process (the program among them) died.
 * With `network` false the page's requests are not followed: while they
 * are, the page's process keeps a copy of each answer it read for DevTools
 * (2 MiB more with each assignment on a day of 5,000 stretches), which a
 * measure of the window's memory must leave out.
 */
export async function connect(port, { network = true } = {}) {
  let browser = null;
  const alive = (what) => {
    const dead = death();
    if (dead) assert.fail(`${what}: ${dead}`);
  };
  // The window has a process of its own, started once the program is up.
  for (let i = 0; i < 1200 && !browser; i++) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, networkEnabled: network });
    } catch {
      alive("the program's DevTools endpoint did not come up");
      await sleep(50);
    }
  }
  assert.ok(browser, "the program's DevTools endpoint did not come up");
  let page = null;
  for (let i = 0; i < 300 && !page; i++) {
    page = (await browser.pages()).find((p) => p.url().startsWith("tidemark://app/")) ?? null;
    if (!page) {
      alive("the program's page did not load");
      await sleep(50);
    }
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

/** The pixels of a picture's data address, as the page's own canvas decodes them: its width, height and RGBA bytes. */
export function pixelsOf(page, url) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const context = canvas.getContext("2d");
    context.drawImage(img, 0, 0);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return { width: canvas.width, height: canvas.height, rgba: Array.from(data) };
  }, url);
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
export const afternoonZone = () => zoneAtHour(14);

/** A fixed-offset zone in which it is now `hour` o'clock, as near as the zones reach. */
export function zoneAtHour(hour) {
  const hours = Math.max(-12, Math.min(14, hour - new Date().getUTCHours()));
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

/** Runs the X tool `name` of /usr/bin on `display`; its output, trimmed, or "" when it failed. */
export function xTool(display, name, ...args) {
  try {
    return execFileSync(join("/usr/bin", name), args.map(String), {
      env: { ...process.env, DISPLAY: display },
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  } catch {
    return "";
  }
}

/** Where window `id` of `display` is on the screen and its size, as xwininfo gives them. */
export function windowGeometry(display, id) {
  const info = xTool(display, "xwininfo", "-id", id);
  const n = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)?.[1]);
  return { x: n("Absolute upper-left X"), y: n("Absolute upper-left Y"), w: n("Width"), h: n("Height") };
}

/** The window manager's frame around window `id` of `display` (its ancestor whose parent is the root), as `windowGeometry` gives it. */
export function frameGeometry(display, id) {
  for (let up = 0; up < 5; up++) {
    const parent = /Parent window id: (0x[0-9a-f]+)( \(the root window\))?/.exec(xTool(display, "xwininfo", "-id", id, "-children"));
    if (!parent || parent[2]) break;
    id = parent[1];
  }
  return windowGeometry(display, id);
}
