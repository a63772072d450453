// The real program under a real window manager (openbox), driven by the X
// pointer as a user drives it (XTest, through xdotool): the page behind the
// session drawer holds still under the wheel while the drawer itself
// scrolls, and the small window goes where its head row is dragged, by the
// window manager's own move, while a click on its Expand still expands.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { afternoonZone, frameGeometry, harness, launch, missing, mustRun, runHarness, samples, sleep, startWindowManager, startXvfb, tearDown, until, windowGeometry, xTool } from "./desktop.mjs";

const TOOLS = ["openbox", "xdotool", "xwininfo", "xprop"].map((t) => join("/usr/bin", t));
const absentTool = TOOLS.find((t) => !existsSync(t));
const skip = missing || (!existsSync(harness) && "the command harness is not built") || (absentTool && `${absentTool} is not installed`);

describe("the window under the pointer", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let wm;
  let run;

  const tool = (name, ...args) => xTool(xvfb.display, name, ...args);
  /** The program's window, as X has it: its id. */
  const windowId = () =>
    tool("xdotool", "search", "--onlyvisible", "--classname", "^tidemark-window$")
      .split("\n")
      .find((id) => id && tool("xprop", "-id", id, "WM_NAME").includes('"Marrowfen Tidemark"'));
  const geometry = (id) => windowGeometry(xvfb.display, id);
  /** The window manager's frame around the program's window. */
  const frame = () => {
    const id = windowId();
    return id ? frameGeometry(xvfb.display, id) : null;
  };
  /** The point of the screen where the page's `x`, `y` (CSS pixels) is; the window draws at scale 1. */
  const onScreen = (x, y) => {
    const g = geometry(windowId());
    return [Math.round(g.x + x), Math.round(g.y + y)];
  };
  /** The middle of the page's element `selector`, on the screen. */
  const middleOf = async (selector) => {
    const r = await run.page.$eval(selector, (e) => {
      const b = e.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    return onScreen(r.x, r.y);
  };
  const wheel = (at, clicks, down = true) => tool("xdotool", "mousemove", ...at, "click", "--repeat", clicks, "--delay", 40, down ? 5 : 4);
  const pageTop = () => run.page.evaluate(() => document.scrollingElement.scrollTop);
  /** Resolves once `read` gives the same value twice, 300 ms apart. */
  const settled = async (read, what) => {
    let last;
    const rest = await until(async () => {
      const now = JSON.stringify(await read());
      const same = now === last;
      last = now;
      await sleep(300);
      return same && { now };
    }, what, 15000);
    return JSON.parse(rest.now);
  };

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-pointer-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    const zone = afternoonZone();
    const env = { HOME: home, TZ: zone.name, XDG_CONFIG_HOME: join(home, "config"), TIDEMARK_API: "http://127.0.0.1:9", TIDEMARK_NO_AUTOSTART: "1" };
    // Eighteen tiles: ten minutes of work every twenty, a page taller than the window.
    const at = (minutes) => zone.dayStart + 7 * 3600 + minutes * 60;
    const script = [
      `@session ${JSON.stringify({ token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}`,
      `@now ${at(0) - 60}`,
      "accept_consent\t{}",
    ];
    for (let i = 0; i < 18; i++) script.push(...samples(i % 2 ? "Editor" : "Mail", `Part ${i + 1}`, null, at(20 * i), at(20 * i + 10)));
    const answers = runHarness(join(home, "data", "com.marrowfen.tidemark"), env, script);
    assert.deepEqual(
      answers.filter((a) => !a.startsWith("ok")),
      [],
      "the harness took the whole script",
    );
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb, { argv: [TOOLS[0]] });
    run = await launch(home, xvfb.display, env);
    await run.page.waitForFunction(() => document.querySelectorAll(".tile").length >= 18, { timeout: 30000 });
    await until(() => windowId(), "the program's window to show");
  });

  after(() => tearDown(run, [wm, xvfb?.process], home));

  it("holds the page still behind the session drawer, whose own content still scrolls", async () => {
    const { page } = run;
    const outside = onScreen(20, 400);
    // Without the drawer the wheel there scrolls the page: the page can be scrolled from that point.
    wheel(outside, 2);
    assert.ok((await settled(pageTop, "the page to come to rest")) > 0, "the wheel scrolls the page without the drawer");
    await page.evaluate(() => document.scrollingElement.scrollTo(0, 0));
    assert.equal(await settled(pageTop, "the page to come back to its top"), 0);

    await page.click(".tile button[aria-label^='Details for']");
    await page.waitForSelector("[role=dialog][aria-label='Session details']");
    try {
      await drawerHolds(outside);
    } finally {
      // Out of the note, then the drawer closes.
      for (let i = 0; i < 3 && (await page.$("[role=dialog]")); i++) await page.keyboard.press("Escape");
    }
  });

  /** With the drawer open: the wheel beside it and over it leaves the page still, and scrolls the drawer at the smallest width. */
  async function drawerHolds(outside) {
    const { page } = run;
    wheel(outside, 10);
    await sleep(600);
    assert.equal(await pageTop(), 0, "ten wheel clicks beside the drawer");
    wheel(await middleOf(".drawer"), 10);
    await sleep(600);
    assert.equal(await pageTop(), 0, "ten wheel clicks over the drawer");

    // At the smallest width the drawer's columns stack and the drawer scrolls.
    tool("xdotool", "windowsize", windowId(), 740, 560);
    await page.waitForFunction(() => innerWidth <= 760 && innerHeight <= 600, { timeout: 10000 });
    await sleep(300);
    assert.ok(await page.$eval(".drawer", (d) => d.scrollHeight > d.clientHeight + 20), "the drawer holds more than the window");
    wheel(await middleOf(".drawer"), 5);
    await until(() => page.$eval(".drawer", (d) => d.scrollTop > 0), "the wheel to scroll the drawer");
    wheel(onScreen(20, 300), 10);
    await sleep(600);
    assert.equal(await pageTop(), 0, "the page behind still holds still");
  }

  it("moves the small window where its head row is dragged, and still expands on a click", async () => {
    const { page } = run;
    await page.click("[aria-label='Small window']");
    await page.waitForSelector("[aria-label='Expand']");
    // The shell keeps it in its corner for up to two seconds after it turns small.
    await sleep(2500);
    const start = await settled(frame, "the small window to settle in its corner");
    assert.ok(start.w < 420, `the small window is small: ${JSON.stringify(start)}`);

    const [x, y] = await middleOf(".mini-head .spacer");
    tool("xdotool", "mousemove", x, y, "mousedown", 1);
    await sleep(400);
    tool("xdotool", "mousemove", x - 100, y - 75);
    await sleep(200);
    tool("xdotool", "mousemove", x - 200, y - 150);
    await sleep(400);
    tool("xdotool", "mouseup", 1);
    const moved = await settled(frame, "the small window to come to rest after the drag");
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [-200, -150], `from ${JSON.stringify(start)} to ${JSON.stringify(moved)}`);

    const expand = await middleOf("[aria-label='Expand']");
    tool("xdotool", "mousemove", ...expand, "click", 1);
    await page.waitForSelector("[aria-label='Small window']", { timeout: 10000 });
  });
});
