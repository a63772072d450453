// Dialogs and drawers keep the keyboard while open, give it back where it
// came from when closed, and Escape closes the top one; driven by real keys.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { press, startBrowser, waitForText } from "./harness.mjs";
import { STATUS, block, bridgeFor, clients, dayOf } from "./dayfixture.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

/** The accessible name of the focused element and of the dialog holding it, if any. */
const focus = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { on: el?.getAttribute("aria-label") ?? el?.textContent.trim() ?? null, dialog: el?.closest("[role=dialog]")?.getAttribute("aria-label") ?? null };
  });
const dialogs = (page) => page.$$eval("[role=dialog]", (list) => list.map((d) => d.getAttribute("aria-label")));

describe("dialogs and the keyboard", () => {
  it("keeps the recycle bin's focus after the last restore: Ctrl+K stays out, Escape closes it and the focus goes back", async () => {
    const kept = block(9 * 3600, 10 * 3600);
    const gone = block(10 * 3600, 11 * 3600);
    const entry = { start: gone.start, end: gone.end, notedSecs: 3600, programs: ["editor"], titles: ["notes.txt"], deletedAt: gone.end };
    const page = await env.open("", {
      bridge: bridgeFor([kept], clients(2), {
        recycle_bin: [{ ok: [entry] }, { ok: [entry] }, { ok: [] }],
        restore_session: [{ ok: dayOf([kept, gone]) }],
      }),
    });
    await page.waitForSelector(".tile");
    await page.focus("[aria-label^='Recycle bin']");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[role=dialog][aria-label='Recycle bin']");
    // To the entry's Restore with Tab, and press it.
    for (let i = 0; i < 5 && !(await focus(page)).on?.startsWith("Restore"); i++) await page.keyboard.press("Tab");
    assert.match((await focus(page)).on, /^Restore/);
    await page.keyboard.press("Enter");
    await waitForText(page, "The bin is empty.");
    // The Restore pressed is gone; the focus is on a control of the dialog, before any key.
    await page
      .waitForFunction(() => document.activeElement?.matches("[role=dialog] button"), { timeout: 5000 })
      .catch(() => {});
    assert.deepEqual(await focus(page), { on: "Close", dialog: "Recycle bin" });

    await page.keyboard.down("Control");
    await page.keyboard.press("k");
    await page.keyboard.up("Control");
    assert.deepEqual(await dialogs(page), ["Recycle bin"], "Ctrl+K opens nothing under the dialog");
    assert.equal((await focus(page)).dialog, "Recycle bin", "the focus is back in the dialog");
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press("Tab");
      assert.equal((await focus(page)).dialog, "Recycle bin", "Tab goes round inside the dialog");
    }
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    assert.match((await focus(page)).on, /^Recycle bin/, "the focus is back on the button that opened it");
    await page.close();
  });

  it("wraps Tab round the dialog: from the last control to the first, and Shift+Tab back", async () => {
    const gone = block(10 * 3600, 11 * 3600);
    const entry = { start: gone.start, end: gone.end, notedSecs: 3600, programs: ["editor"], titles: [], deletedAt: gone.end };
    const page = await env.open("", { bridge: bridgeFor([block(9 * 3600, 10 * 3600)], clients(2), { recycle_bin: [{ ok: [entry] }] }) });
    await page.waitForSelector(".tile");
    await page.focus("[aria-label^='Recycle bin']");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[role=dialog][aria-label='Recycle bin']");
    assert.equal((await focus(page)).on, "Close", "the last control has the focus");
    await page.keyboard.press("Tab");
    assert.match((await focus(page)).on, /^Restore/, "Tab from the last control lands on the first");
    await page.keyboard.down("Shift");
    await page.keyboard.press("Tab");
    await page.keyboard.up("Shift");
    assert.equal((await focus(page)).on, "Close", "Shift+Tab from the first lands on the last");
    await page.close();
  });

  it("closes the top one of a drawer and a dialog over it, one Escape at a time", async () => {
    const page = await env.open("", { bridge: bridgeFor([block(9 * 3600, 10 * 3600)], clients(2), { block_detail: ["hold"] }) });
    await page.waitForSelector(".tile");
    await page.focus("[aria-label^='Details for']");
    await page.keyboard.press("Enter");
    await page.waitForSelector("[role=dialog][aria-label='Session details']");
    assert.deepEqual(await focus(page), { on: "Note", dialog: "Session details" });
    await page.keyboard.down("Control");
    await page.keyboard.press("k");
    await page.keyboard.up("Control");
    await page.waitForSelector("[role=dialog][aria-label='Search past days']");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("[aria-label='Search past days']"));
    assert.deepEqual(await dialogs(page), ["Session details"]);
    assert.deepEqual(await focus(page), { on: "Note", dialog: "Session details" }, "the focus is back where the search was opened");
    // Out of the note first, then the drawer closes.
    await page.keyboard.press("Escape");
    assert.equal((await focus(page)).dialog, "Session details");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    assert.match((await focus(page)).on, /^Details for/);
    await page.close();
  });

  // Each opens with its first choice or field taking the keys, so Enter or
  // typing works before any Tab.
  const TWO = { email: "ann@example.com", orgId: "org-1", orgName: "Harbour & Co", orgs: [{ id: "org-1", name: "Harbour & Co" }, { id: "org-2", name: "Tern Works" }] };
  const day = bridgeFor([block(9 * 3600, 10 * 3600)], clients(2), { list_rules: [{ ok: [] }] });
  const opening = [
    {
      what: "the business choice",
      bridge: {
        get_status: [{ ok: { ...STATUS, needsSignIn: true, consented: false, running: false } }],
        sso_discover: [{ ok: { sso: false, enforce: false, label: null } }],
        send_code: [{ ok: null }],
        verify_code: [{ ok: TWO }],
      },
      open: async (page) => {
        await waitForText(page, "Sign in to Tidemark");
        await page.type("input[type=email]", "ann@example.com");
        await press(page, "Continue");
        await page.waitForSelector("input[aria-label='Sign-in code']");
        await page.type("input[aria-label='Sign-in code']", "123456");
        await waitForText(page, "Which business is this for?");
      },
      focus: { on: "Harbour & Co", dialog: null },
    },
    {
      what: "the rule editor",
      bridge: day,
      open: async (page) => {
        await press(page, "Rules");
        await press(page, "New rule");
        await page.waitForSelector("[role=dialog][aria-label='New rule']");
      },
      focus: { on: "Condition: what to look at", dialog: "New rule" },
    },
    {
      what: "Add time",
      bridge: day,
      open: async (page) => {
        await page.waitForSelector(".tile");
        await press(page, "Add time");
        await page.waitForSelector("[role=dialog][aria-label='Add time']");
      },
      focus: { on: "Client", dialog: "Add time" },
    },
  ];
  for (const { what, bridge, open, focus: wanted } of opening) {
    it(`opens ${what} with the focus on its first choice or field`, async () => {
      const page = await env.open("", { bridge });
      await open(page);
      assert.deepEqual(await focus(page), wanted);
      await page.close();
    });
  }
});
