// How soon the window answers what a user does, measured from the X input
// event to the screen: the real program on a display of its own with openbox,
// over a prepared day of eleven tiles, driven with real pointer and key events
// through XTest by build/bin/latency_probe, which reads the window's pixels
// through shared memory every 1.5 ms. Each interaction is timed to its first
// changed pixel (goal 100 ms) and to the moment the picture stops changing
// (goal 200 ms), REPEAT times (5), at 1280x800 and 1040x760 in both schemes;
// printed are each interaction's median and worst, and the median's ratio to
// the goal (below 1 meets it).
//
//   node bench/latency.mjs [--repeat N] [--only TEXT] [--bin DIR] [--verbose]
//
// --bin runs another build of the program (its bin folder); --verbose prints
// every run. LATENCY_PROBE_TRACE=1 also prints, for each run, when the screen
// changed and where: what holds an interaction past its first change.
//
// The program's DevTools endpoint finds the controls, sets the scheme and
// hides the text caret (its blink would never let the screen settle); it is
// not used while an input is timed. Needs `make` to have built everything.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import {
  afternoonZone,
  binDir,
  fakeServer,
  launch,
  runHarness,
  samples,
  sleep,
  startFakeServer,
  startXvfb,
  tearDown,
} from "../tests/e2e/desktop.mjs";

const GOAL = { first: 100, settled: 200 };
const SIZES = [
  [1280, 800],
  [1040, 760],
];
const SCHEMES = ["light", "dark"];
const QUIET_MS = 300;
const LIMIT_MS = 4000;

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
    async time(line) {
      await ask(`still ${QUIET_MS} ${LIMIT_MS}`);
      const [, first, settled] = (await ask(`time ${line}`)).split(" ");
      return first === "-" ? null : { first: Number(first), settled: Number(settled) };
    },
  };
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
  const script = [
    `@session ${JSON.stringify({ token: "bench-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}`,
    `@now ${at(7, 55)}`,
    "accept_consent\t{}",
    ...stretches.flatMap(([program, title, location], i) => samples(program, title, location, at(8, i * 25), at(8, i * 25 + 25))),
  ];
  const refused = runHarness(dataDir, env, script).filter((a) => !a.startsWith("ok"));
  if (refused.length) throw new Error(`the day could not be prepared:\n${refused.join("\n")}`);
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
    const [answer] = runHarness(dataDir, env, [`save_rule\t${JSON.stringify({ rule: { kind, pattern, clientId: id(client) } })}`]);
    if (!answer.startsWith("ok")) throw new Error(`the rule ${pattern} could not be saved: ${answer}`);
  }
  // The first three tiles are on their clients already, as in a day half looked over.
  for (const [i, client] of [[0, "Admin"], [1, "Acme"], [2, "Other"]]) {
    const ranges = [{ from: at(8, i * 25), to: at(8, i * 25 + 25) }];
    const [answer] = runHarness(dataDir, env, [`assign\t${JSON.stringify({ dayStart: zone.dayStart, ranges, clientId: id(client), projectId: null })}`]);
    if (!answer.startsWith("ok")) throw new Error(`tile ${i} could not be put on ${client}: ${answer}`);
  }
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

// A button by its name, the whole name or else its start ("Recycle bin (2)").
const byText = (t) => {
  const named = [...document.querySelectorAll("button")].map((b) => [b, b.getAttribute("aria-label") ?? b.textContent.trim()]);
  return (named.find(([, n]) => n === t) ?? named.find(([, n]) => n.startsWith(t)))?.[0];
};

/**
 * The interactions: `ready` brings the window to the state before the input
 * (not timed), `input` is the probe's timed command, `after` undoes it.
 */
function interactions(page, probe, origin) {
  const moveTo = async (find, arg) => {
    const p = await spot(page, origin, find, arg);
    await probe.ask(`move ${p.x} ${p.y}`);
  };
  const clickOn = async (find, arg) => {
    await moveTo(find, arg);
    await probe.ask("click");
    await probe.still();
  };
  // Escape until no dialog or drawer is left: the first one only leaves a
  // drawer's field.
  const escape = async () => {
    for (let i = 0; i < 3 && (i === 0 || (await page.$(".scrim, .drawer"))); i++) {
      await probe.ask("key Escape");
      await probe.still();
    }
  };
  const tab = (name) => clickOn(byText, name);
  const open = (name, tabName = "Today") => ({
    ready: async () => {
      await tab(tabName);
      await moveTo(byText, name);
    },
    input: "click",
    after: escape,
  });
  let assignTurn = 0;
  let dragFrom = null;
  const openEditor = async () => {
    if (await page.$("[role=dialog]")) return;
    await tab("Rules");
    await clickOn(byText, "New rule");
  };
  return {
    "tab Today → Week": { ready: async () => { await tab("Today"); await moveTo(byText, "Week"); }, input: "click" },
    "tab Week → Today": { ready: async () => { await tab("Week"); await moveTo(byText, "Today"); }, input: "click" },
    "open the rule editor": open("New rule", "Rules"),
    "one key typed in the rule editor": {
      ready: async () => {
        await openEditor();
        await clickOn(() => [...document.querySelectorAll("[role=dialog] input[type=text], [role=dialog] input:not([type])")].pop());
      },
      input: "key a",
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
    // Before Confirm day: the button waits for some time on a client.
    "assign a tile by clicking a client": {
      ready: async () => {
        await tab("Today");
        const turn = assignTurn++;
        await clickOn((n) => document.querySelectorAll(".tile")[n % 11].querySelector(".tile-time"), turn);
        await moveTo((n) => [...document.querySelectorAll(".client-button")].filter((b) => !b.closest(".client-chip-row"))[n % 2], turn);
      },
      input: "click",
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
  const info = execFileSync("xwininfo", ["-id", id], { env, encoding: "utf8" });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), width: num("Width"), height: num("Height") };
}

async function main() {
  const home = mkdtempSync(join(tmpdir(), "tidemark-latency-"));
  mkdirSync(join(home, "runtime"), { mode: 0o700 });
  mkdirSync(join(home, "bin"));
  const children = [];
  let run = null;
  try {
    const server = await startFakeServer(fakeServer);
    children.push(server.server);
    const zone = afternoonZone();
    const env = {
      HOME: home,
      TZ: zone.name,
      XDG_CONFIG_HOME: join(home, "config"),
      TIDEMARK_API: server.base,
      TIDEMARK_NO_AUTOSTART: "1",
      ...(process.getuid?.() === 0 ? { QTWEBENGINE_CHROMIUM_FLAGS: "--no-sandbox" } : {}),
    };
    prepareDay(join(home, "data", "com.marrowfen.tidemark"), env, zone);
    const xvfb = await startXvfb();
    children.unshift(xvfb.process);
    const wm = spawn("openbox", ["--sm-disable"], { env: { ...process.env, DISPLAY: xvfb.display }, stdio: "ignore" });
    children.unshift(wm);
    await sleep(500);
    const probe = startProbe(xvfb.display);
    children.unshift(probe.process);
    run = await launch(home, xvfb.display, env, { program: join(BIN, "tidemark") });
    const { page } = run;
    await page.waitForFunction(() => document.querySelectorAll(".tile").length >= 11, { timeout: 30000 });
    // A text field's caret blinks every half second: hidden, so that the
    // screen can be seen to settle after a key.
    await page.evaluate(() => {
      const sheet = new CSSStyleSheet();
      sheet.replaceSync("* { caret-color: transparent !important; }");
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    });

    const results = new Map();
    for (const [width, height] of SIZES) {
      const area = placeWindow(xvfb.display, width, height);
      await probe.ask(`region ${area.x} ${area.y} ${area.width} ${area.height}`);
      for (const scheme of SCHEMES) {
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
        await probe.still();
        const scene = `${area.width}x${area.height} ${scheme}`;
        for (const [name, step] of Object.entries(interactions(page, probe, area))) {
          if (ONLY && !name.includes(ONLY)) continue;
          for (let i = 0; i < REPEAT; i++) {
            await step.ready();
            const input = typeof step.input === "function" ? step.input() : step.input;
            const t = await probe.time(input);
            if (VERBOSE) console.error(`${scene}  ${name}: ${t ? `${t.first} / ${t.settled} ms` : "no change"}`);
            if (step.after) await step.after();
            const row = results.get(name) ?? [];
            row.push({ scene, ...(t ?? { first: Infinity, settled: Infinity }) });
            results.set(name, row);
          }
        }
        await probe.ask("key Escape");
      }
    }
    report(results);
  } finally {
    await tearDown(run, children, home);
  }
}

function report(results) {
  const f = (ms) => (Number.isFinite(ms) ? `${Math.round(ms)}` : "none");
  const r = (x) => (Number.isFinite(x) ? x.toFixed(2) : "-");
  const rows = [["interaction", "first ms (worst)", "x goal", "settled ms (worst)", "x goal"]];
  let over = 0;
  for (const [name, runs] of results) {
    const first = median(runs.map((t) => t.first));
    const settled = median(runs.map((t) => t.settled));
    const worstFirst = Math.max(...runs.map((t) => t.first));
    const worstSettled = Math.max(...runs.map((t) => t.settled));
    if (first > GOAL.first || settled > GOAL.settled) over++;
    rows.push([name, `${f(first)} (${f(worstFirst)})`, r(first / GOAL.first), `${f(settled)} (${f(worstSettled)})`, r(settled / GOAL.settled)]);
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((row) => row[c].length)));
  for (const row of rows) console.log(row.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join("  "));
  console.log(`\n${REPEAT} runs of each at ${SIZES.map((s) => s.join("x")).join(" and ")}, light and dark; goals: first change ${GOAL.first} ms, settled ${GOAL.settled} ms.`);
  console.log(over ? `${over} interaction(s) over the goal.` : "Every interaction within its goal.");
}

main().catch((e) => {
  console.error(e.message ?? e);
  process.exitCode = 1;
});
