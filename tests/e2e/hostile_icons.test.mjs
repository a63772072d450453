// The program installed as a user installs it, on a desktop whose icon theme
// holds pictures built to hurt: a drawing that names its own file (which
// crashed the image reader), one that names a FIFO (which hung it) and one
// that names a private file by its absolute path (which read it). Through
// two starts the program keeps tracking the program in front, no picture
// becomes an icon, and a picture that failed is tried once, not at every
// start.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, launch, missing, root, samples, sleep, startFakeServer, startWindowManager, startXvfb, stop, tearDown, until } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const fakeServer = join(binDir, "tidemark-fake-server");
const tools = ["openbox", "xmessage", "xdotool", "xprop", "python3"].map((t) => join("/usr/bin", t));

const drawing = (inside) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 10 10">
  <rect width="10" height="10" fill="#20a040"/>${inside}
</svg>
`;
// Programs of stored time and the hostile icon each names.
const stored = [
  ["evilnotes", "tm-evil-secret"],
  ["evilpipe", "tm-evil-fifo"],
];
const image = (path) => `<image width="10" height="10" xlink:href="${path}"/>`;

describe("a desktop whose icon theme holds hostile pictures", () => {
  let home;
  let xvfb;
  let server;
  let wm;
  let run;
  let env;
  let prefix;
  let database;
  const others = [];

  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });
  const x = (args) => execFileSync(args[0], args.slice(1), { env: onDisplay(), encoding: "utf8" }).trim();
  /** One value of `sql` over the program's database, read as the user could. */
  const query = (sql) =>
    JSON.parse(
      execFileSync("python3", ["-c", "import sqlite3,sys,json;print(json.dumps(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0]))", database, sql], {
        encoding: "utf8",
        stdio: ["ignore", "pipe", "ignore"],
      }),
    );
  const trackedSecs = () => query("SELECT COALESCE(SUM(end-start),0) FROM activity_sample WHERE program='xmessage'");
  /** When each stored program's picture last failed, in `stored` order. */
  const failedAt = () =>
    stored.map(([program]) => {
      try {
        return query(`SELECT MAX(failed_at) FROM icon_failure WHERE program='${program}'`);
      } catch {
        return null; // no such memory (yet)
      }
    });
  const running = () => run.child.exitCode === null && run.child.signalCode === null;
  const start = () => launch(home, xvfb.display, env, { program: join(prefix, "bin", "tidemark") });
  /** Brings xmessage's window to the front through the window manager. */
  const activate = async () => {
    const id = await until(() => {
      try {
        return x(["xdotool", "search", "--onlyvisible", "--classname", "xmessage"]).split("\n")[0];
      } catch {
        return null;
      }
    }, "xmessage's window");
    x(["xdotool", "windowactivate", "--sync", id]);
  };

  before(async () => {
    assert.equal(missing, false, `the program cannot be run here: ${missing}`);
    const missingTool = [harness, fakeServer, ...tools].find((t) => !existsSync(t));
    assert.equal(missingTool, undefined, `${missingTool} is not there (build, scripts/apt-packages.txt)`);
    home = mkdtempSync(join(tmpdir(), "tidemark-hostile-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    const data = join(home, "data");
    database = join(data, "com.marrowfen.tidemark", "tidemark.db");
    prefix = join(home, "installed");
    execFileSync("cmake", ["--install", join(root, "build"), "--prefix", prefix], { stdio: "ignore" });

    // The hostile theme: three drawings and what they name.
    const theme = join(data, "icons/hicolor/scalable/apps");
    mkdirSync(theme, { recursive: true });
    mkdirSync(join(home, "secret"));
    writeFileSync(join(home, "secret", "private.svg"), drawing(""));
    execFileSync("mkfifo", [join(home, "pipe")]);
    writeFileSync(join(theme, "tm-evil-self.svg"), drawing(image(join(theme, "tm-evil-self.svg"))));
    writeFileSync(join(theme, "tm-evil-fifo.svg"), drawing(image(join(home, "pipe"))));
    writeFileSync(join(theme, "tm-evil-secret.svg"), drawing(image(join(home, "secret", "private.svg"))));
    mkdirSync(join(data, "applications"), { recursive: true });
    writeFileSync(
      join(data, "applications/xmessage.desktop"),
      "[Desktop Entry]\nType=Application\nName=Message Box\nExec=xmessage %F\nIcon=tm-evil-self\n",
    );
    // Programs known only from their stored time, installed on PATH: with
    // no window, their pictures are all they could get.
    mkdirSync(join(home, "bin"));
    for (const [name, icon] of stored) {
      writeFileSync(join(home, "bin", name), "#!/bin/sh\n");
      chmodSync(join(home, "bin", name), 0o755);
      writeFileSync(join(data, `applications/${name}.desktop`), `[Desktop Entry]\nType=Application\nName=${name}\nExec=${name}\nIcon=${icon}\n`);
    }

    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    env = {
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_DIRS: `${join(prefix, "share")}:/usr/local/share:/usr/share`,
      TIDEMARK_API: fake.base,
      TIDEMARK_NO_AUTOSTART: "1",
    };
    const session = { token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" };
    const now = Math.floor(Date.now() / 1000);
    const answers = execFileSync(harness, ["--data-dir", join(data, "com.marrowfen.tidemark")], {
      input: [
        `@session ${JSON.stringify(session)}`,
        "accept_consent\t{}",
        ...stored.flatMap(([program], i) => samples(program, "Draft", null, now - 7200 + i * 600, now - 6900 + i * 600)),
        "@flush",
      ].join("\n") + "\n",
      env: { ...process.env, ...env },
      encoding: "utf8",
    });
    assert.ok(answers.split("\n").filter(Boolean).every((a) => a.startsWith("ok")), answers);

    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    others.push(spawn("xmessage", ["Hostile icons"], { stdio: "ignore", env: onDisplay() }));
  });

  after(() => tearDown(run, [...others, wm, xvfb?.process, server], home));

  it("keeps tracking through two starts, stores no picture, and tries a bad one once", async () => {
    run = await start();
    await activate();
    // The program of stored time is looked up at the first tick and its
    // picture fails; the one in front is tracked all along.
    const first = await until(() => {
      assert.ok(running(), `the program ended during its first run (${run.child.signalCode ?? run.child.exitCode})`);
      return failedAt().every(Boolean) ? failedAt() : null;
    }, "the failed pictures to be remembered", 60000);
    await sleep(11000);
    assert.ok(running(), `the program ended during its first run (${run.child.signalCode ?? run.child.exitCode})`);
    assert.equal(await stop(run), 0, "the first run did not end in order");
    const trackedFirst = trackedSecs();
    assert.ok(trackedFirst > 0, "nothing of xmessage was tracked in the first run");

    run = await start();
    await activate();
    // Two ticks: the pass over stored programs, then the drawing it would queue.
    await sleep(12000);
    assert.ok(running(), `the program ended during its second run (${run.child.signalCode ?? run.child.exitCode})`);
    assert.equal(await stop(run), 0, "the second run did not end in order");
    assert.ok(trackedSecs() > trackedFirst + 5, "tracking did not go on in the second run");
    assert.deepEqual(failedAt(), first, "a failed picture was drawn again at the next start");
    assert.equal(query("SELECT COUNT(*) FROM program_icon WHERE program IN ('evilnotes','evilpipe')"), 0);
  });
});
