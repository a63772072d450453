// Browser tests of the My data tab: the reminder and its refusal, the two
// switches, the programs not noted, and both deletions with their questions.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { SCHEMES, WIDTHS, assertAllReadable, assertLayout, picture, setScene } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const status = (notedSecsToday) => ({ consented: true, pausedUntil: null, running: true, notedSecsToday, needsSignIn: false });
const callNames = (page) => page.evaluate(() => window.__calls.map((c) => c.name));
const alerts = (page) => page.$$eval("[role=alert]", (els) => els.map((e) => e.textContent));
const clickInput = (page, label) =>
  page.evaluate((l) => [...document.querySelectorAll(".switch")].find((s) => s.textContent.trim() === l).querySelector("input").click(), label);

describe("my data", () => {
  it("deletes today at once and everything after one question", async () => {
    const page = await env.open("", {
      bridge: {
        get_status: [{ ok: status(7200) }],
        delete_today: [{ ok: status(0) }],
        delete_everything: [{ err: "The database is locked." }, { ok: status(0) }],
        get_reminder: [{ ok: 16 * 3600 + 30 * 60 }],
        get_welcome_back: [{ ok: false }],
        ignored_programs: [{ ok: ["chat"] }],
        program_names: [{ ok: { chat: "Chat <i>app</i>" } }],
        unignore_program: [{ ok: [] }],
      },
    });
    await press(page, "My data");
    await waitForText(page, "Chat <i>app</i>");
    assert.equal(await page.$eval("[aria-label='Reminder time']", (i) => i.value), "16:30");
    assert.equal(await page.$eval("[aria-label='Apps not noted'] span", (s) => s.title), "chat");
    await press(page, "Start noting Chat <i>app</i> again");
    await waitForText(page, "None. In a session's Details you can stop noting an app");

    await press(page, "Delete today");
    await waitForText(page, "0m noted today");
    assert.equal(await hasText(page, "Yes, delete everything"), false);

    await press(page, "Delete everything");
    await press(page, "Keep it");
    assert.equal(await hasText(page, "Yes, delete everything"), false);
    await press(page, "Delete everything");
    await press(page, "Yes, delete everything");
    await page.waitForSelector("[role=alert]");
    assert.deepEqual(await alerts(page), ["The database is locked."]);
    assert.equal(await hasText(page, "Yes, delete everything"), false, "the question closes");
    await press(page, "Delete everything");
    await press(page, "Yes, delete everything");
    await page.waitForFunction(() => document.querySelectorAll("[role=alert]").length === 0);
    const names = await callNames(page);
    assert.equal(names.filter((n) => n === "delete_today").length, 1);
    assert.equal(names.filter((n) => n === "delete_everything").length, 2);
    await page.close();
  });

  it("sends the reminder, shows its refusal, and keeps the switches", async () => {
    const page = await env.open("", {
      bridge: {
        get_status: [{ ok: status(0) }],
        get_reminder: [{ ok: 17 * 3600 }],
        get_welcome_back: [{ ok: true }],
        ignored_programs: [{ ok: [] }],
        set_reminder: [{ ok: null }, { err: "invalid args `secs` for command `set_reminder`: invalid type: null, expected i64" }],
        set_welcome_back: [{ err: "The setting could not be stored." }],
      },
    });
    await press(page, "My data");
    await page.waitForSelector("[aria-label='Reminder time']");
    const setTime = (value) =>
      page.$eval(
        "[aria-label='Reminder time']",
        (input, v) => {
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, v);
          input.dispatchEvent(new Event("input", { bubbles: true }));
        },
        value,
      );
    await setTime("08:15");
    await setTime("");
    await page.waitForSelector("[role=alert]");
    assert.deepEqual(await alerts(page), ["invalid args `secs` for command `set_reminder`: invalid type: null, expected i64"]);
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.name === "set_reminder").map((c) => JSON.stringify(c.args)));
    assert.deepEqual(sent, ['{"secs":29700}', '{"secs":null}']);

    await clickInput(page, "When I come back after 15 minutes or more away, offer to say what I was doing");
    await waitForText(page, "The setting could not be stored.");
    assert.equal(await page.$eval(".switch:nth-of-type(2) input", (i) => i.checked), false, "the switch keeps the new state");

    const confirmLabel = "Show me what I'm sending before I confirm my day";
    await clickInput(page, confirmLabel);
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemark.skipConfirmDialog")), "1");
    await clickInput(page, confirmLabel);
    assert.equal(await page.evaluate(() => localStorage.getItem("tidemark.skipConfirmDialog")), null);
    await page.close();
  });
});

describe("my data at every width", () => {
  it("covers no control and keeps to the window, with the deletion question open", async () => {
    for (const scheme of SCHEMES) {
      const page = await env.open("?demo", { scheme });
      await press(page, "My data");
      await waitForText(page, "radio");
      await press(page, "Delete everything");
      for (const width of WIDTHS) {
        await setScene(page, { width, scheme });
        await picture(page, `mydata-${scheme}-${width}`);
        await assertLayout(page, `${scheme} at ${width} px`);
        await assertAllReadable(page, `${scheme} at ${width} px`);
      }
      await page.close();
    }
  });
});
