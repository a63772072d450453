// The calendars in the real program: a signed-in data folder with a meeting
// rule prepared through the command harness, the program on a virtual
// display with the test browser standing in for the user's, both calendars
// connected from the Business tab against the fake providers, and a meeting
// of the day added from Today onto the client the rule suggests. Screenshots
// land in web/test-output/.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { binDir, launch, missing, outputDir, startFakeServer, startXvfb, stop, tearDown, mustRun } from "./desktop.mjs";

const harness = join(binDir, "tidemark-cmd");
const fakeServer = join(binDir, "tidemark-fake-server");
const testBrowser = join(binDir, "tidemark-test-browser");

function runHarness(dataDir, env, lines) {
  const out = execFileSync(harness, ["--data-dir", dataDir], { input: lines.join("\n") + "\n", env: { ...process.env, ...env }, encoding: "utf8" });
  return out.trimEnd().split("\n");
}

const lacking = missing || (![harness, fakeServer, testBrowser].every(existsSync) && "the harness, the fake server or the test browser is not built");

/** A fixed-offset zone in which it is early afternoon now, so that the morning's meetings are over. */
function afternoonZone() {
  const hours = Math.max(-12, Math.min(14, 14 - new Date().getUTCHours()));
  const name = hours === 0 ? "Etc/GMT" : hours > 0 ? `Etc/GMT-${hours}` : `Etc/GMT+${-hours}`;
  const now = Math.floor(Date.now() / 1000);
  const offset = hours * 3600;
  return { name, dayStart: Math.floor((now + offset) / 86400) * 86400 - offset };
}

const clickButton = (page, text) =>
  page.evaluate((t) => {
    const button = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === t);
    if (!button) throw new Error(`no button ${t}`);
    button.click();
  }, text);
const waitText = (page, text, timeout = 15000) => page.waitForFunction((t) => document.body.innerText.includes(t), { timeout }, text);

describe("calendars in the program", () => {
  before(mustRun(lacking));
  let home, xvfb, server, run, env, zone, dataDir, acme;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), "tidemark-calendar-e2e-"));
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
      NO_PROXY: "127.0.0.1",
      no_proxy: "127.0.0.1",
      TIDEMARK_API: base,
      TIDEMARK_NO_AUTOSTART: "1",
      TIDEMARK_BROWSER: testBrowser,
      TIDEMARK_MS_CLIENT_ID: "ms-app",
      TIDEMARK_GOOGLE_CLIENT_ID: "g-app",
      TIDEMARK_GOOGLE_CLIENT_SECRET: "g-secret",
      TIDEMARK_MS_LOGIN_URL: `${base}/ms`,
      TIDEMARK_MS_GRAPH_URL: `${base}/ms/graph`,
      TIDEMARK_GOOGLE_ACCOUNTS_URL: `${base}/google`,
      TIDEMARK_GOOGLE_OAUTH_URL: `${base}/google`,
      TIDEMARK_GOOGLE_API_URL: `${base}/google`,
    };
    dataDir = join(home, "data", "com.marrowfen.tidemark");
    const [, , , clients] = runHarness(dataDir, env, [
      `@session ${JSON.stringify({ token: "e2e-token", email: "ann@example.com", orgs: [["org-1", "Harbour & Co"]], orgId: "org-1" })}`,
      `@now ${zone.dayStart + 8 * 3600}`,
      "accept_consent\t{}",
      "clients\t{}",
    ]);
    acme = JSON.parse(clients.split("\t")[1]).find((c) => c.name === "Acme");
    assert.ok(acme, clients);
    const [rule] = runHarness(dataDir, env, [`save_rule\t${JSON.stringify({ rule: { kind: "meeting", pattern: "acme", clientId: acme.id } })}`]);
    assert.ok(rule.startsWith("ok\t"), rule);
    xvfb = await startXvfb();
    run = await launch(home, xvfb.display, env);
  });

  after(() => tearDown(run, [xvfb?.process, server], home));

  it("connects both calendars from the Business tab", async () => {
    const { page } = run;
    await page.waitForSelector(".tab-bar", { timeout: 15000 });
    await clickButton(page, "Business");
    await waitText(page, "Connect Outlook calendar");
    await clickButton(page, "Connect Outlook calendar");
    await waitText(page, "Outlook calendar connected as sam@contoso.example");
    await clickButton(page, "Connect Google calendar");
    await waitText(page, "Google calendar connected as sam.doe@gmail.example");
    assert.deepEqual(await page.$$eval("[role=alert]", (els) => els.map((e) => e.textContent).filter(Boolean)), []);
    mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: join(outputDir, "program-calendars-connected.png") });
  });

  it("offers the morning's meetings on Today and adds one to the suggested client", async () => {
    const { page } = run;
    await clickButton(page, "Today");
    await page.waitForSelector("[aria-label='Add Acme planning']", { timeout: 20000 });
    const offered = await page.$$eval("[aria-label='Time to add'] [aria-label^='Add ']", (els) => els.map((e) => e.getAttribute("aria-label")));
    for (const title of ["Late deploy", "Acme planning", "Team standup", "Maybe lunch"]) assert.ok(offered.includes(`Add ${title}`), offered.join(", "));
    for (const title of ["Old review", "Holiday", "Vendor pitch", "Focus time"]) assert.ok(!offered.includes(`Add ${title}`), offered.join(", "));
    await page.screenshot({ path: join(outputDir, "program-today-meetings.png") });

    await page.click("[aria-label='Add Acme planning']");
    await page.waitForSelector("[role=dialog][aria-label='Add this meeting']");
    assert.equal(await page.$eval("select[aria-label=Client]", (s) => s.value), String(acme.id));
    await page.evaluate(() => [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === "Add").click());
    await page.waitForFunction(() => !document.querySelector("[role=dialog][aria-label='Add this meeting']"), { timeout: 10000 });
    await page.waitForFunction(() => !document.querySelector("[aria-label='Add Acme planning']"), { timeout: 20000 });
    await page.screenshot({ path: join(outputDir, "program-today-meeting-added.png") });

    assert.equal(await stop(run), 0);
    const [day] = runHarness(dataDir, env, [`day_view\t{"dayStart":${zone.dayStart}}`]);
    const view = JSON.parse(day.split("\t")[1]);
    const meeting = view.blocks.find((b) => b.start === zone.dayStart + 9 * 3600);
    assert.ok(meeting, day);
    assert.equal(meeting.end, zone.dayStart + 10 * 3600);
    assert.equal(meeting.clientId, acme.id);
  });
});
