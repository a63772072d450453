// Browser tests of the page frame: gates, header, feedback, update banner,
// small window and sign-in, against the built page in the demo mode or over
// a stand-in bridge. Screenshots land in web/test-output/ for a human eye.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { buttonNames, hasText, outputDir, press, startBrowser, waitForText } from "./harness.mjs";
import { WIDTHS, assertAllReadable } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const STATUS = { consented: true, pausedUntil: null, running: true, notedSecsToday: 5400, needsSignIn: false };
const SIGNED_OUT = { ...STATUS, running: false, needsSignIn: true };

describe("gates", () => {
  it("shows sign-in, then the shell once a code is typed", async () => {
    const page = await env.open("?demo&signin");
    await waitForText(page, "Sign in to Tidemark");
    assert.equal(await page.$eval("button[type=submit]", (b) => b.disabled), true, "Continue waits for an address");
    await page.type("input[type=email]", "  sam@example.com ");
    await press(page, "Continue");
    await waitForText(page, "We sent a 6-digit code to");
    assert.equal(await page.$eval("p b", (b) => b.textContent), "sam@example.com");
    await page.type("input[aria-label='Sign-in code']", "12a34b5");
    assert.equal(await page.$eval("input[aria-label='Sign-in code']", (i) => i.value), "12345");
    await page.type("input[aria-label='Sign-in code']", "6");
    await waitForText(page, "noted today");
    assert.ok(await hasText(page, "Running"));
    await page.close();
  });

  it("offers consent, the off card, and reading it again", async () => {
    const page = await env.open("?demo&consent");
    await waitForText(page, "Before Tidemark starts");
    await press(page, "Not now");
    await waitForText(page, "Tidemark is off");
    await press(page, "Read it again");
    await waitForText(page, "Before Tidemark starts");
    await press(page, "Start");
    await waitForText(page, "noted today");
    await page.close();
  });

  it("ignores the gate keys outside the demo and shows a refused first status", async () => {
    const page = await env.open("?signin&consent", { bridge: { get_status: [{ err: "The database could not be opened." }] } });
    await waitForText(page, "The database could not be opened.");
    assert.equal(await hasText(page, "Sign in to Tidemark"), false);
    await page.close();
  });

  it("puts sign-in before consent", async () => {
    const page = await env.open("?demo&signin&consent");
    await waitForText(page, "Sign in to Tidemark");
    await page.type("input[type=email]", "sam@example.com");
    await press(page, "Continue");
    await page.waitForSelector("input[aria-label='Sign-in code']");
    await page.type("input[aria-label='Sign-in code']", "123456");
    await waitForText(page, "Before Tidemark starts");
    await page.close();
  });
});

describe("header", () => {
  it("pauses and resumes", async () => {
    const page = await env.open("?demo");
    await waitForText(page, "Running");
    assert.ok(await hasText(page, "5h 20m noted today"));
    const names = await buttonNames(page, ".shell-head");
    assert.deepEqual(names.slice(-4), ["Pause 10 minutes", "Pause 1 hour", "Pause until tomorrow", "Small window"]);
    await press(page, "Pause 1 hour");
    await waitForText(page, "Paused until");
    await press(page, "Resume");
    await waitForText(page, "Running");
    assert.ok((await buttonNames(page, ".shell-head")).includes("Pause 10 minutes"));
    await page.close();
  });

  it("lays nothing over anything else at any width", async () => {
    for (const width of [1280, 1040, 900, 760]) {
      const page = await env.open("?demo", { width });
      await page.waitForSelector(".search-button");
      const overlaps = await page.evaluate(() => {
        const parts = [".app-title", ".state-line", ".tab-bar", ".noted-today", ".search-button", ".shell-controls"];
        const boxes = parts.map((s) => [s, document.querySelector(s).getBoundingClientRect()]);
        const found = [];
        for (const [i, [a, ra]] of boxes.entries()) {
          for (const [b, rb] of boxes.slice(i + 1)) {
            if (ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom) found.push(`${a} and ${b}`);
          }
        }
        return found;
      });
      assert.deepEqual(overlaps, [], `at ${width} px`);
      await page.close();
    }
  });

  it("shows a refused pause in the shell's error line", async () => {
    const page = await env.open("", { bridge: { get_status: [{ ok: STATUS }], pause: [{ err: "Unknown pause length" }] } });
    await press(page, "Pause 10 minutes");
    await page.waitForSelector("[role=alert]");
    assert.equal(await page.$eval("[role=alert]", (e) => e.textContent), "Unknown pause length");
    await page.close();
  });
});

describe("feedback panel", () => {
  it("sends, thanks, and closes with Escape", async () => {
    const page = await env.open("?demo");
    await press(page, "Feedback");
    await page.waitForSelector("[role=dialog][aria-label='Send feedback']");
    assert.equal(await page.$eval("textarea", (t) => t === document.activeElement), true);
    await page.type("textarea", "The week view is lovely");
    await waitForText(page, "23/2000");
    await press(page, "Send");
    await waitForText(page, "Thanks, that has gone to the team.");
    await press(page, "Done");
    assert.equal(await page.$("[role=dialog]"), null);
    await press(page, "Feedback");
    await page.waitForSelector("textarea");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    await page.close();
  });

  it("keeps the key of a refused note for the retry", async () => {
    const page = await env.open("", {
      bridge: { get_status: [{ ok: STATUS }], send_feedback: [{ err: "You are offline." }, { ok: null }] },
    });
    await press(page, "Feedback");
    await page.type("textarea", "Hello");
    await press(page, "Send");
    await waitForText(page, "You are offline.");
    await press(page, "Send");
    await waitForText(page, "Thanks, that has gone to the team.");
    const keys = await page.evaluate(() => window.__calls.filter((c) => c.name === "send_feedback").map((c) => c.args.key));
    assert.equal(keys.length, 2);
    assert.equal(keys[0], keys[1]);
    await page.close();
  });
});

describe("update banner", () => {
  const update = { version: "2.4.0", notes: ["Faster start", "Week totals", "Darker dark", "Fixes", "More fixes"] };

  it("shows three notes and the rest as a count; a refused install can be tried again; Later hides it", async () => {
    const page = await env.open("", {
      bridge: {
        get_status: [{ ok: STATUS }],
        check_update: [{ ok: update }, { ok: null }],
        install_update: [{ err: "The download failed." }, "hold"],
      },
    });
    await page.waitForSelector("[aria-label='New version']");
    const items = await page.$$eval("[aria-label='New version'] li", (li) => li.map((l) => l.textContent));
    assert.deepEqual(items, ["Faster start", "Week totals", "Darker dark", "and 2 more"]);
    assert.ok(await hasText(page, "(2.4.0)"));
    // A later check that finds nothing leaves the update in place.
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await press(page, "Update and restart");
    await waitForText(page, "The download failed.");
    await press(page, "Update and restart");
    await waitForText(page, "Updating…");
    assert.equal(await page.$eval("[aria-label='New version'] .btn:not(.primary)", (b) => b.disabled), true);
    await page.evaluate(() => window.__held.pop().reject("Still failing."));
    await waitForText(page, "Still failing.");
    await press(page, "Later");
    assert.equal(await page.$("[aria-label='New version']"), null);
    const checks = await page.evaluate(() => window.__calls.filter((c) => c.name === "check_update").length);
    assert.equal(checks, 2);
    await page.close();
  });
});

describe("small window", () => {
  it("shrinks to the small view, follows a pause, and comes back", async () => {
    const page = await env.open("?demo");
    await press(page, "Small window");
    await page.waitForSelector("[aria-label='Tidemark, small window']");
    await page.waitForFunction(() => document.querySelector("[aria-label='Current client']").textContent === "Harbour & Finch");
    await press(page, "Pause 10 min");
    await page.waitForFunction(() => document.querySelector("[aria-label='Current client']").textContent === "Paused");
    await press(page, "Resume");
    await page.waitForFunction(() => document.querySelector("[aria-label='Current client']").textContent === "Harbour & Finch");
    await press(page, "Expand");
    await waitForText(page, "My data");
    await page.close();
  });

  it("stays in the shell when the small window is refused", async () => {
    const page = await env.open("", { bridge: { get_status: [{ ok: STATUS }], enter_mini: [{ err: "The window could not be moved." }] } });
    await press(page, "Small window");
    await waitForText(page, "The window could not be moved.");
    assert.equal(await page.$("[aria-label='Tidemark, small window']"), null);
    await page.close();
  });
});

describe("company sign-in", () => {
  const sso = { sso: true, enforce: false, label: "Harbour ID" };

  it("ignores the late refusal of a cancelled attempt while a new one waits", async () => {
    const page = await env.open("", {
      bridge: { get_status: [{ ok: SIGNED_OUT }], sso_discover: [{ ok: sso }], sso_sign_in: ["hold"] },
    });
    await page.type("input[type=email]", "sam@harbour.example");
    await press(page, "Continue");
    await waitForText(page, "sam@harbour.example signs in through Harbour ID.");
    await press(page, "Continue with Harbour ID");
    await waitForText(page, "Finish signing in in your browser.");
    await press(page, "Cancel");
    await press(page, "Continue with Harbour ID");
    await waitForText(page, "Finish signing in in your browser.");
    // The first attempt's refusal arrives only now.
    await page.evaluate(() => window.__held.shift().reject("Sign-in was cancelled."));
    await new Promise((r) => setTimeout(r, 200));
    assert.ok(await hasText(page, "Finish signing in in your browser."));
    assert.equal(await hasText(page, "Sign-in was cancelled."), false);
    // The current attempt's refusal shows and returns to the choice.
    await page.evaluate(() => window.__held.shift().reject("The browser sign-in timed out."));
    await waitForText(page, "The browser sign-in timed out.");
    assert.ok(await hasText(page, "Email me a code instead"));
    const cancels = await page.evaluate(() => window.__calls.filter((c) => c.name === "sso_cancel").length);
    assert.equal(cancels, 1);
    await page.close();
  });

  it("asks for a code when the look-up is refused, and offers the choice of business", async () => {
    const session = { email: "sam@x.example", orgId: "b", orgName: "Bay", orgs: [{ id: "a", name: "Anchor" }, { id: "b", name: "Bay" }] };
    const page = await env.open("", {
      bridge: {
        get_status: [{ ok: SIGNED_OUT }],
        sso_discover: [{ err: "The server could not be reached." }],
        verify_code: [{ err: "That code is not right." }, { ok: session }],
        choose_business: [{ ok: session }],
      },
    });
    await page.type("input[type=email]", " sam@x.example ");
    await press(page, "Continue");
    await page.waitForSelector("input[aria-label='Sign-in code']");
    await page.type("input[aria-label='Sign-in code']", "111111");
    await waitForText(page, "That code is not right.");
    assert.equal(await page.$eval("input[aria-label='Sign-in code']", (i) => i.value), "111111");
    await press(page, "Sign in");
    await waitForText(page, "Which business is this for?");
    assert.equal(await page.$eval("button.primary", (b) => b.textContent), "Bay");
    await press(page, "Anchor");
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === "get_status").length >= 2);
    const calls = await page.evaluate(() => window.__calls.map((c) => [c.name, JSON.stringify(c.args)]));
    assert.deepEqual(
      calls.filter(([n]) => n !== "get_status" && n !== "check_update" && n !== "day_view"),
      [
        ["sso_discover", '{"email":"sam@x.example"}'],
        ["send_code", '{"email":"sam@x.example"}'],
        ["verify_code", '{"email":"sam@x.example","code":"111111"}'],
        ["verify_code", '{"email":"sam@x.example","code":"111111"}'],
        ["choose_business", '{"orgId":"a"}'],
      ],
    );
    await page.close();
  });
});

describe("screenshots, and every text readable", () => {
  const views = [
    ["shell", "?demo"],
    ["signin", "?demo&signin"],
    ["consent", "?demo&consent"],
  ];
  for (const scheme of ["light", "dark"]) {
    for (const width of [...new Set([...WIDTHS, 820, 760])].sort((a, b) => b - a)) {
      it(`${scheme} at ${width} px`, async () => {
        mkdirSync(outputDir, { recursive: true });
        for (const [name, query] of views) {
          const page = await env.open(query, { width, height: 800, scheme });
          await page.waitForSelector(name === "shell" ? ".tile" : ".gate-card h1");
          await page.screenshot({ path: join(outputDir, `${name}-${scheme}-${width}.png`) });
          const scene = `${name}, ${scheme} at ${width} px`;
          await assertAllReadable(page, scene);
          if (name === "shell") {
            await page.$eval(".tile:nth-child(5) .tile-check", (c) => c.click());
            await press(page, "Feedback");
            await page.screenshot({ path: join(outputDir, `picked-feedback-${scheme}-${width}.png`) });
            await assertAllReadable(page, `${scene}, a tile picked and the feedback panel open`);
            await press(page, "Close feedback");
            await page.$eval(".tile:nth-child(5) button[aria-label^=Details]", (b) => b.click());
            await page.waitForSelector(".drawer [aria-label=Timeline]");
            await page.screenshot({ path: join(outputDir, `drawer-${scheme}-${width}.png`) });
            await assertAllReadable(page, `${scene}, in the session drawer`);
            await press(page, "Close details");
            for (const [button, dialog] of [
              ["Add time", "add-time"],
              ["Search past days", "search"],
              ["Confirm day", "confirm"],
            ]) {
              await page.evaluate((t) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(t)).click(), button);
              await page.waitForSelector(".modal");
              await page.screenshot({ path: join(outputDir, `${dialog}-${scheme}-${width}.png`) });
              await assertAllReadable(page, `${scene}, in ${button}`);
              await page.keyboard.press("Escape");
              await page.waitForFunction(() => !document.querySelector(".modal"));
            }
          }
          await page.close();
        }
        const mini = await env.open("?demo", { width: 320, height: 180, scheme });
        await press(mini, "Small window");
        await mini.waitForSelector(".mini-view");
        await mini.screenshot({ path: join(outputDir, `mini-${scheme}.png`) });
        await assertAllReadable(mini, `the small window, ${scheme}`);
        await mini.close();
      });
    }
  }
});
