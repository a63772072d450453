// Signing in with an account of two businesses: the choice stays on screen,
// through the status polls that find sign-in no longer needed, until the
// user picks one.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { fastTimers, hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { STATUS } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const TWO = { email: "ann@example.com", orgId: "org-1", orgName: "Harbour & Co", orgs: [{ id: "org-1", name: "Harbour & Co" }, { id: "org-2", name: "Tern Works" }] };

describe("business choice", () => {
  it("stays until a business is picked, whatever the status poll says", async () => {
    const page = await env.open("", {
      init: fastTimers,
      bridge: {
        get_status: [{ ok: { ...STATUS, needsSignIn: true, consented: false, running: false } }],
        sso_discover: [{ ok: { sso: false, enforce: false, label: null } }],
        send_code: [{ ok: null }],
        verify_code: ["hold"],
        choose_business: [{ ok: { ...TWO, orgId: "org-2", orgName: "Tern Works" } }],
      },
    });
    await waitForText(page, "Sign in to Tidemark");
    await page.type("input[type=email]", "ann@example.com");
    await press(page, "Continue");
    await page.waitForSelector("input[aria-label='Sign-in code']");
    await page.type("input[aria-label='Sign-in code']", "123456");
    // As the program does: signed in from the moment the code is taken, consent still to give.
    await page.waitForFunction(() => window.__held.some((h) => h.name === "verify_code"));
    await page.evaluate(
      (s, session) => {
        window.__answers.get_status = [{ ok: s }];
        window.__held.find((h) => h.name === "verify_code").resolve(session);
      },
      { ...STATUS, consented: false, running: false },
      TWO,
    );
    await waitForText(page, "Which business is this for?");
    const polls = await page.evaluate(() => window.__calls.filter((c) => c.name === "get_status").length);
    await page.waitForFunction((n) => window.__calls.filter((c) => c.name === "get_status").length >= n + 3, {}, polls);
    assert.ok(await hasText(page, "Which business is this for?"), "the choice is still shown after status polls");
    assert.equal(await hasText(page, "Before Tidemark starts"), false);
    assert.equal(await page.evaluate(() => window.__calls.some((c) => c.name === "choose_business")), false, "no business was chosen for the user");

    await press(page, "Tern Works");
    await waitForText(page, "Before Tidemark starts");
    const chosen = await page.evaluate(() => window.__calls.find((c) => c.name === "choose_business").args);
    assert.equal(chosen.orgId, "org-2");
    await page.close();
  });
});
