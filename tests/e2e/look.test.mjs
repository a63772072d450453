// The desktop's look in the real window, as a user's desktop states it:
// a settings portal on the session bus (here a stand-in on a private bus)
// that says dark and then light; and a settings daemon (xsettingsd) on the
// display naming a dark GTK theme and an icon theme laid out as
// "apps/48", then a light theme; and a desktop with neither, where GTK's
// settings.ini alone says dark once it is written. The page takes the
// desktop's scheme and follows a change without a reload; a program's tile
// shows the picture of the icon theme the daemon names, not hicolor's.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, renameSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, launch, lines, missing, mustRun, pixelsOf, signedInHome, startFakeServer, startPrivateBus, startWindowManager, startXvfb, tearDown, until, watch } from "./desktop.mjs";

const portalHelper = join(binDir, "settings_portal_helper");
const fakeServer = join(binDir, "tidemark-fake-server");
const tools = ["openbox", "xsettingsd", "dbus-daemon", "xmessage", "xdotool"].map((t) => join("/usr/bin", t));
const skip = missing || (![portalHelper, fakeServer].every(existsSync) && "the stand-in portal or the fake server is not built");

const DARK = "rgb(11, 13, 22)";
const LIGHT = "rgb(244, 245, 251)";
const TEAL = [0x00, 0x80, 0x80];
const svg = (colour) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48"><rect width="48" height="48" fill="${colour}"/></svg>\n`;

const background = (run) => run.page.evaluate(() => getComputedStyle(document.body).backgroundColor);

/** Marks the page and types into a field of its own, to tell later that nothing on it was lost. */
const markPage = (run) =>
  run.page.evaluate(() => {
    window.lookMark = "kept";
    const field = document.createElement("input");
    field.id = "look-test-field";
    document.body.append(field);
    field.focus();
    field.value = "typed before the change";
  });
const pageKept = (run) =>
  run.page.evaluate(() => ({
    mark: window.lookMark,
    typed: document.getElementById("look-test-field")?.value,
    focused: document.activeElement?.id,
  }));
const KEPT = { mark: "kept", typed: "typed before the change", focused: "look-test-field" };

describe("the dark preference from the desktop's settings portal", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let wm;
  let bus;
  let portal;
  let portalSaid;
  let server;
  let run;

  before(async () => {
    const missingTool = tools.find((t) => !existsSync(t));
    assert.equal(missingTool, undefined, `${missingTool} is not installed (scripts/apt-packages.txt)`);
    home = mkdtempSync(join(tmpdir(), "tidemark-look-e2e-"));
    const env = signedInHome(home);
    let address;
    ({ bus, address } = await startPrivateBus(home));
    portal = spawn(portalHelper, ["1"], { stdio: ["pipe", "pipe", "inherit"], env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } });
    portalSaid = lines(portal.stdout);
    watch(portal, "the stand-in settings portal");
    await until(() => portalSaid.includes("ready"), "the stand-in settings portal");
    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    run = await launch(home, xvfb.display, { ...env, TIDEMARK_API: fake.base, DBUS_SESSION_BUS_ADDRESS: address });
  });

  after(() => tearDown(run, [portal, bus, wm, xvfb?.process, server], home));

  it("is dark while the portal says dark, and light once it says there is no preference, keeping the page", async () => {
    await until(async () => (await background(run)) === DARK, "the page in the dark scheme");
    await markPage(run);
    portal.stdin.write("0\n");
    await until(() => portalSaid.includes("sent 0"), "the portal's announcement");
    await until(async () => (await background(run)) === LIGHT, "the page in the light scheme");
    assert.deepEqual(await pageKept(run), KEPT);
  });

  it("leaves the page's rules as written on a light desktop, so an emulated scheme still rules", async () => {
    await run.page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    assert.equal(await background(run), DARK);
    await run.page.emulateMediaFeatures([]);
    assert.equal(await background(run), LIGHT);
  });
});

describe("the desktop's settings daemon: a dark theme and an icon theme", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let wm;
  let daemon;
  let server;
  let run;
  const others = [];
  let conf;

  const onDisplay = () => ({ ...process.env, DISPLAY: xvfb.display });
  const x = (args) => execFileSync(args[0], args.slice(1), { env: onDisplay(), encoding: "utf8" }).trim();
  const invoke = (name) => run.page.evaluate((n) => window.tidemark.invoke(n, {}), name);

  before(async () => {
    const missingTool = tools.find((t) => !existsSync(t));
    assert.equal(missingTool, undefined, `${missingTool} is not installed (scripts/apt-packages.txt)`);
    home = mkdtempSync(join(tmpdir(), "tidemark-xsettings-e2e-"));
    const env = signedInHome(home);
    const data = join(home, "data");
    // The theme the daemon names holds the program's picture in teal; the
    // hicolor one, which a lookup without the theme finds, is magenta.
    mkdirSync(join(data, "icons/Tidal/apps/48"), { recursive: true });
    mkdirSync(join(data, "icons/hicolor/scalable/apps"), { recursive: true });
    mkdirSync(join(data, "applications"), { recursive: true });
    writeFileSync(
      join(data, "icons/Tidal/index.theme"),
      "[Icon Theme]\nName=Tidal\nInherits=hicolor\nDirectories=apps/48\n\n[apps/48]\nSize=48\nType=Fixed\nContext=Applications\n",
    );
    writeFileSync(join(data, "icons/Tidal/apps/48/tm-test-look.svg"), svg("#008080"));
    writeFileSync(join(data, "icons/hicolor/scalable/apps/tm-test-look.svg"), svg("#e0218a"));
    writeFileSync(join(data, "applications/xmessage.desktop"), "[Desktop Entry]\nType=Application\nName=Message Box\nExec=xmessage %F\nIcon=tm-test-look\n");

    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    conf = join(home, "xsettingsd.conf");
    writeFileSync(conf, 'Net/ThemeName "Tidal-dark"\nNet/IconThemeName "Tidal"\n');
    daemon = watch(spawn("xsettingsd", ["-c", conf], { stdio: "ignore", env: onDisplay() }), "xsettingsd");
    run = await launch(home, xvfb.display, { ...env, TIDEMARK_API: fake.base });
  });

  after(() => tearDown(run, [...others, daemon, wm, xvfb?.process, server], home));

  it("shows the page dark for a theme whose name ends in -dark", async () => {
    await until(async () => (await background(run)) === DARK, "the page in the dark scheme");
  });

  it("gives a program's tile the picture of the icon theme the daemon names", async () => {
    others.push(spawn("xmessage", ["A program with a themed icon"], { stdio: "ignore", env: onDisplay() }));
    const id = await until(() => {
      try {
        return x(["xdotool", "search", "--onlyvisible", "--classname", "xmessage"]).split("\n")[0];
      } catch {
        return null;
      }
    }, "the xmessage window");
    x(["xdotool", "windowactivate", "--sync", id]);
    const icons = await until(async () => {
      const all = await invoke("program_icons");
      return all.xmessage ? all : null;
    }, "an icon for xmessage", 60000);
    const picture = await pixelsOf(run.page, icons.xmessage);
    const at = ((picture.height / 2) * picture.width + picture.width / 2) * 4;
    const middle = picture.rgba.slice(at, at + 4);
    assert.deepEqual(middle, [...TEAL, 255], "the tile's picture is not the named theme's");
  });

  it("turns light when the daemon names a light theme, keeping the page", async () => {
    assert.equal(await background(run), DARK);
    await markPage(run);
    writeFileSync(conf, 'Net/ThemeName "Tidal"\nNet/IconThemeName "Tidal"\n');
    process.kill(daemon.pid, "SIGHUP");
    await until(async () => (await background(run)) === LIGHT, "the page in the light scheme");
    assert.deepEqual(await pageKept(run), KEPT);
  });
});

describe("GTK's settings.ini on a desktop without a portal or a settings daemon", () => {
  before(mustRun(skip));
  let home;
  let xvfb;
  let wm;
  let bus;
  let server;
  let run;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-gtkfile-e2e-"));
    const env = signedInHome(home);
    // No portal answers on this bus, and no settings daemon runs.
    let address;
    ({ bus, address } = await startPrivateBus(home));
    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    xvfb = await startXvfb();
    wm = await startWindowManager(xvfb);
    run = await launch(home, xvfb.display, { ...env, TIDEMARK_API: fake.base, DBUS_SESSION_BUS_ADDRESS: address });
  });

  after(() => tearDown(run, [bus, wm, xvfb?.process, server], home));

  it("turns dark once settings.ini is written in a folder made after the start, and light when it is replaced", async () => {
    await until(async () => (await background(run)) === LIGHT, "the page in the light scheme");
    await markPage(run);
    const gtk = join(home, "config", "gtk-3.0");
    mkdirSync(gtk, { recursive: true });
    writeFileSync(join(gtk, "settings.ini"), "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    await until(async () => (await background(run)) === DARK, "the page in the dark scheme");
    writeFileSync(join(gtk, "settings.ini.new"), "[Settings]\ngtk-theme-name=Adwaita\n");
    renameSync(join(gtk, "settings.ini.new"), join(gtk, "settings.ini"));
    await until(async () => (await background(run)) === LIGHT, "the page in the light scheme again");
    assert.deepEqual(await pageKept(run), KEPT);
  });
});
