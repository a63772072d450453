// What a storm of look changes costs the program: the real program on a
// display of its own with a private session bus, where a stand-in owns the
// settings portal's name (as any program can where no real portal runs)
// and announces the colour scheme, dark and light in turn, as fast as the
// bus takes it, for SECONDS (30). Printed for each of the program's
// processes (the background, the window, the web engine's helpers): the
// processor time spent during the storm, and the resident memory before
// it, at its end, and after as long again of quiet; and whether the page
// ends in the scheme announced last.
//
//   node bench/look_flood.mjs [--seconds N] [--bin DIR]
//
// Needs `make` to have built everything, and dbus-daemon and openbox.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import {
  binDir as builtBin,
  launch,
  lines,
  processesBelow,
  signedInHome,
  sleep,
  startFakeServer,
  startPrivateBus,
  startWindowManager,
  startXvfb,
  tearDown,
  until,
} from "../tests/e2e/desktop.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
};
const seconds = Number(option("--seconds", "30"));
const bin = option("--bin", builtBin);
const TICKS = 100; // the kernel's clock ticks a second for /proc times

/** The process `pid` and all below it: name, processor seconds, resident MiB. */
function processTree(pid) {
  const out = new Map();
  for (const p of [pid, ...processesBelow(pid)]) {
    try {
      const stat = readFileSync(`/proc/${p}/stat`, "utf8");
      const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const cpu = (Number(fields[11]) + Number(fields[12])) / TICKS;
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${p}/status`, "utf8"))?.[1] ?? 0) / 1024;
      out.set(p, { name, cpu, rss });
    } catch {
      // Gone meanwhile.
    }
  }
  return out;
}

const home = mkdtempSync(join(tmpdir(), "tidemark-look-flood-"));
const env = signedInHome(home);
const { bus, address } = await startPrivateBus(home);
const busEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
const portal = spawn(join(bin, "settings_portal_helper"), ["1"], { stdio: ["pipe", "pipe", "inherit"], env: busEnv });
const portalSaid = lines(portal.stdout);
await until(() => portalSaid.includes("ready"), "the stand-in settings portal");
const fake = await startFakeServer(join(bin, "tidemark-fake-server"));
const xvfb = await startXvfb();
const wm = await startWindowManager(xvfb);
const run = await launch(home, xvfb.display, { ...env, TIDEMARK_API: fake.base, DBUS_SESSION_BUS_ADDRESS: address }, { program: join(bin, "tidemark") });
// A page swamped by queued changes may not answer for minutes: a question
// unanswered within 5 s counts as no answer.
const scheme = () =>
  Promise.race([run.page.evaluate(() => getComputedStyle(document.body).backgroundColor), sleep(5000).then(() => "no answer within 5 s")]);
const DARK = "rgb(11, 13, 22)";
const LIGHT = "rgb(244, 245, 251)";
try {
  await until(async () => (await scheme()) === DARK, "the page in the dark scheme");
  await sleep(2000);
  const before = processTree(run.child.pid);
  // The stand-in floods until it is stopped.
  portal.stdin.write("flood 2000000000\n");
  await sleep(seconds * 1000);
  const during = processTree(run.child.pid);
  portal.kill("SIGTERM");
  await sleep(seconds * 1000);
  const after = processTree(run.child.pid);

  console.log(`A storm of colour-scheme announcements for ${seconds} s, then ${seconds} s of quiet:`);
  console.log("process                 cpu during (s)  rss before  at end  after quiet (MiB)");
  for (const [pid, b] of before) {
    const d = during.get(pid);
    const a = after.get(pid);
    const cell = (v, w) => String(v).padStart(w);
    console.log(
      `${b.name.padEnd(22)} ${cell(d ? (d.cpu - b.cpu).toFixed(2) : "ended", 15)}  ${cell(b.rss.toFixed(1), 10)}` +
        `  ${cell(d ? d.rss.toFixed(1) : "-", 6)}  ${cell(a ? a.rss.toFixed(1) : "-", 11)}`,
    );
  }
  // The stand-in's end leaves the portal's name without an owner: no
  // preference, so the files decide, and these say nothing: light.
  const ended = await scheme();
  console.log(`the page ${seconds} s after the storm: ${ended === LIGHT ? "light, as last announced" : `not light (${ended})`}`);
} finally {
  await tearDown(run, [portal, bus, wm, xvfb?.process, fake.server], home);
}
