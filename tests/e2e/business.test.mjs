// Browser tests of the Business tab with the scripted bridge: the account and
// its businesses, live sharing and its refusal, sign-out, and the calendar
// cards as each provider reports itself.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { SCHEMES, WIDTHS, assertLayout, picture, setScene } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const status = { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false };
const orgs = [
  { id: "a", name: "Harbour <b>Group</b>" },
  { id: "b", name: "Lumen Studio" },
];
const session = (orgId, list = orgs) => ({ email: "sam@x.example", orgId, orgName: list.find((o) => o.id === orgId).name, orgs: list });
const live = (on) => ({ on, state: on ? "working" : null, clientName: on ? "Acme & Co" : null, since: null, sentAt: null });
const calendar = (available, connected = false, expired = false) => ({ available, connected, email: connected ? "sam@x.example" : null, expired });

const openBusiness = async (answers, options = {}) => {
  const bridge = { get_status: [{ ok: status }], calendar_meetings: [{ ok: [] }], ...answers };
  const page = await env.open("", { ...options, bridge });
  await press(page, "Business");
  return page;
};
const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c.name === n).map((c) => JSON.stringify(c.args)), name);
const alerts = (page) => page.$$eval("[role=alert]", (els) => els.map((e) => e.textContent));

describe("business", () => {
  it("shows the businesses, switches between them and shares live status", async () => {
    const page = await openBusiness({
      account_info: [{ ok: session("a") }],
      choose_business: [{ ok: session("b") }],
      clients_left_out: [{ ok: ["Acme & Co", "Kestrel"] }, { ok: [] }],
      live_shared: [{ ok: live(true) }],
      set_live_sharing: [{ err: "The business server could not be reached." }, { ok: live(false) }],
      calendar_status: [{ ok: calendar(false) }],
      google_status: [{ ok: calendar(false) }],
    });
    await waitForText(page, "Connected to Harbour <b>Group</b> as sam@x.example.");
    assert.deepEqual(await page.$$eval("select[aria-label=Business] option", (os) => os.map((o) => o.textContent)), ["Harbour <b>Group</b>", "Lumen Studio"]);
    await waitForText(page, "You are shown as working on Acme & Co.");
    assert.ok(await hasText(page, "What Harbour <b>Group</b> can see right now"));
    // The clients this business's list could not hold, named with what to do.
    await waitForText(page, '"Acme & Co" and "Kestrel" are not in your client list because other clients of yours already have those names; rename one of each pair in Marrowfen and they will appear.');

    await page.select("select[aria-label=Business]", "b");
    await waitForText(page, "Connected to Lumen Studio as");
    await page.waitForFunction(() => !document.body.innerText.includes("not in your client list"));
    assert.equal((await calls(page, "clients_left_out")).length, 2);
    assert.deepEqual(await calls(page, "choose_business"), ['{"orgId":"b"}']);
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === "get_status").length >= 2);

    const toggle = () => page.$eval("[aria-label='What your business can see'] input", (i) => i.click());
    await toggle();
    await page.waitForSelector("[role=alert]");
    assert.deepEqual(await alerts(page), ["The business server could not be reached."]);
    await toggle();
    await waitForText(page, "Nothing. Your business cannot see which client you are on.");
    assert.deepEqual(await alerts(page), []);
    assert.deepEqual(await calls(page, "set_live_sharing"), ['{"on":false}', '{"on":false}']);
    // With no calendar to offer, the calendar part stays out of sight.
    assert.equal(await page.$eval("[aria-label='Your calendar']", (s) => s.hidden), true);
    await page.close();
  });

  it("shows no list for one business and signs out into the sign-in gate", async () => {
    const page = await openBusiness({
      get_status: [{ ok: status }, { ok: { ...status, needsSignIn: true, running: false } }],
      account_info: [{ ok: session("a", orgs.slice(0, 1)) }],
      live_shared: [{ ok: live(true) }],
      sign_out: [{ ok: null }],
      calendar_status: [{ ok: calendar(false) }],
      google_status: [{ ok: calendar(false) }],
    });
    await waitForText(page, "Connected to");
    assert.equal(await page.$("select[aria-label=Business]"), null);
    await press(page, "Sign out");
    await waitForText(page, "Sign in to Tidemark");
    await page.close();
  });

  it("shows only the calendars that are available, and a cancelled connect is no error", async () => {
    const page = await openBusiness({
      account_info: [{ ok: null }],
      calendar_status: [{ ok: calendar(false) }],
      google_status: [{ ok: calendar(true, true, true) }],
      google_connect: ["hold"],
      sso_cancel: [{ ok: null }],
    });
    await waitForText(page, "Sign in to your business");
    await page.waitForSelector("[aria-label='Your calendar']:not([hidden])");
    assert.equal(await page.$("[aria-label='Outlook calendar']"), null);
    assert.ok(await hasText(page, "Your Google calendar needs connecting again."));
    await press(page, "Connect Google again");
    await waitForText(page, "Finish connecting in your browser.");
    await press(page, "Cancel");
    await page.waitForFunction(() => window.__calls.some((c) => c.name === "sso_cancel"));
    await page.evaluate(() => window.__held[0].reject("Connecting was cancelled."));
    await press(page, "Connect Google again");
    assert.deepEqual(await alerts(page), []);
    await page.close();
  });

  it("shows a connected calendar and a refused disconnect", async () => {
    const page = await openBusiness({
      account_info: [{ ok: null }],
      calendar_status: [{ ok: calendar(true, true) }],
      google_status: [{ ok: calendar(true) }],
      calendar_disconnect: [{ err: "The calendar could not be forgotten." }],
    });
    await waitForText(page, "Outlook calendar connected as sam@x.example.");
    assert.ok(await hasText(page, "To remove the permission from Microsoft too, go to"));
    assert.ok(await hasText(page, "Connect Google calendar"));
    await press(page, "Disconnect Outlook");
    await page.waitForSelector("[aria-label='Outlook calendar'] [role=alert]");
    assert.deepEqual(await alerts(page), ["The calendar could not be forgotten."]);
    await page.close();
  });
});

describe("business at every width", () => {
  it("covers no control and keeps to the window", async () => {
    for (const scheme of SCHEMES) {
      const page = await openBusiness(
        {
          account_info: [{ ok: session("a") }],
          clients_left_out: [{ ok: ["Acme & Co"] }],
          live_shared: [{ ok: live(true) }],
          calendar_status: [{ ok: calendar(true, true) }],
          google_status: [{ ok: calendar(true, true, true) }],
        },
        { scheme },
      );
      await waitForText(page, "Google calendar needs connecting again");
      await waitForText(page, '"Acme & Co" is not in your client list because another of your clients already has that name;');
      for (const width of WIDTHS) {
        await setScene(page, { width, scheme });
        await picture(page, `business-${scheme}-${width}`);
        await assertLayout(page, `${scheme} at ${width} px`);
      }
      await page.close();
    }
  });
});
