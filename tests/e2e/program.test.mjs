// The whole program end to end: a data folder prepared with the command
// harness (a sign-in, consent and a morning of scripted activity), the real
// program on a virtual display showing that day on its Today tab, a tile put
// on a client created from the page, the day confirmed and sent to the stand-in
// business server, and after the program has quit, the database read back
// through the harness. Screenshots of the busy day in both colour schemes land
// in web/test-output/.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { afternoonZone, fakeServer, harness, launch, missing, outputDir, runHarness, samples, startFakeServer, startXvfb, stop, tearDown, mustRun } from "./desktop.mjs";

// What the test needs of the back end besides the program itself.
const NEEDED = [
  "accept_consent",
  "get_status",
  "day_view",
  "clients",
  "account_info",
  "create_client",
  "assign",
  "confirm_day",
  "send_day",
  "send_state",
];

/** The commands and harness lines this build lacks, asked of a scratch folder. */
function lacking() {
  if (missing) return missing;
  if (!existsSync(harness) || !existsSync(fakeServer)) return "the command harness or the fake server is not built";
  const scratch = mkdtempSync(join(tmpdir(), "tidemark-probe-"));
  try {
    const env = { XDG_CONFIG_HOME: join(scratch, "config"), TIDEMARK_NO_AUTOSTART: "1", TIDEMARK_API: "http://127.0.0.1:9" };
    const answers = runHarness(join(scratch, "data"), env, [
      "@observe {}",
      ...NEEDED.map((name) => `${name}\t{"dayStart":0}`),
    ]);
    const absent = answers
      .map((line) => /^refused\t(?:Command (\S+) not found|Unknown directive (@\S+))$/.exec(line))
      .filter(Boolean)
      .map((m) => m[1] ?? m[2]);
    return absent.length ? `the back end does not have ${absent.join(", ")} yet` : false;
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

const CLIENT = "Tern Valley Works";
const BUSINESS = "Harbour & Co";

describe("the program over a prepared day", () => {
  before(mustRun(lacking()));
  let home;
  let xvfb;
  let server;
  let run;
  let env;
  let zone;
  let dataDir;

  const at = (h, m) => zone.dayStart + h * 3600 + m * 60;
  const tileTexts = () => run.page.$$eval(".tile", (tiles) => tiles.map((t) => t.innerText));

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-program-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    mkdirSync(join(home, "bin"));
    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    const base = fake.base;
    zone = afternoonZone();
    env = {
      HOME: home,
      TZ: zone.name,
      XDG_CONFIG_HOME: join(home, "config"),
      TIDEMARK_API: base,
      TIDEMARK_NO_AUTOSTART: "1",
    };
    dataDir = join(home, "data", "com.marrowfen.tidemark");
    const script = [
      `@session ${JSON.stringify({ token: "e2e-token", email: "ann@example.com", orgs: [["org-1", BUSINESS]], orgId: "org-1" })}`,
      `@now ${at(8, 55)}`,
      "accept_consent\t{}",
      ...samples("Editor", "Quarterly report.odt", null, at(9, 0), at(9, 50)),
      // A program this desktop knows: its entry's name and icon are shown.
      ...samples("chromium", "Invoices - Harbour", "https://harbour.example/invoices", at(9, 50), at(10, 35)),
      // Twenty minutes away from the computer.
      ...samples("Terminal", "make test", null, at(10, 55), at(11, 40)),
      ...samples("Mail", "Inbox", null, at(11, 45), at(12, 15)),
      `@now ${at(12, 15)}`,
      `@observe ${JSON.stringify({ program: "Mail", title: "Inbox", location: null, idle: 600 })}`,
    ];
    const answers = runHarness(dataDir, env, script);
    assert.deepEqual(
      answers.filter((a) => !a.startsWith("ok")),
      [],
      "the harness took the whole script",
    );
    xvfb = await startXvfb();
    run = await launch(home, xvfb.display, env);
  });

  after(() => tearDown(run, [xvfb?.process, server], home));

  it("shows the morning as tiles in both colour schemes", async () => {
    const { page } = run;
    await page.waitForFunction(() => document.querySelectorAll(".tile").length >= 4, { timeout: 15000 });
    const tiles = await tileTexts();
    const programs = ["Editor", "chromium", "Terminal", "Mail"];
    const firstPrograms = tiles.slice(0, 4).map((t) => programs.find((p) => t.toLowerCase().includes(p.toLowerCase())));
    assert.deepEqual(firstPrograms, programs, tiles.join("\n---\n"));
    assert.ok(tiles.slice(0, 4).every((t) => t.includes("Unassigned")));
    // 50 + 45 + 45 + 30 minutes of the script.
    assert.match(await page.$eval(".totals-line", (e) => e.textContent), /^2h 50m noted, 0m assigned, 2h 50m left/);
    assert.equal((await page.$$("[aria-label='Time to add'] [aria-label^='Add time for']")).length, 1, "the time away");

    mkdirSync(outputDir, { recursive: true });
    for (const scheme of ["light", "dark"]) {
      await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
      await page.screenshot({ path: join(outputDir, `program-today-${scheme}.png`) });
    }
    await page.emulateMediaFeatures([]);
  });

  it("shows the icon and name this desktop gives a known program", async () => {
    const { page } = run;
    await page.waitForFunction(
      () => {
        const picture = (e) => e?.querySelector("img.program-icon")?.getAttribute("src")?.startsWith("data:image/png;base64,");
        const tile = [...document.querySelectorAll(".tile")].find((t) => t.innerText.includes("chromium"));
        const pick = [...document.querySelectorAll("[aria-label='Quick pick by app'] button")].find((b) =>
          b.innerText.includes("Chromium Web Browser"),
        );
        return picture(tile) && picture(pick);
      },
      { timeout: 30000 },
    );
    const editor = await page.$$eval("[aria-label='Quick pick by app'] button", (buttons) =>
      buttons.filter((b) => b.innerText.includes("Editor")).map((b) => !!b.querySelector(".program-icon.badge")),
    );
    assert.deepEqual(editor, [true], "a program unknown here keeps its name and letter badge");
  });

  it("puts a tile on a client made from the page, then confirms and sends the day", async () => {
    const { page } = run;
    await page.evaluate(() => [...document.querySelectorAll(".tile")].find((t) => t.innerText.includes("Terminal")).click());
    await page.waitForSelector("[role=group][aria-label=Assign]");
    await page.focus("[aria-label='Find a client']");
    await page.keyboard.type(CLIENT);
    await page.keyboard.press("Enter");
    await page.waitForSelector("[role=group][aria-label='Create client']");
    const create = await page.$eval("[aria-label='Create client']", (e) => e.innerText);
    assert.ok(create.includes(`Create ${CLIENT} in ${BUSINESS}?`), create);
    await page.evaluate(() =>
      [...document.querySelectorAll("[aria-label='Create client'] button")].find((b) => b.textContent === "Create and assign").click(),
    );
    await page.waitForFunction(
      (name) => [...document.querySelectorAll(".tile")].some((t) => t.innerText.includes("Terminal") && t.innerText.includes(name)),
      { timeout: 10000 },
      CLIENT,
    );
    assert.match(await page.$eval(".totals-line", (e) => e.textContent), /^2h 50m noted, 45m assigned, 2h 5m left/);

    await page.click(".confirm-button");
    await page.waitForSelector("[role=dialog][aria-label='Confirm your day']");
    const rows = await page.$$eval("[aria-label='Time per client'] li", (li) => li.map((l) => l.textContent));
    assert.deepEqual(rows, [`${CLIENT}45m`]);
    await page.evaluate((label) => [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === label).click(), `Send to ${BUSINESS}`);
    await page.waitForFunction(() => document.querySelector(".confirm-button")?.textContent.startsWith("Day confirmed"), { timeout: 10000 });
    await page.waitForFunction(() => document.body.innerText.includes("Sent to "), { timeout: 15000 });
    await page.screenshot({ path: join(outputDir, "program-today-confirmed.png") });

    const requests = await (await fetch(`${env.TIDEMARK_API}/_fake/requests`)).json();
    const sent = requests.filter((r) => r.method === "POST" && r.path.endsWith("/days"));
    assert.equal(sent.length, 1, "one day went to the business");
    assert.ok(requests.some((r) => r.method === "POST" && r.path.endsWith("/clients") && r.body.includes(CLIENT)));
  });

  it("keeps the client and the confirmation in the database after the program quits", async () => {
    assert.equal(await stop(run), 0);
    const [clients, day] = runHarness(dataDir, env, ["clients\t{}", `day_view\t{"dayStart":${zone.dayStart}}`]).map((line) => {
      const [status, json] = line.split("\t");
      assert.equal(status, "ok", line);
      return JSON.parse(json);
    });
    const client = clients.find((c) => c.name === CLIENT);
    assert.ok(client, JSON.stringify(clients));
    const terminal = day.blocks.find((b) => b.programs.includes("Terminal"));
    assert.equal(terminal.clientId, client.id);
    assert.equal(terminal.confirmed, true);
    assert.equal(terminal.start, at(10, 55));
    assert.equal(day.assignedSecs, 45 * 60);
    assert.equal(day.confirmedSecs, 45 * 60);
    assert.ok(day.blocks.filter((b) => b !== terminal).every((b) => b.clientId === null && !b.confirmed));
  });
});
