// The program's window under a real window manager (openbox) with another
// program (xterm) taking the focus: every road back to the main window, the
// small window's expand button, the tray's "Open Tidemark" and a second
// start, leaves it mapped by the window manager, in front and focused. The
// window is seen from outside, as the window manager and the user see it.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, signedInHome, connect, ended, launch, missing, program, sleep, startWindowManager, startXvfb, tearDown, until, mustRun } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const tools = ["openbox", "xterm", "trayer", "xdotool", "xprop"].map((t) => join("/usr/bin", t));
const skip = missing || (!existsSync(harness) && "the command harness is not built");
const TITLE = "Marrowfen Tidemark";

describe("the main window under a window manager", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let wm;
  let tray;
  let other;
  let run;

  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });
  const tool = (name, ...args) => {
    try {
      return execFileSync(join("/usr/bin", name), args, { env: onDisplay(), encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).trim();
    } catch {
      return "";
    }
  };
  const windows = (...query) => tool("xdotool", "search", ...query).split("\n").filter(Boolean);
  /** The program's main window as the window manager has it: its id, whether it manages it as shown, whether it has the focus. */
  const mainWindow = () => {
    const ids = windows("--classname", "^tidemark-window$").filter((id) => tool("xprop", "-id", id, "WM_NAME").includes(`"${TITLE}"`));
    const active = tool("xdotool", "getactivewindow");
    const shown = ids.filter((id) => /window state: Normal/.test(tool("xprop", "-id", id, "WM_STATE")));
    return { ids, shown: shown.length > 0, focused: ids.includes(active), active };
  };
  const assertInFront = (road) =>
    until(() => {
      const w = mainWindow();
      return w.shown && w.focused;
    }, `${road}: the main window mapped and focused (${JSON.stringify(mainWindow())})`);
  /** Puts xterm in front with a click, as a user turning to another program would. */
  const clickOther = async () => {
    const [id] = windows("--class", "^XTerm$");
    tool("xdotool", "mousemove", "--window", id, "40", "40", "click", "1");
    await until(() => tool("xdotool", "getactivewindow") === id, "xterm to take the focus");
  };
  /** Takes the main window off the screen behind Qt's back, as a window manager that lost it leaves it. */
  const loseMainWindow = async () => {
    for (const id of mainWindow().ids) tool("xdotool", "windowunmap", id);
    await until(() => !mainWindow().shown, "the main window to be withdrawn");
    assert.equal(await run.page.evaluate(() => document.visibilityState), "visible", "the page still believes it is shown");
  };

  const openFromTray = async () => {
    let icon = "";
    await until(() => (icon = windows("--classname", "^tidemark$")[0] ?? "") !== "", "the tray icon");
    tool("xdotool", "mousemove", "--window", icon, "11", "11", "click", "1");
    await until(() => windows("--onlyvisible", "--classname", "^tidemark$").length >= 2, "the tray menu to show");
    await sleep(200);
    // Up from no choice is the last item, "Quit"; once more is "Open Tidemark".
    tool("xdotool", "key", "Up", "Up", "Return");
  };

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-window-e2e-"));
    const env = signedInHome(home);
    xvfb = await startXvfb();
    const missingTool = tools.find((t) => !existsSync(t));
    assert.equal(missingTool, undefined, `${missingTool} is not installed (scripts/apt-packages.txt)`);
    wm = await startWindowManager(xvfb, { argv: [tools[0]] });
    tray = spawn(tools[2], ["--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"], {
      stdio: "ignore",
      env: onDisplay(),
    });
    other = spawn(tools[1], ["-geometry", "80x24+40+40", "-title", "Terminal"], { stdio: "ignore", env: onDisplay() });
    await until(() => windows("--class", "^XTerm$").length > 0, "xterm to show");
    run = await launch(home, xvfb.display, env);
    await run.page.waitForSelector("[aria-label='Small window']", { timeout: 30000 });
    await assertInFront("at the start");
  });

  after(() => tearDown(run, [other, tray, wm, xvfb?.process], home));

  it("comes back from the small window after another program took the focus", async () => {
    for (let round = 1; round <= 3; round++) {
      await run.page.click("[aria-label='Small window']");
      await run.page.waitForSelector("[aria-label='Expand']");
      await clickOther();
      await sleep(5000);
      await run.page.click("[aria-label='Expand']");
      await assertInFront(`expand, round ${round}`);
      await run.page.waitForSelector("[aria-label='Small window']");
    }
  });

  it("comes back through the tray's Open Tidemark", async () => {
    await clickOther();
    await openFromTray();
    await assertInFront("the tray's Open, the window behind another");
    await clickOther();
    await loseMainWindow();
    await openFromTray();
    await assertInFront("the tray's Open");
  });

  it("comes back through a second start", async () => {
    // Behind another program first, then lost.
    await clickOther();
    const behind = spawn(program, [], { stdio: "ignore", env: run.spawnEnv });
    assert.equal(await ended(behind), 0, "a second start hands over and ends");
    await assertInFront("a second start, the window behind another");
    await clickOther();
    await loseMainWindow();
    const again = spawn(program, [], { stdio: "ignore", env: run.spawnEnv });
    assert.equal(await ended(again), 0, "a second start hands over and ends");
    await assertInFront("a second start");
    Object.assign(run, await connect(run.port));
  });
});
