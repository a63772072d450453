// How soon the window answers what a user does, measured from the X input
// event to the screen: the real program on a display of its own with openbox,
// driven with real pointer, wheel and key events through XTest by
// build/bin/latency_probe, which reads the window's pixels through shared
// memory every 1.5 ms. Each interaction is timed to its first changed pixel
// (goal 100 ms) and to the moment the picture stops changing (goal 200 ms),
// REPEAT times (5); printed are each interaction's median and worst, and the
// median's ratio to the goal (below 1 meets it). Three parts:
//
// - a prepared day of eleven tiles at 1280x800 and 1040x760 in both schemes;
//   every step changes what the user's step changes (an assigned tile is a
//   tile that was not on that client, each key in the rule editor's empty
//   field brings a new preview, timed on its own as "key to preview");
// - the same at 1280x800 with half the machine's CPUs kept busy by spinners
//   that stop by themselves ("loaded");
// - three big days, each in a program started afresh: the month of 2,000
//   stretches a day and 200 rules that the other benchmarks share, its last
//   day moved to today ("the heavy day"); a day of 2,000 stretches of 30 s,
//   each with a title of its own over eight programs, and 200 rules ("the
//   busy day", also opened with half the CPUs busy); and a day of 5,000
//   stretches of 15 s. Each is opened from the Week, once as the first open
//   after the start and then again; "first tiles" is when the first tile's
//   place first shows the tile as it is drawn in the end (the probe keeps
//   that picture beforehand), not the blank page before it. Then scrolled by
//   the wheel and by whole pages, and one tile assigned; the window's memory
//   (its processes' PSS) with each day open is set against the day of
//   eleven tiles.
//
// The window's memory is also followed through each program's runs: after
// each scene, and at the end once more after a garbage collection of the
// page's script heap, so that a cache that stops growing can be told from
// a leak.
//
//   node bench/latency.mjs [--repeat N] [--only TEXT] [--bin DIR] [--verbose]
//
// --bin runs another build of the program (its bin folder); --only runs the
// interactions whose names hold TEXT ("loaded", "heavy day", "assign");
// --verbose prints every run. LATENCY_PROBE_TRACE=1 also prints, for each
// run, when the screen changed and where: what holds an interaction past its
// first change.
//
// The program's DevTools endpoint finds the controls, sets the scheme and
// hides the text caret (its blink would never let the screen settle); it is
// not used while an input is timed. Needs `make` to have built everything.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import {
  afternoonZone,
  binDir,
  fakeServer,
  launch,
  processesBelow,
  runHarness,
  samples,
  sleep,
  startFakeServer,
  startXvfb,
  stop,
  tearDown,
  zoneAtHour,
} from "../tests/e2e/desktop.mjs";

const GOAL = { first: 100, settled: 200 };
// Opening the heavy day: the window answers the click at once, its first
// tiles are there within a second.
const HEAVY_OPEN_GOAL = { first: 100, settled: 1000 };
const FIRST_TILES_GOAL = { first: 1000, settled: 1000 };
// Opened again, or with half the CPUs busy.
const FIRST_TILES_AGAIN_GOAL = { first: 300, settled: 300 };
const FIRST_TILES_LOADED_GOAL = { first: 1500, settled: 1500 };
// The window's memory with a big day open, against the day of eleven tiles.
const MEMORY_GOAL = 1.5;
const SIZES = [
  [1280, 800],
  [1040, 760],
];
const SCHEMES = ["light", "dark"];
const QUIET_MS = 300;
const LIMIT_MS = 4000;
// The loaded part: half the CPUs spin, each spinner ending by itself after
// this long at the latest.
const SPINNERS = Math.max(1, Math.floor(availableParallelism() / 2));
const SPIN_LIMIT_MS = 20 * 60 * 1000;

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const REPEAT = Number(option("--repeat", process.env.LATENCY_REPEAT ?? 5));
const ONLY = option("--only", null);
const BIN = option("--bin", binDir);
const VERBOSE = args.includes("--verbose");

/** The probe on the display: one command a line, one answer a line. */
function startProbe(display) {
  const child = spawn(join(binDir, "latency_probe"), [], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on("line", (l) => waiting.shift()?.(l));
  const ask = (line) =>
    new Promise((resolve, reject) => {
      waiting.push((answer) => (answer.startsWith("error") ? reject(new Error(`${line}: ${answer}`)) : resolve(answer)));
      child.stdin.write(line + "\n");
    });
  return {
    process: child,
    ask,
    still: () => ask(`still ${QUIET_MS} ${LIMIT_MS}`),
    /**
     * The region's first and settled change, and the focus's when one is set
     * (`focus`); settled once the picture held still for `quiet` ms.
     */
    async time(line, quiet = QUIET_MS, limit = LIMIT_MS) {
      await ask(`still ${quiet} ${limit}`);
      const [, ...numbers] = (await ask(`time ${line}`)).split(" ");
      const pair = (first, settled) => (first === undefined ? undefined : first === "-" ? null : { first: Number(first), settled: Number(settled) });
      const target = numbers[4] === undefined || numbers[4] === "-" ? null : Number(numbers[4]);
      return { all: pair(numbers[0], numbers[1]), focus: pair(numbers[2], numbers[3]), target };
    },
  };
}

/** Harness lines that sign the benchmark's user in and take their consent at `now`. */
const signedIn = (now) => [
  `@session ${JSON.stringify({ token: "bench-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}`,
  `@now ${now}`,
  "accept_consent\t{}",
];

function runOrFail(dataDir, env, lines, what) {
  const refused = runHarness(dataDir, env, lines).filter((a) => !a.startsWith("ok"));
  if (refused.length) throw new Error(`${what}:\n${refused.join("\n")}`);
}

/**
 * A day of eleven tiles over six programs, each suggested by a rule (a
 * stretch that no rule suggests joins its suggested neighbours' tile), the
 * first three put on their clients.
 */
function prepareDay(dataDir, env, zone) {
  const at = (h, m) => zone.dayStart + h * 3600 + m * 60;
  const stretches = [
    ["Editor", "Quarterly report.odt", null],
    ["chromium", "Invoices - Acme", "https://acme.example/invoices"],
    ["Terminal", "make test", null],
    ["Mail", "Inbox", null],
    ["Editor", "Budget.ods", null],
    ["chromium", "Tickets - Bluebird", "https://bluebird.example/tickets"],
    ["Terminal", "git log", null],
    ["Mail", "Acme: planning", null],
    ["Editor", "Notes.txt", null],
    ["Calls", "Bluebird weekly", null],
    ["chromium", "Docs - Acme", "https://acme.example/docs"],
  ];
  runOrFail(
    dataDir,
    env,
    [...signedIn(at(7, 55)), ...stretches.flatMap(([program, title, location], i) => samples(program, title, location, at(8, i * 25), at(8, i * 25 + 25)))],
    "the day could not be prepared",
  );
  const clients = JSON.parse(runHarness(dataDir, env, ["clients\t{}"])[0].split("\t")[1]);
  const id = (name) => clients.find((c) => c.name === name).id;
  const rules = [
    ["location", "acme.example", "Acme"],
    ["location", "bluebird.example", "Bluebird"],
    ["program", "Editor", "Admin"],
    ["program", "Terminal", "Other"],
    ["program", "Mail", "Meetings"],
    ["program", "Calls", "Bluebird"],
  ];
  for (const [kind, pattern, client] of rules) {
    runOrFail(dataDir, env, [`save_rule\t${JSON.stringify({ rule: { kind, pattern, clientId: id(client) } })}`], `the rule ${pattern} could not be saved`);
  }
  // The first three tiles are on their clients already, as in a day half looked over.
  for (const [i, client] of [[0, "Admin"], [1, "Acme"], [2, "Other"]]) {
    const ranges = [{ from: at(8, i * 25), to: at(8, i * 25 + 25) }];
    runOrFail(dataDir, env, [`assign\t${JSON.stringify({ dayStart: zone.dayStart, ranges, clientId: id(client), projectId: null })}`], `tile ${i} could not be put on ${client}`);
  }
}

/** The heavy day: the shared month of heavy use, its last day today from 01:00 on. */
function prepareHeavyDay(dataDir, env, zone) {
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  execFileSync(join(binDir, "latency_heavy_day"), [join(dataDir, "tidemark.db"), String(zone.dayStart), "3600"], { stdio: "inherit" });
  runOrFail(dataDir, env, signedIn(Math.floor(Date.now() / 1000)), "the heavy day could not be signed in");
}

const BUSY_PROGRAMS = ["Editor", "chromium", "Terminal", "Mail", "Calls", "Files", "Sheets", "Viewer"];

/**
 * A busy day as a user makes it: `count` stretches of `secs` seconds from
 * 00:10, nearly each with a title of its own, over eight programs, and 200
 * rules by title words that catch about half of them.
 */
const prepareBusyDay = (count, secs) => (dataDir, env, zone) => {
  const from = zone.dayStart + 600;
  const lines = [...signedIn(from - 60)];
  for (let i = 0; i < count; i++) {
    const at = from + i * secs;
    lines.push(...samples(BUSY_PROGRAMS[i % BUSY_PROGRAMS.length], `Report ${i} for case${i % 400}x`, null, at, at + secs));
  }
  runOrFail(dataDir, env, lines, "the busy day could not be prepared");
  const clients = JSON.parse(runHarness(dataDir, env, ["clients\t{}"])[0].split("\t")[1]);
  const rules = Array.from({ length: 200 }, (_, k) => {
    const rule = { kind: "titleKeyword", pattern: `case${k}x`, clientId: clients[k % clients.length].id };
    return `save_rule\t${JSON.stringify({ rule })}`;
  });
  // A few at a time: each answer lists every rule saved so far.
  for (let i = 0; i < rules.length; i += 10) runOrFail(dataDir, env, rules.slice(i, i + 10), "the busy day's rules could not be saved");
};

/**
 * A figure of /proc's smaps_rollup summed over the processes the program
 * started (its window), in MiB: the proportional set size by default.
 */
function windowMemory(pid, field = "Pss") {
  const pattern = new RegExp(`^${field}:\\s+(\\d+)`, "m");
  let kib = 0;
  for (const child of processesBelow(pid)) {
    try {
      kib += Number(pattern.exec(readFileSync(`/proc/${child}/smaps_rollup`, "utf8"))?.[1] ?? 0);
    } catch {
      // Gone meanwhile.
    }
  }
  return kib / 1024;
}

/** Where an element's middle lies on the screen; `find` runs in the page. */
async function spot(page, origin, find, arg) {
  const r = await page.evaluate(
    (src, a) => {
      const el = new Function("a", `return (${src})(a)`)(a);
      if (!el) return null;
      // In the middle of the window, clear of the sticky bars.
      el.scrollIntoView({ block: "center" });
      const b = el.getBoundingClientRect();
      return { x: b.left + Math.min(b.width / 2, 40), y: b.top + b.height / 2 };
    },
    find.toString(),
    arg,
  );
  if (!r) throw new Error(`nothing found for ${find}: ${await page.evaluate(() => document.querySelectorAll(".tile").length + " tiles " + document.body.innerText.slice(0, 300))}`);
  return { x: Math.round(origin.x + r.x), y: Math.round(origin.y + r.y) };
}

/** An element's rectangle on the screen, cut to the window, for the probe's focus; it is not scrolled. */
async function rectOf(page, origin, find) {
  const r = await page.evaluate((src) => {
    const el = new Function(`return (${src})()`)();
    if (!el) return null;
    const b = el.getBoundingClientRect();
    const left = Math.max(0, b.left);
    const top = Math.max(0, b.top);
    return { x: left, y: top, w: Math.min(innerWidth, b.right) - left, h: Math.min(innerHeight, b.bottom) - top };
  }, find.toString());
  if (!r || r.w < 4 || r.h < 4) throw new Error(`no place on screen for ${find}`);
  return { x: Math.ceil(origin.x + r.x), y: Math.ceil(origin.y + r.y), w: Math.floor(r.w), h: Math.floor(r.h) };
}

// A button by its name, the whole name or else its start ("Recycle bin (2)").
const byText = (t) => {
  const named = [...document.querySelectorAll("button")].map((b) => [b, b.getAttribute("aria-label") ?? b.textContent.trim()]);
  return (named.find(([, n]) => n === t) ?? named.find(([, n]) => n.startsWith(t)))?.[0];
};

/** Moving the pointer and clicking, for the untimed steps around the timed ones. */
function hands(page, probe, origin) {
  const moveTo = async (find, arg) => {
    const p = await spot(page, origin, find, arg);
    await probe.ask(`move ${p.x} ${p.y}`);
  };
  const clickOn = async (find, arg) => {
    await moveTo(find, arg);
    await probe.ask("click");
    await probe.still();
  };
  return { moveTo, clickOn, tab: (name) => clickOn(byText, name) };
}

/**
 * The interactions on the day of eleven tiles: `ready` brings the window to
 * the state before the input (not timed), `input` is the probe's timed
 * command, `after` undoes it. A step with a `focus` (a rectangle of the
 * screen) also times that rectangle, as the row `focusName`. `turns` counts
 * across scenes and parts, so that no scene repeats what an earlier one did.
 */
function interactions(page, probe, origin, turns) {
  const { moveTo, clickOn, tab } = hands(page, probe, origin);
  // Escape until no dialog or drawer is left: the first one only leaves a
  // drawer's field.
  const escape = async () => {
    for (let i = 0; i < 3 && (i === 0 || (await page.$(".scrim, .drawer"))); i++) {
      await probe.ask("key Escape");
      await probe.still();
    }
  };
  const open = (name, tabName = "Today") => ({
    ready: async () => {
      await tab(tabName);
      await moveTo(byText, name);
    },
    input: "click",
    after: escape,
  });
  let dragFrom = null;
  let assigned = null;
  const openEditor = async () => {
    if (await page.$("[role=dialog]")) return;
    await tab("Rules");
    await clickOn(byText, "New rule");
  };
  return {
    "tab Today → Week": { ready: async () => { await tab("Today"); await moveTo(byText, "Week"); }, input: "click" },
    "tab Week → Today": { ready: async () => { await tab("Week"); await moveTo(byText, "Today"); }, input: "click" },
    "open the rule editor": open("New rule", "Rules"),
    // The condition's field is emptied first, so that each key brings a new
    // preview, as the first key of a rule does.
    "one key typed in the rule editor": {
      ready: async () => {
        await openEditor();
        await clickOn(() => document.querySelector("[role=dialog] input[aria-label='Condition: text']"));
        await probe.ask("key ctrl+a");
        await probe.ask("key BackSpace");
        await probe.still();
      },
      input: "key e",
      focus: () =>
        rectOf(page, origin, () => {
          const preview = document.querySelector("[role=dialog] .rule-preview");
          preview?.scrollIntoView({ block: "nearest" });
          return preview;
        }),
      focusName: "key to preview in the rule editor",
    },
    "close the rule editor": { ready: openEditor, input: "key Escape" },
    "open Add time": open("Add time"),
    "open the recycle bin": open("Recycle bin"),
    "open the search dialog": { ready: async () => { await tab("Today"); await moveTo(() => document.querySelector(".search-button")); }, input: "click", after: escape },
    "open the session drawer": {
      ready: async () => { await tab("Today"); await moveTo(() => document.querySelector(".tile [aria-label^='Details for']")); },
      input: "click",
      after: escape,
    },
    "open the Why dialog": {
      ready: async () => { await tab("Today"); await moveTo(() => [...document.querySelectorAll(".tile button")].find((b) => b.textContent.trim() === "Why?")); },
      input: "click",
      after: escape,
    },
    // A tile on no client yet, so that the click changes it (and it snaps);
    // taken off again afterwards, so that there is always one. Before Confirm
    // day: the button waits for some time on a client.
    "assign a tile by clicking a client": {
      ready: async () => {
        await tab("Today");
        const turn = turns.assign++;
        await page.waitForFunction(() => !!document.querySelector(".tile:not(.assigned):not(.confirmed)"), { timeout: 10000, polling: 50 });
        const tile = (n) => {
          const open = [...document.querySelectorAll(".tile:not(.assigned):not(.confirmed)")];
          return open[n % open.length];
        };
        assigned = await page.evaluate((src, n) => new Function("n", `return (${src})(n)`)(n).querySelector(".tile-check").getAttribute("aria-label").replace(/^Select /, ""), tile.toString(), turn);
        await clickOn((r) => document.querySelector(`.tile-check[aria-label="Select ${r}"]`).closest(".tile").querySelector(".tile-time"), assigned);
        await moveTo((n) => [...document.querySelectorAll(".client-button")].filter((b) => !b.closest(".client-chip-row"))[n % 2], turn);
      },
      input: "click",
      // A tile given the client its neighbour has joins it, so its range
      // grows: the tile that keeps the range's start or end is the one.
      after: async () => {
        await clickOn((r) => {
          const [from, to] = r.split(" to ");
          const buttons = [...document.querySelectorAll('[aria-label^="Unassign "]')];
          const range = (b) => b.getAttribute("aria-label").replace(/^Unassign /, "");
          return buttons.find((b) => range(b) === r) ?? buttons.find((b) => range(b).startsWith(`${from} to `) || range(b).endsWith(` to ${to}`));
        }, assigned);
      },
    },
    "open Confirm day": {
      ready: async () => { await tab("Today"); await moveTo(() => document.querySelector(".confirm-button")); },
      input: "click",
      after: escape,
    },
    "one key typed in Find a client": {
      ready: async () => { await tab("Today"); await clickOn(() => document.querySelector(".dock-find")); },
      input: "key b",
      after: async () => { await probe.ask("key BackSpace"); await probe.still(); },
    },
    "a drag's first movement": {
      ready: async () => {
        await tab("Today");
        const p = await spot(page, origin, () => document.querySelectorAll(".tile")[2].querySelector(".tile-time"));
        await probe.ask(`move ${p.x} ${p.y}`);
        await probe.ask("down");
        await probe.still();
        dragFrom = p;
      },
      input: () => `move ${dragFrom.x + 24} ${dragFrom.y + 12}`,
      after: async () => {
        await probe.ask(`move ${dragFrom.x + 60} ${dragFrom.y + 30}`);
        await probe.ask("up");
        await escape();
      },
    },
  };
}

// The Week's row of today, by its place in the Monday-to-Sunday list.
const todayInWeek = () => document.querySelectorAll(".week-screen .week-rows")[0]?.querySelectorAll(".week-row button")[(new Date().getDay() + 6) % 7];

/**
 * A big day's interactions: opening it from the Week (timed also to the
 * first frame that shows its first tiles: `firstTiles`, a rectangle whose
 * picture the probe keeps), scrolling it from a different place each run,
 * and assigning one tile. `ready` gets the run's number.
 */
function heavyInteractions(page, probe, origin, area, firstTiles, day, turns) {
  const { moveTo, tab } = hands(page, probe, origin);
  const tiles = async () => {
    await page.waitForFunction(() => document.querySelectorAll(".kept-tab:not([hidden]) .tile").length > 0, { timeout: 60000, polling: 50 });
    await probe.still();
  };
  // Somewhere else in the day each run, the pointer over the tiles.
  const somewhere = async (run) => {
    await page.evaluate((f) => window.scrollTo(0, f * (document.documentElement.scrollHeight - innerHeight)), ((run + 0.5) / REPEAT) * 0.9);
    await probe.ask(`move ${Math.round(origin.x + area.width * 0.3)} ${Math.round(origin.y + area.height * 0.6)}`);
    await probe.still();
  };
  const assign = interactions(page, probe, origin, turns)["assign a tile by clicking a client"];
  return {
    [`open ${day} from the Week`]: {
      ready: async () => {
        await tab("Week");
        await page.waitForFunction((src) => !!new Function(`return (${src})()`)(), { timeout: 60000, polling: 50 }, todayInWeek.toString());
        await moveTo(todayInWeek);
      },
      input: "click",
      focus: async () => firstTiles,
      focusName: `${day}: first tiles`,
      goal: HEAVY_OPEN_GOAL,
      focusGoal: FIRST_TILES_AGAIN_GOAL,
      // A frame of "Loading" and then seconds of work on the page without a
      // frame must not pass for a settled picture.
      quiet: 2500,
      limit: 15000,
      after: tiles,
    },
    // Leaving a big day must not hold up the next click.
    [`leave ${day} for the Week`]: {
      ready: async () => {
        await tab("Today");
        await moveTo(byText, "Week");
      },
      input: "click",
    },
    [`scroll ${day}: a wheel step`]: { ready: somewhere, input: "wheel down" },
    [`scroll ${day}: Page Down`]: { ready: somewhere, input: "key Next" },
    [`scroll ${day}: End`]: {
      ready: async () => {
        await page.evaluate(() => window.scrollTo(0, 0));
        await probe.still();
      },
      input: "key End",
    },
    [`assign a tile on ${day}`]: {
      ...assign,
      ready: async () => {
        await page.evaluate(() => window.scrollTo(0, 0));
        await assign.ready();
      },
    },
  };
}

/** Clicks a tab through the page, not the pointer: for untimed steps that must leave the pointer where it is. */
const showTab = (page, name) => page.evaluate((n) => [...document.querySelectorAll(".tab")].find((b) => b.textContent === n).click(), name);

/**
 * The picture of the big day's first tiles as an open from the Week leaves
 * them: the day at its top, the pointer where the Week's row of today is.
 * The probe keeps it; gives the rectangle, marked as having a target.
 */
async function keepFirstTiles(page, probe, origin) {
  await showTab(page, "Week");
  await page.waitForFunction((src) => !!new Function(`return (${src})()`)(), { timeout: 60000, polling: 50 }, todayInWeek.toString());
  const p = await spot(page, origin, todayInWeek);
  await probe.ask(`move ${p.x} ${p.y}`);
  await showTab(page, "Today");
  await page.waitForFunction(() => document.querySelectorAll(".kept-tab:not([hidden]) .tile").length > 0, { timeout: 60000, polling: 50 });
  await page.evaluate(() => window.scrollTo(0, 0));
  await probe.still();
  const r = await rectOf(page, origin, () => document.querySelector(".kept-tab:not([hidden]) .tile"));
  await probe.ask(`focus ${r.x} ${r.y} ${r.w} ${r.h}`);
  await probe.ask("target");
  await probe.ask("focus off");
  await showTab(page, "Week");
  await probe.still();
  return { ...r, target: true };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

/** The window's client area on the screen, moved to the top left and sized. */
function placeWindow(display, width, height) {
  const env = { ...process.env, DISPLAY: display };
  const ids = execFileSync("xdotool", ["search", "--sync", "--onlyvisible", "--name", "Tidemark$"], { env, encoding: "utf8", timeout: 20000 })
    .trim()
    .split("\n");
  const id = ids[ids.length - 1];
  execFileSync("xdotool", ["windowsize", id, String(width), String(height), "windowmove", id, "0", "0"], { env });
  // The window manager may take a moment on a busy machine: read until the size holds.
  let area = null;
  for (let i = 0; i < 40 && !(area?.width === width && area?.height === height); i++) {
    if (i > 0) execFileSync("sleep", ["0.05"]);
    const info = execFileSync("xwininfo", ["-id", id], { env, encoding: "utf8" });
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    area = { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
  }
  return area;
}

/** Half the CPUs spinning, each spinner ending by itself after SPIN_LIMIT_MS. */
function startSpinners() {
  const code = `const end = Date.now() + ${SPIN_LIMIT_MS}; while (Date.now() < end) {}`;
  return Array.from({ length: SPINNERS }, () => spawn(process.execPath, ["-e", code], { stdio: "ignore" }));
}

const wanted = (steps, suffix) => Object.entries(steps).some(([name, step]) => [name, step.focusName].some((n) => n && (!ONLY || `${n}${suffix}`.includes(ONLY))));

/** Runs each wanted step REPEAT times in one scene; adds the timings to `results` by row. */
function addRun(results, scene, name, goal, t) {
  if (VERBOSE) console.error(`${scene}  ${name}: ${t ? `${t.first} / ${t.settled} ms` : "no change"}`);
  const row = results.get(name) ?? { goal, runs: [] };
  row.runs.push({ scene, ...(t ?? { first: Infinity, settled: Infinity }) });
  results.set(name, row);
}

/** A focus's time: to the kept target picture when it has one, else to its first and settled change. */
const focusTime = (focus, t) => (focus?.target ? (t.target === null ? null : { first: t.target, settled: t.target }) : t.focus);

/** The inputs timed so far, for the memory's course. */
let inputsTimed = 0;

async function runScene(probe, steps, scene, suffix, results) {
  const record = (name, goal, t) => addRun(results, scene, name, goal, t);
  for (const [name, step] of Object.entries(steps)) {
    if (!wanted({ [name]: step }, suffix)) continue;
    for (let i = 0; i < REPEAT; i++) {
      await step.ready(i);
      const focus = step.focus ? await step.focus() : null;
      if (focus) await probe.ask(`focus ${focus.x} ${focus.y} ${focus.w} ${focus.h}`);
      const input = typeof step.input === "function" ? step.input() : step.input;
      const t = await probe.time(input, step.quiet, step.limit);
      inputsTimed++;
      if (focus) await probe.ask("focus off");
      record(`${name}${suffix}`, step.goal ?? GOAL, t.all);
      if (step.focusName) record(`${step.focusName}${suffix}`, step.focusGoal ?? GOAL, focusTime(focus, t));
      if (step.after) await step.after();
    }
  }
}

async function main() {
  const homes = [];
  const children = [];
  let run = null;
  const results = new Map();
  // The window's memory (MiB) with each day open.
  const memory = new Map();
  // Its course through each program's runs: [when, MiB, anonymous MiB] by
  // day. The anonymous memory is the processes' own: their share of the
  // libraries they map (in the proportional set size) moves as other
  // programs that map them start and end.
  const course = new Map();
  const follow = (day, when) => course.set(day, [...(course.get(day) ?? []), [when, windowMemory(run.child.pid), windowMemory(run.child.pid, "Anonymous")]]);
  const afterScene = (day, scene) => follow(day, `after ${inputsTimed} input${inputsTimed === 1 ? "" : "s"} (${scene})`);
  // A leak in the page's script heap outlives a garbage collection; a cache
  // the heap holds, or memory the engine keeps for reuse, does not grow on.
  const collected = async (page, day) => {
    const cdp = await page.target().createCDPSession();
    await cdp.send("HeapProfiler.collectGarbage");
    await cdp.detach();
    await sleep(1000);
    follow(day, "after a garbage collection");
  };
  const loads = [];
  const load = () => loadavg()[0].toFixed(1);
  try {
    const server = await startFakeServer(fakeServer);
    children.push(server.server);
    const zone = afternoonZone();
    const xvfb = await startXvfb();
    children.unshift(xvfb.process);
    const wm = spawn("openbox", ["--sm-disable"], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: "ignore" });
    children.unshift(wm);
    await sleep(500);
    const probe = startProbe(xvfb.display);
    children.unshift(probe.process);

    /** The program over a data folder made by `prepare`, its window at `size`. */
    const start = async (prepare, where = zone) => {
      const home = mkdtempSync(join(tmpdir(), "tidemark-latency-"));
      homes.push(home);
      mkdirSync(join(home, "runtime"), { mode: 0o700 });
      mkdirSync(join(home, "bin"));
      const env = {
        HOME: home,
        TZ: where.name,
        XDG_CONFIG_HOME: join(home, "config"),
        TIDEMARK_API: server.base,
        TIDEMARK_NO_AUTOSTART: "1",
        ...(process.getuid?.() === 0 ? { QTWEBENGINE_CHROMIUM_FLAGS: "--no-sandbox" } : {}),
      };
      prepare(join(home, "data", "com.marrowfen.tidemark"), env, where);
      // The page's requests are not followed: DevTools would keep a copy of
      // each large reply the page reads, and the window's memory would grow
      // by it as it never does for a user.
      run = await launch(home, xvfb.display, env, { program: join(BIN, "tidemark"), network: false });
      await run.page.waitForFunction(() => !!document.querySelector(".shell"), { timeout: 60000, polling: 50 });
      // A text field's caret blinks every half second: hidden, so that the
      // screen can be seen to settle after a key.
      await run.page.evaluate(() => {
        const sheet = new CSSStyleSheet();
        sheet.replaceSync("* { caret-color: transparent !important; }");
        document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
      });
      return run.page;
    };
    const scene = async (page, [width, height], scheme) => {
      const area = placeWindow(xvfb.display, width, height);
      await probe.ask(`region ${area.x} ${area.y} ${area.width} ${area.height}`);
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      await probe.still();
      return { area, name: `${area.width}x${area.height} ${scheme}` };
    };
    const part = async (label, body) => {
      const from = load();
      await body();
      loads.push(`${label}: ${from} to ${load()}`);
    };

    const turns = { assign: 0 };
    const light = interactions(null, null, null, turns);
    if (wanted(light, "") || wanted(light, " · loaded")) {
      const page = await start(prepareDay);
      await page.waitForFunction(() => document.querySelectorAll(".tile").length >= 11, { timeout: 60000, polling: 50 });
      memory.set("the day of eleven tiles", windowMemory(run.child.pid));
      inputsTimed = 0;
      follow("the day of eleven tiles", "at the start");
      if (wanted(light, ""))
        await part("the day of eleven tiles", async () => {
          for (const size of SIZES)
            for (const scheme of SCHEMES) {
              const s = await scene(page, size, scheme);
              await runScene(probe, interactions(page, probe, s.area, turns), s.name, "", results);
              await probe.ask("key Escape");
              afterScene("the day of eleven tiles", s.name);
            }
        });
      if (wanted(light, " · loaded"))
        await part(`the same with ${SPINNERS} CPUs busy (loaded)`, async () => {
          const spinners = startSpinners();
          children.push(...spinners);
          try {
            for (const scheme of SCHEMES) {
              const s = await scene(page, SIZES[0], scheme);
              await runScene(probe, interactions(page, probe, s.area, turns), s.name, " · loaded", results);
              await probe.ask("key Escape");
              afterScene("the day of eleven tiles", `${s.name} loaded`);
            }
          } finally {
            for (const spinner of spinners) spinner.kill("SIGTERM");
          }
        });
      await collected(page, "the day of eleven tiles");
      await stop(run);
      run = null;
    }
    // Late in the evening, so that a day of stretches from just after midnight lies before now.
    const evening = zoneAtHour(22);
    const bigDays = [
      { name: "the heavy day", prepare: prepareHeavyDay, where: zone, schemes: SCHEMES },
      { name: "the busy day", prepare: prepareBusyDay(2000, 30), where: evening, schemes: ["light"], loaded: true },
      { name: "the day of 5,000 stretches", prepare: prepareBusyDay(5000, 15), where: evening, schemes: ["light"] },
    ];
    for (const day of bigDays) {
      const firstOpen = `open ${day.name} from the Week, first after start`;
      if (!wanted(heavyInteractions(null, null, null, null, null, day.name, turns), "") && ONLY && !firstOpen.includes(ONLY) && !`${firstOpen} · loaded`.includes(ONLY)) continue;
      const page = await start(day.prepare, day.where);
      inputsTimed = 0;
      follow(day.name, "at the start");
      await part(day.name, async () => {
        for (const scheme of day.schemes) {
          const s = await scene(page, SIZES[0], scheme);
          const firstTiles = await keepFirstTiles(page, probe, s.area);
          const steps = heavyInteractions(page, probe, s.area, s.area, firstTiles, day.name, turns);
          const open = steps[`open ${day.name} from the Week`];
          if (scheme === day.schemes[0]) {
            // The first open since the program started, once.
            await open.ready(0);
            await probe.ask(`focus ${firstTiles.x} ${firstTiles.y} ${firstTiles.w} ${firstTiles.h}`);
            const t = await probe.time("click", open.quiet, open.limit);
            await probe.ask("focus off");
            addRun(results, s.name, firstOpen, HEAVY_OPEN_GOAL, t.all);
            addRun(results, s.name, `${day.name}: first tiles, first after start`, FIRST_TILES_GOAL, focusTime(firstTiles, t));
            await open.after();
            memory.set(day.name, windowMemory(run.child.pid));
          }
          await runScene(probe, steps, s.name, "", results);
          if (day.loaded && scheme === day.schemes[0] && wanted({ [`open ${day.name} from the Week`]: open }, " · loaded"))
            await part(`${day.name} opened with ${SPINNERS} CPUs busy (loaded)`, async () => {
              const spinners = startSpinners();
              children.push(...spinners);
              try {
                const loaded = { ...open, focusGoal: FIRST_TILES_LOADED_GOAL };
                await runScene(probe, { [`open ${day.name} from the Week`]: loaded }, s.name, " · loaded", results);
              } finally {
                for (const spinner of spinners) spinner.kill("SIGTERM");
              }
            });
          afterScene(day.name, s.name);
        }
      });
      await collected(page, day.name);
      await probe.ask("target off");
      await stop(run);
      run = null;
    }
    report(results, loads, memory, course);
  } finally {
    await tearDown(run, children, null);
    for (const home of homes) rmSync(home, { recursive: true, force: true });
  }
}

function report(results, loads, memory, course) {
  const f = (ms) => (Number.isFinite(ms) ? `${Math.round(ms)}` : "none");
  const r = (x) => (Number.isFinite(x) ? x.toFixed(2) : "-");
  const rows = [["interaction", "first ms (worst)", "x goal", "settled ms (worst)", "x goal"]];
  const goals = new Set();
  let over = 0;
  for (const [name, { goal, runs }] of results) {
    const first = median(runs.map((t) => t.first));
    const settled = median(runs.map((t) => t.settled));
    const worstFirst = Math.max(...runs.map((t) => t.first));
    const worstSettled = Math.max(...runs.map((t) => t.settled));
    if (first > goal.first || settled > goal.settled) over++;
    const own = goal !== GOAL;
    if (own) goals.add(`${name}: first ${goal.first} ms, settled ${goal.settled} ms`);
    rows.push([own ? `${name} *` : name, `${f(first)} (${f(worstFirst)})`, r(first / goal.first), `${f(settled)} (${f(worstSettled)})`, r(settled / goal.settled)]);
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => row[c].length)));
  for (const row of rows) console.log(row.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join("  "));
  // The window's memory with each day open, against the day of eleven tiles.
  const base = memory.get("the day of eleven tiles");
  if (memory.size > 0) console.log("");
  for (const [day, mib] of memory) {
    const ratio = base ? mib / base : NaN;
    if (ratio > MEMORY_GOAL) over++;
    console.log(`window memory (PSS) with ${day} open: ${Math.round(mib)} MiB${base && day !== "the day of eleven tiles" ? `, ${r(ratio)} x the day of eleven tiles (goal ${MEMORY_GOAL})` : ""}`);
  }
  for (const [day, points] of course)
    console.log(`window memory (PSS, anonymous) through the runs on ${day}: ${points.map(([when, mib, own]) => `${Math.round(mib)} MiB, ${Math.round(own)} MiB ${when}`).join("; ")}`);
  console.log(
    `\n${REPEAT} runs of each: the day of eleven tiles at ${SIZES.map((s) => s.join("x")).join(" and ")}, light and dark; loaded and the heavy day at ${SIZES[0].join("x")}, light and dark; ` +
      "the busy day (2,000 stretches, each its own title, 200 rules) and the day of 5,000 stretches of 15 s at the same size, light, each first opened once after a fresh start; the busy day also opened loaded.",
  );
  console.log(`Goals: first change ${GOAL.first} ms, settled ${GOAL.settled} ms; * marks its own goal:`);
  for (const g of goals) console.log(`  ${g}`);
  console.log(`Machine load (1-minute average) at the start and end of each part: ${loads.join("; ")}.`);
  console.log(over ? `${over} interaction(s) over the goal.` : "Every interaction within its goal.");
}

main().catch((e) => {
  console.error(VERBOSE ? e : (e.message ?? e));
  process.exitCode = 1;
});
