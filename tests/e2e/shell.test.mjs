// The real program on a virtual display, driven over the DevTools protocol:
// commands round-trip through the bridge, the page stays on its own origin
// and reaches no other, and its local storage outlives a restart. Skipped where the program or
// Xvfb is not built or installed. A screenshot lands in web/test-output/.
import assert from "node:assert/strict";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { WebSocket, connect, ended, launch, missing as skip, outputDir, sleep, startXvfb, stop, mustRun } from "./desktop.mjs";

/** Evaluates `expression` in the page over a bare DevTools connection and returns its value. */
async function evaluate(port, expression, options = {}) {
  const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const target = list.find((t) => t.type === "page" && t.url.startsWith("tidemark://app/"));
  const ws = new WebSocket(target.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => ws.once("open", resolve).once("error", reject));
  const reply = new Promise((resolve) => ws.once("message", (m) => resolve(JSON.parse(m))));
  ws.send(JSON.stringify({ id: 1, method: "Runtime.evaluate", params: { expression, returnByValue: true, ...options } }));
  const answer = await reply;
  ws.close();
  return answer.result?.result?.value;
}

/** When the first answer through the bridge came: after the program's start, and after the page's own start. */
async function firstReply(run) {
  const [origin, at] = await evaluate(
    run.port,
    `window.tidemark.invoke("get_status").then(() => 0, () => 0)
       .then(() => [performance.timeOrigin, performance.timeOrigin + performance.now()])`,
    { awaitPromise: true },
  );
  return `${Math.round(at - run.started)} ms after the start (${Math.round(at - origin)} ms after the page began loading)`;
}

describe("the program's page and bridge", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let run;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-shell-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    mkdirSync(join(home, "bin"));
    writeFileSync(join(home, "bin", "xdg-open"), `#!/bin/sh\necho "$# $*" >> '${join(home, "opened.txt")}'\n`);
    chmodSync(join(home, "bin", "xdg-open"), 0o755);
    xvfb = await startXvfb();
    run = await launch(home, xvfb.display);
    console.log(`first reply through the bridge ${await firstReply(run)}`);
  });

  after(async () => {
    if (run) await stop(run);
    if (xvfb) {
      xvfb.process.kill("SIGTERM");
      await ended(xvfb.process);
    }
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it("stays on its own origin and hands outside links to the browser", async () => {
    const opened = join(home, "opened.txt");
    // Only whole lines: the shell creates the file before echo has written to it.
    const openedLines = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").slice(0, -1) : []);
    // First, before anything has given the page a user's activation.
    // Puppeteer's session holds every popup the page asks for; these steps
    // go over a bare connection instead.
    run.browser.disconnect();
    assert.equal(
      await evaluate(run.port, `window.open("https://example.invalid/popup") === null`),
      true,
      "without a user's click the page opens no window",
    );
    assert.deepEqual(openedLines(), []);
    // A script leaving for another origin is treated as a link: the browser
    // gets it, the window keeps the program's page.
    await evaluate(run.port, `location.href = "http://127.0.0.1:9/elsewhere"`);
    for (let i = 0; i < 100 && openedLines().length < 1; i++) await sleep(50);
    assert.deepEqual(openedLines(), ["1 http://127.0.0.1:9/elsewhere"]);

    await evaluate(
      run.port,
      `for (const [id, target] of [["same", ""], ["blank", "_blank"]]) {
         const a = document.createElement("a");
         a.id = id;
         a.href = "https://example.invalid/" + id + "?a=1&b=2 c";
         a.target = target;
         a.textContent = id;
         document.body.append(a);
       }`,
    );
    await evaluate(run.port, "document.getElementById('same').click()", { userGesture: true });
    await evaluate(run.port, "document.getElementById('blank').click()", { userGesture: true });
    for (let i = 0; i < 100 && openedLines().length < 3; i++) await sleep(50);
    assert.deepEqual(openedLines().sort(), [
      "1 http://127.0.0.1:9/elsewhere",
      "1 https://example.invalid/blank?a=1&b=2%20c",
      "1 https://example.invalid/same?a=1&b=2%20c",
    ]);
    assert.equal(await evaluate(run.port, "location.href"), "tidemark://app/index.html");

    // Files the program does not hold are not found.
    const script = (src) =>
      evaluate(
        run.port,
        `new Promise((resolve) => {
           const el = document.createElement("script");
           el.src = ${JSON.stringify(src)};
           el.onload = () => resolve("loaded");
           el.onerror = () => resolve("missing");
           document.head.append(el);
         })`,
        { awaitPromise: true },
      );
    assert.equal(await script("/no-such-file.js"), "missing");
    assert.equal(await script("/../../etc/passwd"), "missing");
    Object.assign(run, await connect(run.port));
  });

  it("answers a command through the bridge, in order, with the refusal sentence", async () => {
    const first = await run.page.evaluate(() =>
      window.tidemark.invoke("no_such_command", {}).then(
        () => "answered",
        (refusal) => refusal,
      ),
    );
    assert.equal(first, "Command no_such_command not found");

    const names = Array.from({ length: 20 }, (_, i) => `missing_${i}`);
    const replies = await run.page.evaluate(
      (list) => Promise.all(list.map((n) => window.tidemark.invoke(n).catch((e) => e))),
      names,
    );
    assert.deepEqual(replies, names.map((n) => `Command ${n} not found`));

    mkdirSync(outputDir, { recursive: true });
    await run.page.screenshot({ path: join(outputDir, "shell-window.png") });
  });

  it("serves its page with a policy that lets nothing load from or go to another origin", async () => {
    const outcome = await run.page.evaluate(async (port) => {
      const seen = [];
      document.addEventListener("securitypolicyviolation", (e) => seen.push(e.effectiveDirective));
      // An address that would answer, were the page let through.
      const url = `http://127.0.0.1:${port}/json/version`;
      const fetched = await fetch(url, { mode: "no-cors" }).then(() => "fetched", () => "refused");
      const picture = await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve("loaded");
        img.onerror = () => resolve("refused");
        img.src = url;
      });
      await new Promise((r) => setTimeout(r, 200));
      return { fetched, picture, seen: [...new Set(seen)].sort() };
    }, run.port);
    assert.deepEqual(outcome, { fetched: "refused", picture: "refused", seen: ["connect-src", "img-src"] });
  });

  it("keeps the page's local storage across a restart", async () => {
    await run.page.evaluate(() => localStorage.setItem("tidemark.e2e", "kept"));
    assert.equal(await stop(run), 0);
    run = await launch(home, xvfb.display);
    console.log(`after a restart, first reply ${await firstReply(run)}`);
    await run.page.waitForFunction(() => document.readyState === "complete");
    assert.equal(await run.page.evaluate(() => localStorage.getItem("tidemark.e2e")), "kept");
  });
});
