// The program's two processes, driven as a user would: the window's process
// ends once the window has been closed for a while, and asking again brings
// a new window whose page answers at once, with the time noted meanwhile;
// the tray's menu starts the window's process while the user is still on the
// way to "Open"; and a command waiting for a slow business server holds up
// neither the status nor the day. Front windows of the test's own give every tick
// something to note. Skipped where the program or Xvfb is not built or
// installed.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, connect, ended, launch, missing, program, sleep, startFakeServer, startXvfb, tearDown, until, mustRun } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const fakeServer = join(binDir, "tidemark-fake-server");
const frontWindow = join(binDir, "x11_window_helper");
const closeWindow = join(binDir, "x11_close_helper");
const skip =
  missing || ([harness, fakeServer, frontWindow, closeWindow].every(existsSync) ? false : "the test programs are not built");
const trayTools = ["trayer", "xdotool"].map((tool) => join("/usr/bin", tool));
const skipTray = trayTools.every(existsSync) ? false : "trayer or xdotool is not installed";

/** The pids of the program's window processes. */
function windowProcesses(parent) {
  try {
    return execFileSync("pgrep", ["-P", String(parent), "-x", "tidemark-window"], { encoding: "utf8" }).trim().split("\n");
  } catch {
    return [];
  }
}

describe("the light program in the background", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let server;
  let front;
  let second;
  let tray;
  let run;
  let env;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-light-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    const base = fake.base;
    env = {
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      TIDEMARK_API: base,
      TIDEMARK_NO_AUTOSTART: "1",
      TIDEMARK_WINDOW_KEEP_SECS: "1",
    };
    const session = { token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" };
    const answers = execFileSync(harness, ["--data-dir", join(home, "data", "com.marrowfen.tidemark")], {
      input: `@session ${JSON.stringify(session)}\naccept_consent\t{}\n`,
      env: { ...process.env, ...env },
      encoding: "utf8",
    });
    assert.ok(answers.split("\n").filter(Boolean).every((a) => a.startsWith("ok")), answers);
    xvfb = await startXvfb();
    if (!skipTray) {
      tray = spawn(trayTools[0], ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"], {
        stdio: "ignore",
        env: { ...process.env, DISPLAY: xvfb.display },
      });
    }
    front = spawn(frontWindow, ["Quarterly report - Editor"], {
      stdio: ["pipe", "ignore", "ignore"],
      env: { ...process.env, DISPLAY: xvfb.display },
    });
    run = await launch(home, xvfb.display, env);
  });

  after(() => tearDown(run, [front, second, tray, xvfb?.process, server], home));

  const status = () => run.page.evaluate(() => window.tidemark.invoke("get_status", {}));
  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });

  /** Closes the window, asking again while it stays: without a window manager
   * the display does not always hand the first request on. */
  const closeUntilLight = () =>
    until(() => {
      if (windowProcesses(run.child.pid).length === 0) return true;
      spawn(closeWindow, ["Marrowfen Tidemark"], { stdio: "ignore", env: onDisplay() });
      return sleep(2000).then(() => false);
    }, "the window's process to end");

  it("answers the status and the day while a command waits twenty seconds for the server", async () => {
    await fetch(`${env.TIDEMARK_API}/_fake/script`, {
      method: "POST",
      body: JSON.stringify({ path: "/api/v1/tidemark-app/auth/send-code", method: "POST", delayMs: 20000, status: 204 }),
    });
    const timings = await run.page.evaluate(async () => {
      const order = [];
      const since = performance.now();
      const slow = window.tidemark.invoke("send_code", { email: "ann@example.com" }).then(
        () => order.push("send_code"),
        () => order.push("send_code"),
      );
      await new Promise((r) => setTimeout(r, 200));
      const asked = performance.now();
      const today = new Date();
      today.setHours(0, 0, 0, 0);
      await window.tidemark.invoke("get_status", {}).then(() => order.push("get_status"));
      const status = performance.now() - asked;
      await window.tidemark.invoke("day_view", { dayStart: today.getTime() / 1000 }).then(() => order.push("day_view"));
      const day = performance.now() - asked - status;
      const doneWhileWaiting = [...order];
      await slow;
      return { doneWhileWaiting, status, day, slow: performance.now() - since };
    });
    console.log(
      `while send_code waited ${Math.round(timings.slow)} ms: get_status ${Math.round(timings.status)} ms, day_view ${Math.round(timings.day)} ms`,
    );
    assert.deepEqual(timings.doneWhileWaiting, ["get_status", "day_view"], "both answered while the server call still waited");
  });

  it("goes light when the window is closed, and a new start brings the page back with the time noted meanwhile", async () => {
    const before = await status();
    assert.equal(before.consented, true);
    assert.equal(windowProcesses(run.child.pid).length, 1);
    run.browser.disconnect();
    await closeUntilLight();
    // Hidden and light for a few ticks; then another window comes to the
    // front, which ends and stores the stretch noted meanwhile.
    await sleep(11000);
    second = spawn(frontWindow, ["Inbox - Mail"], { stdio: ["pipe", "ignore", "ignore"], env: { ...process.env, DISPLAY: xvfb.display } });
    await sleep(7000);
    assert.equal(run.child.exitCode, null, "the program itself goes on");

    const again = spawn(program, [], { stdio: "ignore", env: run.spawnEnv });
    assert.equal(await ended(again), 0, "a second start hands over and ends");
    Object.assign(run, await connect(run.port));
    const after = await status();
    assert.ok(
      after.notedSecsToday >= before.notedSecsToday + 10,
      `noted ${before.notedSecsToday} s before and ${after.notedSecsToday} s after the window was away`,
    );
    await run.page.waitForSelector(".day-screen .day-totals", { timeout: 10000 });
  });

  it("starts the window while the tray's menu is open, ends it unchosen, and shows it on Open", async () => {
    mustRun(skipTray)();
    run.browser.disconnect();
    await closeUntilLight();
    const xdotool = (...args) => execFileSync(trayTools[1], args, { env: onDisplay(), encoding: "utf8" });
    // The tray's icon is the program's own small window inside trayer.
    let icon = "";
    await until(() => {
      try {
        icon = xdotool("search", "--classname", "^tidemark$").trim().split("\n")[0];
      } catch {
        icon = "";
      }
      return icon !== "";
    }, "the tray icon");
    // Keys reach the menu only once it is on the screen and holds the keyboard.
    const openMenu = async () => {
      xdotool("mousemove", "--window", icon, "11", "11", "click", "1");
      await until(() => {
        try {
          return xdotool("search", "--onlyvisible", "--classname", "^tidemark$").trim().split("\n").length >= 2;
        } catch {
          return false;
        }
      }, "the tray menu to show");
      await sleep(200);
    };
    const shownWindows = () => {
      try {
        return xdotool("search", "--onlyvisible", "--classname", "^tidemark-window$").trim();
      } catch {
        return "";
      }
    };

    await openMenu();
    await until(() => windowProcesses(run.child.pid).length === 1, "the window's process to start with the menu open");
    xdotool("key", "Escape");
    await until(() => {
      assert.equal(shownWindows(), "", "a window started for the menu shows only when Open is chosen");
      return windowProcesses(run.child.pid).length === 0;
    }, "the unchosen window's process to end");

    await openMenu();
    await until(() => windowProcesses(run.child.pid).length === 1, "the window's process to start with the menu open");
    // Up from no choice is the last item, "Quit"; once more is "Open Tidemark".
    xdotool("key", "Up", "Up", "Return");
    Object.assign(run, await connect(run.port));
    await run.page.waitForFunction(
      () => document.visibilityState === "visible" && !!document.querySelector(".day-screen .day-totals"),
      { timeout: 30000 },
    );
    assert.notEqual(shownWindows(), "", "the window shows once Open is chosen");
    assert.equal((await status()).consented, true);
    assert.equal(run.child.exitCode, null);
  });
});
