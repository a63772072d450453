// The program installed as a user installs it (`cmake --install` into a
// prefix the desktop reads) and run on a display with a window manager,
// openbox, which puts a grey placeholder picture on every window that has
// none: the program's window carries its own icon, its own time is named
// "Tidemark" with that icon, and two real programs whose desktop entries
// name only an SVG icon (in $XDG_DATA_HOME/icons/hicolor/scalable/apps) and
// only an XPM icon (in $XDG_DATA_HOME/pixmaps) get those drawings stored,
// not the window manager's placeholder.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, launch, missing, pixelsOf, root, startFakeServer, startWindowManager, startXvfb, tearDown, until, mustRun } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const fakeServer = join(binDir, "tidemark-fake-server");
const tools = ["openbox", "xmessage", "xev", "xdotool", "xprop"].map((t) => join("/usr/bin", t));
const skip = missing || (![harness, fakeServer].every(existsSync) && "the command harness or the fake server is not built");

const MAGENTA = [0xe0, 0x21, 0x8a];
const ORANGE = [0xf0, 0x8c, 0x00];
const SVG = `<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" width="640" height="640" viewBox="0 0 64 64">
  <rect width="64" height="64" fill="#e0218a"/>
</svg>
`;
const XPM = `/* XPM */
static char *orange[] = {
"16 16 1 1",
"o c #F08C00",
${Array(16).fill('"oooooooooooooooo"').join(",\n")}
};
`;


describe("icons and names on a desktop with openbox", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let server;
  let wm;
  let run;
  const others = [];

  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });
  const x = (args) => execFileSync(args[0], args.slice(1), { env: onDisplay(), encoding: "utf8" }).trim();
  const invoke = (name) => run.page.evaluate((n) => window.tidemark.invoke(n, {}), name);
  /** Brings the first window xdotool finds by `how` to the front through the window manager. */
  const activate = async (...how) => {
    const id = await until(() => {
      try {
        return x(["xdotool", "search", "--onlyvisible", ...how]).split("\n")[0];
      } catch {
        return null;
      }
    }, `a window by ${how.join(" ")}`);
    x(["xdotool", "windowactivate", "--sync", id]);
    return id;
  };

  before(async () => {
    const missingTool = tools.find((t) => !existsSync(t));
    assert.equal(missingTool, undefined, `${missingTool} is not installed (scripts/apt-packages.txt)`);
    home = mkdtempSync(join(tmpdir(), "tidemark-icons-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    const data = join(home, "data");
    const prefix = join(home, "installed");
    execFileSync("cmake", ["--install", join(root, "build"), "--prefix", prefix], { stdio: "ignore" });
    mkdirSync(join(data, "applications"), { recursive: true });
    mkdirSync(join(data, "icons/hicolor/scalable/apps"), { recursive: true });
    mkdirSync(join(data, "pixmaps"), { recursive: true });
    writeFileSync(join(data, "icons/hicolor/scalable/apps/tm-test-magenta.svg"), SVG);
    writeFileSync(join(data, "pixmaps/tm-test-orange.xpm"), XPM);
    writeFileSync(
      join(data, "applications/xmessage.desktop"),
      "[Desktop Entry]\nType=Application\nName=Message Box\nExec=xmessage %F\nIcon=tm-test-magenta\n",
    );
    writeFileSync(
      join(data, "applications/xev.desktop"),
      "[Desktop Entry]\nType=Application\nName=Event Tester\nExec=xev\nIcon=tm-test-orange\n",
    );

    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    const base = fake.base;
    const env = {
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_DIRS: `${join(prefix, "share")}:/usr/local/share:/usr/share`,
      TIDEMARK_API: base,
      TIDEMARK_NO_AUTOSTART: "1",
    };
    const session = { token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" };
    const answers = execFileSync(harness, ["--data-dir", join(data, "com.marrowfen.tidemark")], {
      input: `@session ${JSON.stringify(session)}\naccept_consent\t{}\n`,
      env: { ...process.env, ...env },
      encoding: "utf8",
    });
    assert.ok(answers.split("\n").filter(Boolean).every((a) => a.startsWith("ok")), answers);

    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    run = await launch(home, xvfb.display, env);
  });

  after(() => tearDown(run, [...others, wm, xvfb?.process, server], home));

  it("gives the window the program's own icon", async () => {
    const id = await activate("--classname", "tidemark-window");
    // Every size the window offers; the 32-pixel one is compared with the
    // installed 32-pixel icon, pixel by pixel.
    const words = x(["xprop", "-id", id, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"])
      .replace(/^_NET_WM_ICON=/, "")
      .split(",")
      .map(Number);
    const sizes = new Map();
    for (let i = 0; i + 2 <= words.length && words[i] > 0; i += 2 + words[i] * words[i + 1]) {
      sizes.set(words[i], words.slice(i + 2, i + 2 + words[i] * words[i + 1]));
    }
    for (const size of [16, 32, 48]) assert.ok(sizes.has(size), `no ${size}-pixel icon in _NET_WM_ICON`);
    const file = join(root, "data/icons/hicolor/32x32/apps/com.marrowfen.tidemark.png");
    const own = await pixelsOf(run.page, `data:image/png;base64,${readFileSync(file).toString("base64")}`);
    const argb = sizes.get(32);
    let differing = 0;
    for (let p = 0; p < 32 * 32; p++) {
      const a = argb[p] >>> 24;
      const want = own.rgba.slice(p * 4, p * 4 + 4);
      const got = [(argb[p] >>> 16) & 255, (argb[p] >>> 8) & 255, argb[p] & 255, a];
      // Colour only counts where the pixel shows.
      const close = Math.abs(got[3] - want[3]) <= 2 && (a < 8 || got.slice(0, 3).every((c, i) => Math.abs(c - want[i]) <= 4));
      if (!close) differing++;
    }
    assert.equal(differing, 0, "the window's 32-pixel icon is not the program's drawing");
  });

  it("names the program's own time Tidemark, with its icon, through its desktop entry", async () => {
    await activate("--classname", "tidemark-window");
    const icons = await until(async () => {
      const all = await invoke("program_icons");
      return all["tidemark-window"] ? all : null;
    }, "an icon for the program's own window", 60000);
    const names = await invoke("program_names");
    assert.equal(names["tidemark-window"], "Tidemark");
    const file = join(root, "data/icons/hicolor/32x32/apps/com.marrowfen.tidemark.png");
    assert.equal(icons["tidemark-window"], `data:image/png;base64,${readFileSync(file).toString("base64")}`);
  });

  for (const c of [
    {
      program: "xmessage",
      argv: ["xmessage", "Hello from a test"],
      find: ["--classname", "xmessage"],
      name: "Message Box",
      colour: MAGENTA,
      size: 32,
    },
    // xev names no window class: its window is found by its title.
    { program: "xev", argv: ["xev"], find: ["--name", "^Event Tester$"], name: "Event Tester", colour: ORANGE, size: 16 },
  ]) {
    it(`stores ${c.program}'s ${c.colour === MAGENTA ? "SVG" : "XPM"} icon, not openbox's placeholder`, async () => {
      others.push(spawn(c.argv[0], c.argv.slice(1), { stdio: "ignore", env: onDisplay() }));
      await activate(...c.find);
      const icons = await until(async () => {
        const all = await invoke("program_icons");
        return all[c.program] ? all : null;
      }, `an icon for ${c.program}`, 60000);
      assert.equal((await invoke("program_names"))[c.program], c.name);
      const picture = await pixelsOf(run.page, icons[c.program]);
      assert.equal(picture.width, c.size);
      assert.equal(picture.height, c.size);
      const middle = ((c.size / 2) * c.size + c.size / 2) * 4;
      assert.deepEqual(picture.rgba.slice(middle, middle + 4), [...c.colour, 255]);
    });
  }
});
