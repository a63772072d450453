// Pause and resume given on one side show on the other at once: the tray's
// menu pauses and the window's header says so; the window resumes and the
// tray's menu, opened straight after, offers pausing again. Driven through
// the real program under a window manager with a tray, by real clicks and keys.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, signedInHome, launch, missing, sleep, startWindowManager, startXvfb, tearDown, until } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const tools = ["openbox", "trayer", "xdotool"].map((t) => join("/usr/bin", t));

describe("pause and resume between the tray and the window", () => {
  let home;
  let xvfb;
  let wm;
  let tray;
  let run;

  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });
  const xdotool = (...args) => {
    try {
      return execFileSync(tools[2], args, { env: onDisplay(), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
    } catch {
      return "";
    }
  };
  const shownMenus = () => xdotool("search", "--onlyvisible", "--classname", "^tidemark$").split("\n").filter(Boolean).length;
  /** Opens the tray's menu with a click and chooses Pause ▸ 10 minutes with the keys. */
  const pauseFromTray = async () => {
    let icon = "";
    await until(() => (icon = xdotool("search", "--classname", "^tidemark$").split("\n")[0] ?? "") !== "", "the tray icon");
    xdotool("mousemove", "--window", icon, "11", "11", "click", "1");
    await until(() => shownMenus() >= 2, "the tray menu to show", 5000);
    await sleep(150);
    // The first item that can be chosen is the Pause submenu; its first is "10 minutes".
    xdotool("key", "Down", "Right");
    await sleep(150);
    xdotool("key", "Return");
  };
  const stateLine = () => run.page.$eval(".shell-head .state-line", (e) => e.textContent);

  before(async () => {
    assert.equal(missing || (!existsSync(harness) && "the command harness is not built"), false);
    const absent = tools.find((t) => !existsSync(t));
    assert.equal(absent, undefined, `${absent} is not installed (scripts/apt-packages.txt)`);
    home = mkdtempSync(join(tmpdir(), "tidemark-pause-e2e-"));
    const env = signedInHome(home);
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb, { argv: [tools[0]] });
    tray = spawn(tools[1], ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"], { stdio: "ignore", env: onDisplay() });
    run = await launch(home, xvfb.display, env);
    await run.page.waitForSelector("[aria-label='Small window']", { timeout: 30000 });
    assert.equal(await stateLine(), "Running");
  });

  after(() => tearDown(run, [tray, wm, xvfb?.process], home));

  it("shows a pause chosen in the tray in the window's header at once", async () => {
    await pauseFromTray();
    const chosen = Date.now();
    // The page's own status poll comes every 10 s: the header must not wait for it.
    await run.page.waitForFunction(() => document.querySelector(".shell-head .state-line").textContent.startsWith("Paused until"), { timeout: 1500, polling: 20 });
    console.log(`tray pause to header: ${Date.now() - chosen} ms`);
  });

  it("offers pausing in the tray's menu straight after a resume in the window", async () => {
    if ((await stateLine()) === "Running") await run.page.click(".pause-group .btn");
    await run.page.waitForFunction(() => document.querySelector(".shell-head .state-line").textContent.startsWith("Paused until"));
    // Longer than the tray's own refresh: by now it shows the pause whatever the build.
    await sleep(5500);
    await run.page.click(".shell-controls .btn.primary");
    await run.page.waitForFunction(() => document.querySelector(".shell-head .state-line").textContent === "Running", { timeout: 2000 });
    // Within a moment, before the tray's own 5 s refresh: its menu already
    // offers the pause, and choosing it pauses again.
    await pauseFromTray();
    await run.page.waitForFunction(() => document.querySelector(".shell-head .state-line").textContent.startsWith("Paused until"), { timeout: 1500, polling: 20 });
  });
});
