// The helpers that start a suite's desktop: a window manager that ends is
// started again, and a wait on a display, window manager or fake server that
// died fails at once with how it ended, not at its time limit.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { ended, fakeServer, sleep, startFakeServer, startWindowManager, startXvfb, tearDown, until } from "./desktop.mjs";

/** Ends `child` behind the helpers' back, as a crash would. */
const crash = (child, signal = "SIGKILL") => process.kill(child.pid, signal);

/** Waits on something that never comes; resolves with the failure and how long it took. */
async function waitInVain() {
  const began = Date.now();
  const error = await until(() => false, "nothing", 20000).then(
    () => assert.fail("the wait ended well"),
    (e) => e,
  );
  return { message: error.message, secs: (Date.now() - began) / 1000 };
}

describe("the desktop a suite starts", () => {
  let xvfb;
  let wm;
  let server;

  before(async () => {
    assert.ok(existsSync(fakeServer), "the fake server is not built");
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    ({ server } = await startFakeServer(fakeServer));
  });

  after(() => tearDown(null, [wm, server, xvfb?.process]));

  it("starts the window manager again when it ends and waits until it manages the display", async () => {
    const first = wm.pid;
    crash(wm.child);
    await until(() => wm.pid !== first, "the window manager to be started again");
    await wm.managing();
    assert.equal(wm.exitCode, null, "a manager that was started again counts as ended");
  });

  it("fails a wait at once, saying why, when the fake server dies", async () => {
    crash(server, "SIGSEGV");
    const wait = await waitInVain();
    assert.match(wait.message, /the fake server ended \(signal SIGSEGV\)/);
    assert.ok(wait.secs < 5, `the wait took ${wait.secs} s`);
  });
});

describe("a display that dies", () => {
  it("fails a wait at once with the display's end, and the window manager's", async () => {
    const xvfb = await startXvfb();
    const wm = await startWindowManager(xvfb);
    try {
      crash(xvfb.process);
      await ended(xvfb.process);
      const wait = await waitInVain();
      assert.match(wait.message, new RegExp(`Xvfb ${xvfb.display} ended \\(signal SIGKILL\\)`));
      assert.ok(wait.secs < 5, `the wait took ${wait.secs} s`);
      // Not `until`: that fails at once now that the display is gone.
      for (let i = 0; i < 100 && !wm.gaveUp; i++) await sleep(100);
      assert.match(wm.gaveUp ?? "", /openbox ended .* with its display/);
    } finally {
      await tearDown(null, [wm, xvfb.process]);
    }
  });
});
