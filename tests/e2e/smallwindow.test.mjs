// The small window lands in the bottom-right corner of the work area, 16 px
// from both edges, as the window manager frames it; every time, also after
// the full window was moved, under a real window manager (openbox).
import assert from "node:assert/strict";
import { existsSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, frameGeometry, launch, missing, signedInHome, sleep, startWindowManager, startXvfb, tearDown, until, xTool } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const SCREEN = { width: 1280, height: 1024 };

describe("the small window's place", () => {
  let home;
  let xvfb;
  let wm;
  let run;

  /** The small window as the window manager shows it, its frame included: its edges' distances from the screen's right and bottom. */
  const corner = () => {
    const id = xTool(xvfb.display, "xdotool", "search", "--onlyvisible", "--name", "^Marrowfen Tidemark$").split("\n")[0];
    if (!id) return null;
    const { x, y, w, h } = frameGeometry(xvfb.display, id);
    return { right: SCREEN.width - (x + w), bottom: SCREEN.height - (y + h), w, h };
  };

  before(async () => {
    assert.equal(missing || (!existsSync(harness) && "the command harness is not built"), false);
    home = mkdtempSync(join(tmpdir(), "tidemark-small-e2e-"));
    const env = signedInHome(home);
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb, { argv: ["/usr/bin/openbox"] });
    run = await launch(home, xvfb.display, env);
    await run.page.waitForSelector("[aria-label='Small window']", { timeout: 30000 });
  });

  after(() => tearDown(run, [wm, xvfb?.process], home));

  it("sits 16 px from the right and the bottom edge each time it is entered", async () => {
    const seen = [];
    for (let round = 1; round <= 3; round++) {
      await run.page.click("[aria-label='Small window']");
      await run.page.waitForSelector("[aria-label='Expand']");
      // Settled: the same place twice, a quarter of a second apart.
      let last = null;
      const place = await until(async () => {
        const now = corner();
        const settled = now && last && JSON.stringify(now) === JSON.stringify(last) && now.w < 420;
        last = now;
        await sleep(250);
        return settled ? now : null;
      }, `the small window to settle, round ${round}`, 10000);
      seen.push(place);
      await run.page.click("[aria-label='Expand']");
      await run.page.waitForSelector("[aria-label='Small window']");
      await sleep(300);
    }
    for (const place of seen) assert.deepEqual([place.right, place.bottom], [16, 16], JSON.stringify(seen));
  });
});
