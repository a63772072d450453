// The real program on a virtual display, driven over the DevTools protocol:
// commands round-trip through the bridge, the page stays on its own origin,
// and its local storage outlives a restart. Skipped where the program or
// Xvfb is not built or installed. A screenshot lands in web/test-output/.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../../", import.meta.url));
const program = join(root, "build", "bin", "tidemark");
const outputDir = join(root, "web", "test-output");

function load(name) {
  try {
    return createRequire(join(root, "web", "package.json"))(name);
  } catch {
    return null;
  }
}
const puppeteer = load("puppeteer-core");
const WebSocket = load("ws");
const hasXvfb = ["/usr/bin/Xvfb", "/usr/local/bin/Xvfb"].some(existsSync);
const skip = !existsSync(program)
  ? "the program is not built"
  : !hasXvfb
    ? "Xvfb is not installed"
    : !puppeteer || !WebSocket
      ? "puppeteer-core is not installed"
      : false;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function startXvfb() {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  return new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve({ display: `:${text.trim()}`, process: xvfb });
    });
    xvfb.on("exit", () => reject(new Error("Xvfb ended before it showed a display")));
  });
}

function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
    else child.once("exit", (code) => resolve(code));
  });
}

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

/** Starts the program and connects to its page; returns the page, the browser and the start time. */
async function launch(home, display) {
  const port = await freePort();
  const started = Date.now();
  const child = spawn(program, [], {
    stdio: ["ignore", "ignore", "ignore"],
    env: {
      ...process.env,
      // Outside links go to xdg-open: this one only notes its arguments.
      PATH: `${join(home, "bin")}:${process.env.PATH}`,
      DISPLAY: display,
      HOME: home,
      TMPDIR: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_RUNTIME_DIR: join(home, "runtime"),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
  });
  return { child, started, port, ...(await connect(port)) };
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

/** Connects to the program's DevTools endpoint and finds its page. */
async function connect(port) {
  let browser = null;
  for (let i = 0; i < 300 && !browser; i++) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
    } catch {
      await sleep(50);
    }
  }
  assert.ok(browser, "the program's DevTools endpoint did not come up");
  let page = null;
  for (let i = 0; i < 300 && !page; i++) {
    page = (await browser.pages()).find((p) => p.url().startsWith("tidemark://app/")) ?? null;
    if (!page) await sleep(50);
  }
  assert.ok(page, "the program's page did not load");
  return { browser, page };
}

async function stop(run) {
  run.browser.disconnect();
  run.child.kill("SIGTERM");
  return ended(run.child);
}

describe("the program's page and bridge", { skip }, () => {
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
    const openedLines = () => (existsSync(opened) ? readFileSync(opened, "utf8").trim().split("\n") : []);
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

  it("keeps the page's local storage across a restart", async () => {
    await run.page.evaluate(() => localStorage.setItem("tidemark.e2e", "kept"));
    assert.equal(await stop(run), 0);
    run = await launch(home, xvfb.display);
    console.log(`after a restart, first reply ${await firstReply(run)}`);
    await run.page.waitForFunction(() => document.readyState === "complete");
    assert.equal(await run.page.evaluate(() => localStorage.getItem("tidemark.e2e")), "kept");
  });
});
