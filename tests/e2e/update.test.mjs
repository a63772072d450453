// Updating an installed copy end to end: the real program, installed as
// release 0.2.1 (ROOT/current -> 0.2.1), finds release 0.3.0 on a stand-in
// update host served over HTTPS with a certificate authority made here, shows
// it in the banner with its notes, and on "Update and restart" ends, switches
// ROOT/current to the new release and starts it with the same arguments. The
// new release is a small stand-in that writes down its arguments. The
// release is signed and its manifest written by the project's own script.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, connect, ended, freePort, missing, outputDir, program, root, sleep, startFakeServer, startXvfb, mustRun } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const feedProgram = join(binDir, "tidemark-fake-update-feed");
const businessServer = join(binDir, "tidemark-fake-server");

function hasTool(name) {
  try {
    execFileSync("sh", ["-c", `command -v ${name}`], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

const skip =
  missing ||
  (![harness, feedProgram, businessServer].every(existsSync) && "the harness or the stand-in servers are not built") ||
  (!(hasTool("minisign") && hasTool("openssl")) && "minisign or openssl is not installed");

const run = (cmd, args, options = {}) => execFileSync(cmd, args, { stdio: ["ignore", "pipe", "pipe"], ...options });

describe("updating an installed copy", () => {
  before(mustRun(skip));
  let home, xvfb, feed, business, child, browser, page, installRoot, standinOut;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-update-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });

    // A certificate authority and the update host's certificate for 127.0.0.1.
    const ca = join(home, "ca");
    mkdirSync(ca);
    const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
    run("openssl", ["req", "-x509", ...ec, "-days", "2", "-subj", "/CN=tidemark-test-ca", "-keyout", join(ca, "ca.key"), "-out", join(ca, "ca.pem")]);
    run("openssl", ["req", ...ec, "-subj", "/CN=127.0.0.1", "-keyout", join(ca, "feed.key"), "-out", join(ca, "feed.csr")]);
    writeFileSync(join(ca, "san.ext"), "subjectAltName=IP:127.0.0.1\n");
    run("openssl", ["x509", "-req", "-days", "2", "-in", join(ca, "feed.csr"), "-CA", join(ca, "ca.pem"), "-CAkey", join(ca, "ca.key"), "-CAcreateserial", "-extfile", join(ca, "san.ext"), "-out", join(ca, "feed.pem")]);

    // The release key pair, made outside the program as a business would.
    run("minisign", ["-G", "-W", "-p", join(home, "release.pub"), "-s", join(home, "release.key")]);

    // The installation: release 0.2.1 is this build's program.
    installRoot = join(home, "opt");
    mkdirSync(join(installRoot, "0.2.1", "bin"), { recursive: true });
    // The window and the picture drawing have programs of their own, installed beside the background one.
    for (const [from, name] of [
      [program, "tidemark"],
      [join(binDir, "tidemark-window"), "tidemark-window"],
      [join(binDir, "tidemark-picture"), "tidemark-picture"],
    ]) {
      copyFileSync(from, join(installRoot, "0.2.1", "bin", name));
      chmodSync(join(installRoot, "0.2.1", "bin", name), 0o755);
    }
    symlinkSync("0.2.1", join(installRoot, "current"));

    // Release 0.3.0, a stand-in, signed and announced by the release script.
    const stage = join(home, "stage");
    mkdirSync(join(stage, "bin"), { recursive: true });
    writeFileSync(join(stage, "bin", "tidemark"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$TIDEMARK_STANDIN_OUT\"\n", { mode: 0o755 });
    const feedDir = join(home, "feed");
    mkdirSync(feedDir);
    const archive = join(feedDir, "tidemark-0.3.0-linux-x86_64.tar.gz");
    run("tar", ["-czf", archive, "-C", stage, "."]);
    writeFileSync(join(home, "notes.txt"), "- Faster start\n- **Smaller** window\n## Details\n* Fewer clicks\n* Clearer tray\n");
    run(join(root, "scripts", "sign-release.sh"), [archive, join(home, "release.key"), "https://@HOST@", join(home, "notes.txt")]);

    const started = await startFakeServer(feedProgram, [join(ca, "feed.pem"), join(ca, "feed.key"), feedDir], "the update feed");
    feed = started.server;
    const feedBase = started.base;
    const fake = await startFakeServer(businessServer);
    business = fake.server;
    const businessBase = fake.base;

    const env = {
      ...process.env,
      HOME: home,
      TMPDIR: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      XDG_RUNTIME_DIR: join(home, "runtime"),
      TIDEMARK_API: businessBase,
      TIDEMARK_NO_AUTOSTART: "1",
      TIDEMARK_UPDATE_FEED: `${feedBase}/latest.json`,
      TIDEMARK_UPDATE_KEY: readFileSync(join(home, "release.pub")).toString("base64"),
      TIDEMARK_UPDATE_CA_FILE: join(ca, "ca.pem"),
      TIDEMARK_STANDIN_OUT: join(home, "standin-args"),
    };
    standinOut = env.TIDEMARK_STANDIN_OUT;
    // Signed in and agreed, so the page shows its main screen with the banner.
    const answers = execFileSync(harness, ["--data-dir", join(home, "data", "com.marrowfen.tidemark")], {
      env,
      encoding: "utf8",
      input: `@session ${JSON.stringify({ token: "t", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}\naccept_consent\t{}\n`,
    });
    assert.ok(answers.trimEnd().split("\n").every((a) => a.startsWith("ok")), answers);

    xvfb = await startXvfb();
    const port = await freePort();
    child = spawn(join(installRoot, "current", "bin", "tidemark"), ["--from-update-test"], {
      stdio: ["ignore", "ignore", "ignore"],
      env: { ...env, DISPLAY: xvfb.display, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` },
    });
    ({ browser, page } = await connect(port));
  });

  after(async () => {
    browser?.disconnect();
    if (child && child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      await ended(child);
    }
    for (const p of [feed, business, xvfb?.process]) p?.kill("SIGTERM");
    await Promise.all([feed, business, xvfb?.process].filter(Boolean).map(ended));
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it("shows the new release in the banner, then replaces and restarts itself", async () => {
    const banner = await page.waitForSelector(".update-banner[aria-label='New version']", { timeout: 60000 });
    const text = await banner.evaluate((e) => e.innerText);
    assert.match(text, /^A new version is out/);
    assert.match(text, /0\.3\.0/);
    assert.match(text, /Faster start/);
    assert.match(text, /Smaller window/);
    assert.match(text, /and 1 more/);
    assert.doesNotMatch(text, /\*\*|Details/);
    mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: join(outputDir, "update-banner.png") });

    const exited = ended(child);
    await banner.$$eval("button", (buttons) => buttons.find((b) => b.innerText === "Update and restart").click());
    assert.equal(await exited, 0);

    for (let i = 0; i < 600 && !existsSync(standinOut); i++) await sleep(50);
    assert.equal(readFileSync(standinOut, "utf8"), "--from-update-test\n");
    assert.match(readlinkSync(join(installRoot, "current")), /^0\.3\.0\./);
    assert.ok(existsSync(join(installRoot, "0.2.1", "bin", "tidemark")), "the old release stays untouched");
  });
});
