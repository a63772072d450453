// The real program's confirm dialog shows what the send carries: a day whose
// lines round to clock minutes differently from their seconds, one by one
// and in all, confirmed from the page and sent to the stand-in business
// server, whose received day is compared with what the dialog said.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { afternoonZone, fakeServer, harness, launch, missing, outputDir, runHarness, samples, startFakeServer, startXvfb, tearDown } from "./desktop.mjs";

const BUSINESS = "Harbour & Co";

describe("the confirm dialog of the real program", () => {
  let home;
  let xvfb;
  let server;
  let run;
  let env;

  before(async () => {
    assert.equal(missing || (!existsSync(harness) && "the command harness is not built") || (!existsSync(fakeServer) && "the fake server is not built"), false);
    home = mkdtempSync(join(tmpdir(), "tidemark-confirm-e2e-"));
    mkdirSync(join(home, "runtime"), { mode: 0o700 });
    mkdirSync(join(home, "bin"));
    const fake = await startFakeServer(fakeServer);
    server = fake.server;
    const zone = afternoonZone();
    env = { HOME: home, TZ: zone.name, XDG_CONFIG_HOME: join(home, "config"), TIDEMARK_API: fake.base, TIDEMARK_NO_AUTOSTART: "1" };
    const dataDir = join(home, "data", "com.marrowfen.tidemark");
    const at = (h, m, s) => zone.dayStart + h * 3600 + m * 60 + s;
    // Each stretch starts 20 s into a minute and ends 50 s into one: its
    // clock minutes round one up on the seconds it holds.
    const acme = [at(9, 0, 20), at(9, 20, 50)];
    const bluebird = [
      [at(10, 0, 20), at(10, 22, 50)],
      [at(10, 24, 20), at(10, 47, 50)],
    ];
    const admin = [at(11, 0, 20), at(11, 1, 50)];
    const ok = (answers) => answers.filter((a) => !a.startsWith("ok"));
    const prepared = runHarness(dataDir, env, [
      `@session ${JSON.stringify({ token: "e2e-token", email: "ann@example.com", orgs: [["org-1", BUSINESS]], orgId: "org-1" })}`,
      `@now ${at(8, 55, 0)}`,
      "accept_consent\t{}",
      ...samples("Editor", "Acme site", null, ...acme),
      ...samples("Editor", "Bluebird brief", null, ...bluebird[0]),
      ...samples("Editor", "Bluebird brief", null, ...bluebird[1]),
      ...samples("Mail", "Inbox", null, ...admin),
      `@now ${admin[1]}`,
      "@flush",
      `@now ${at(12, 0, 0)}`,
      "clients\t{}",
    ]);
    assert.deepEqual(ok(prepared), [], "the harness took the day");
    const clients = JSON.parse(prepared.at(-1).split("\t")[1]);
    const id = (name) => clients.find((c) => c.name === name).id;
    const assign = (clientId, from, to) => `assign\t${JSON.stringify({ dayStart: zone.dayStart, ranges: [{ from, to }], clientId, projectId: null })}`;
    const assigned = runHarness(dataDir, env, [
      `@now ${at(12, 0, 0)}`,
      assign(id("Acme"), ...acme),
      assign(id("Bluebird"), bluebird[0][0], bluebird[1][1]),
      assign(id("Admin"), ...admin),
    ]);
    assert.deepEqual(ok(assigned), [], "the harness put the day on its clients");
    xvfb = await startXvfb();
    run = await launch(home, xvfb.display, env);
  });

  after(() => tearDown(run, [xvfb?.process, server], home));

  it("shows the minutes per client and the total that the business then receives", async () => {
    const { page } = run;
    await page.waitForFunction(() => document.querySelector(".confirm-button:not(:disabled)"), { timeout: 20000 });
    await page.click(".confirm-button");
    await page.waitForSelector("[role=dialog][aria-label='Confirm your day']");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]").innerText.includes("…"));
    const shown = await page.$$eval("[aria-label='Time per client'] li", (li) => li.map((l) => [l.querySelector(".client-name").firstChild.textContent, l.lastElementChild.textContent]));
    const total = await page.$eval("[role=dialog] b", (b) => b.textContent);
    mkdirSync(outputDir, { recursive: true });
    await page.screenshot({ path: join(outputDir, "program-confirm-dialog.png") });
    // The seconds would say 20m, 46m, 1m and 1h 8m.
    assert.deepEqual(shown, [
      ["Acme", "21m"],
      ["Bluebird", "47m"],
      ["Admin", "2m"],
    ]);
    assert.equal(total, "1h 10m assigned");

    await page.evaluate((label) => [...document.querySelectorAll("[role=dialog] button")].find((b) => b.textContent === label).click(), `Send to ${BUSINESS}`);
    await page.waitForFunction(() => document.body.innerText.includes("Sent to "), { timeout: 15000 });
    const requests = await (await fetch(`${env.TIDEMARK_API}/_fake/requests`)).json();
    const [day] = requests.filter((r) => r.method === "POST" && r.path.endsWith("/days")).map((r) => JSON.parse(r.body));
    const perClient = {};
    for (const e of day.entries) {
      const key = e.clientId === "cl-1" ? "Acme" : e.clientId === "cl-2" ? "Bluebird" : e.nonBillableType;
      perClient[key] = (perClient[key] ?? 0) + e.minutes;
    }
    assert.deepEqual(perClient, { Acme: 21, Bluebird: 47, admin: 2 }, JSON.stringify(day.entries));
    assert.equal(day.assignedMinutes, 70);
  });
});
