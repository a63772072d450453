// Browser tests of the Today tab in the demo mode: picking tiles, putting
// them on clients from the dock, rules offered afterwards, deleting with undo
// and confirming the day; and the tab at every width and in both schemes.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { HEIGHT, SCHEMES, WIDTHS, assertAllReadable, assertLayout, assertReadable, chipsOutOfReach, clientRowsInSight, picture, setScene } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const tileTexts = (page) => page.$$eval(".tile", (tiles) => tiles.map((t) => t.querySelector(".tile-status .chip").textContent));
// Clicks a tile in the middle of the view: later in the day the demo shows
// more chips above the tiles, and a tile low in the view lies under the
// confirm bar that stays at the bottom.
const clickTile = async (page, selector) => {
  await page.$eval(selector, (el) => el.scrollIntoView({ block: "center" }));
  await page.click(selector);
};
/** The client row's button named `name`, in sight, for a pointer to press. */
const clientRow = async (page, name) => {
  const row = await page.evaluateHandle(
    (n) => [...document.querySelectorAll(".client-button")].find((b) => b.querySelector(".client-name").textContent === n),
    name,
  );
  // As a wheel over the list would: the list scrolls, nothing around it.
  await row.evaluate((b) => {
    const list = b.closest(".dock-list");
    const [r, box] = [b.getBoundingClientRect(), list.getBoundingClientRect()];
    if (r.bottom > box.bottom) list.scrollTop += r.bottom - box.bottom;
  });
  return row;
};
const clickClient = (page, name) =>
  page.evaluate((n) => [...document.querySelectorAll(".client-button")].find((b) => b.querySelector(".client-name").textContent === n).click(), name);

describe("today", () => {
  it("puts a picked tile on a client and offers a rule for it", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    assert.deepEqual(await tileTexts(page), [
      "Suggested: Harbour & Finch",
      "Harbour & Finch",
      "Suggested: Northwind Bakery",
      "Suggested: Meetings",
      "Unassigned",
    ]);
    await clickTile(page, ".tile:nth-child(5)");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    assert.ok(await hasText(page, "This session selected"));
    await clickClient(page, "Lumen Studio");
    await page.waitForFunction(() => document.querySelectorAll(".tile")[4].textContent.includes("Lumen Studio"));
    assert.equal(await page.$("[aria-label=Assign]"), null, "the selection empties after assigning");
    await waitForText(page, "Always put windows with “budget” in the title on Lumen Studio?");
    await press(page, "No");
    assert.equal(await page.$("[aria-label='Suggested rules']"), null);
    await page.close();
  });

  it("selects open tiles with A and assigns them with the find box and Enter", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.keyboard.press("a");
    await page.waitForSelector(".tile.picked");
    assert.equal((await page.$$(".tile.picked")).length, 1);
    await page.keyboard.press("/");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Find a client");
    await page.keyboard.type("north");
    await page.waitForSelector(".client-button kbd");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll(".tile")[4].textContent.includes("Northwind Bakery"));
    assert.equal(await page.$eval("[aria-label='Find a client']", (i) => i.value), "");
    await page.close();
  });

  it("asks about the rule a choice overrode", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await clickTile(page, ".tile:nth-child(1)");
    await clickClient(page, "Lumen Studio");
    await page.waitForSelector("[aria-label='A rule you overrode']");
    assert.ok(await hasText(page, "Tidemark suggested Harbour & Finch because of your rule “Harbour mail in office hours”. Change that rule?"));
    await press(page, "Leave it");
    assert.equal(await page.$("[aria-label='A rule you overrode']"), null);
    await page.close();
  });

  it("deletes with an undo row, then applies the rules and confirms the day", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await clickTile(page, ".tile:nth-child(3) button[aria-label^=Delete]");
    await waitForText(page, "Session moved to the Recycle bin.");
    await press(page, "Restore");
    await page.waitForFunction(() => !document.querySelector(".bin-toast"));
    await press(page, "Apply rules (3)");
    await page.waitForFunction(() => document.querySelector(".totals-line .warn")?.textContent === "1h 20m left", { timeout: 5000 });
    assert.ok((await page.$eval(".confirm-button", (b) => b.textContent)).startsWith("Confirm day1h 20m will stay unassigned."));
    await page.click(".confirm-button");
    await page.waitForSelector("[role=dialog][aria-label='Confirm your day']");
    const rows = await page.$$eval("[aria-label='Time per client'] li", (li) => li.map((l) => l.textContent));
    assert.deepEqual(rows, ["Harbour & Finch2h 25m", "Northwind Bakery50m", "Meetings not billable45m"]);
    await press(page, "Send to Harbour & Finch Consulting");
    await waitForText(page, "Day confirmed");
    await waitForText(page, "Sent to Harbour & Finch Consulting at");
    await page.close();
  });
});

describe("today's dialogs", () => {
  it("explains a suggestion", async () => {
    const page = await env.open("?demo");
    await press(page, "Why was Harbour & Finch suggested?");
    await page.waitForSelector("[role=dialog][aria-label='Why this was suggested']");
    assert.ok(await hasText(page, "Because of your rule “Harbour mail in office hours”."));
    assert.ok(await hasText(page, "Forget this rule"));
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    await page.close();
  });

  it("searches past days from the header and with Ctrl+K", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.keyboard.down("Control");
    await page.keyboard.press("k");
    await page.keyboard.up("Control");
    await page.waitForSelector("[role=dialog][aria-label='Search past days']");
    await page.keyboard.type("b");
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(await page.$("[aria-label=Results]"), null, "one character asks nothing");
    await page.keyboard.type("udget");
    await page.waitForSelector("[aria-label=Results] li");
    assert.equal((await page.$$("[aria-label=Results] li")).length, 2);
    await page.click("[aria-label=Results] li button");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    await press(page, "Search");
    await page.waitForSelector("[role=dialog][aria-label='Search past days']");
    await page.close();
  });

  it("keeps a note from the session drawer", async () => {
    const page = await env.open("?demo");
    await page.waitForSelector(".tile");
    await page.$eval(".tile:nth-child(5) button[aria-label^=Details]", (b) => b.click());
    await page.waitForSelector("[role=dialog][aria-label='Session details'] [aria-label=Programs]");
    const save = () => page.$eval(".drawer .btn.primary", (b) => b.disabled);
    assert.equal(await save(), true);
    // The wheel over the drawer, at its end, leaves the page where it was.
    const box = await page.$eval(".drawer", (d) => { const r = d.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
    await page.mouse.move(box.x, box.y);
    for (let i = 0; i < 3; i++) await page.mouse.wheel({ deltaY: 600 });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.evaluate(() => scrollY), 0);
    // A long note scrolls in its field under the wheel.
    await page.type("textarea[aria-label=Note]", "line\n".repeat(12));
    const field = await page.$eval("textarea[aria-label=Note]", (t) => { t.scrollTop = 0; const r = t.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
    await page.mouse.move(field.x, field.y);
    await page.mouse.wheel({ deltaY: 100 });
    await page.waitForFunction(() => document.querySelector("textarea[aria-label=Note]").scrollTop > 0);
    assert.equal(await page.evaluate(() => scrollY), 0);
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.keyboard.press("Backspace");
    assert.equal(await save(), true);
    await page.type("textarea[aria-label=Note]", "x");
    assert.equal(await save(), false);
    await page.keyboard.press("Backspace");
    assert.equal(await save(), true, "typing and deleting again leaves nothing to save");
    await page.type("textarea[aria-label=Note]", "Call notes");
    await press(page, "Save");
    await page.waitForFunction(() => !document.querySelector(".drawer"));
    assert.ok(await hasText(page, "✎ Call notes"));
    await page.close();
  });

  it("checks added time before asking, and shows the refusal", async () => {
    const page = await env.open("?demo");
    await press(page, "Add time");
    await page.waitForSelector("[role=dialog][aria-label='Add time']");
    await press(page, "Add");
    await waitForText(page, "Choose who this time was for");
    await page.select("select[aria-label=Client]", "2");
    await page.evaluate(() => {
      const from = document.querySelector("[role=dialog] input[aria-label=From]");
      const to = document.querySelector("[role=dialog] input[aria-label=To]");
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
      set.call(from, "10:00");
      from.dispatchEvent(new Event("input", { bubbles: true }));
      set.call(to, "10:00");
      to.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await press(page, "Add");
    await waitForText(page, "The end has to be after the start");
    await page.evaluate(() => {
      const to = document.querySelector("[role=dialog] input[aria-label=To]");
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(to, "11:30");
      to.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await waitForText(page, "1h 30m");
    await press(page, "Add");
    await waitForText(page, "Adding time is not part of the demo");
    await page.close();
  });

  it("offers the time away and lets the welcome back be dismissed", async () => {
    const page = await env.open("?demo");
    await press(page, "Dismiss welcome back");
    await page.waitForFunction(() => !document.querySelector("[aria-label='Say what you were doing while away']"));
    assert.equal((await page.$$("[aria-label='Time to add'] [aria-label^='Add time for']")).length, 1);
    await page.close();
  });
});

describe("today over the program's bridge", () => {
  const STATUS = { consented: true, pausedUntil: null, running: true, notedSecsToday: 3600, needsSignIn: false };
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const dayStart = midnight.getTime() / 1000;
  const block = (h, fields = {}) => ({
    start: dayStart + h * 3600,
    end: dayStart + h * 3600 + 1200,
    notedSecs: 1200,
    clientId: null,
    projectId: null,
    suggestedClientId: null,
    suggestedRuleId: null,
    suggestedBecause: null,
    confirmed: false,
    programs: ["EXCEL"],
    titles: ["Book1"],
    privateSecs: 0,
    note: null,
    activityType: null,
    ...fields,
  });
  const view = { dayStart, notedSecs: 3600, assignedSecs: 0, unassignedSecs: 3600, confirmedSecs: 0, blocks: [block(9), block(10), block(11)], totals: [], away: [] };
  const client = (id, name, projects = []) => ({ id, name, remote: true, nonBillable: null, projects, fallbackIsGeneral: false });
  const many = Array.from({ length: 75 }, (_, i) => client(100 + i, `Client ${String(i).padStart(2, "0")}`));
  const clients = [client(1, "Anchor", [{ id: "p1", title: "Audit" }, { id: "p2", title: "Tax" }]), ...many];
  const bridge = {
    get_status: [{ ok: STATUS }],
    day_view: [{ ok: view }],
    clients: [{ ok: clients }],
    assign: [{ ok: view }],
    propose_rules: [{ ok: [] }],
  };

  it("says in the header the time noted today that the day says, from an edit's reply on", async () => {
    const rest = { ...view, notedSecs: 2400, unassignedSecs: 2400, blocks: view.blocks.slice(1) };
    const page = await env.open("", { bridge: { ...bridge, delete_sessions: ["hold"], restore_session: ["hold"] } });
    await page.waitForSelector(".tile");
    await page.evaluate(() => (window.__answers.get_status = ["hold"]));
    // The figure before " noted" in the day's totals line, and in the header.
    const figures = () =>
      page.evaluate(() => [".totals-line", ".noted-today"].map((s) => document.querySelector(s).textContent.split(" noted")[0]));
    const steps = [
      ["Delete", () => page.click(".tile button[aria-label^=Delete]"), "delete_sessions", rest, "1h 0m", "40m"],
      ["Restore", () => press(page, "Restore"), "restore_session", view, "40m", "1h 0m"],
    ];
    for (const [button, act, command, reply, before, now] of steps) {
      // A status poll asked before the edit's reply and answered after it.
      await page.evaluate(() => window.dispatchEvent(new Event("tidemark-status")));
      await page.waitForFunction(() => window.__held.some((h) => h.name === "get_status"));
      await act();
      await page.waitForFunction((c) => window.__held.some((h) => h.name === c), {}, command);
      // Both figures as the reply is first drawn.
      const drawn = await page.evaluate(
        (c, reply) =>
          new Promise((resolve) => {
            const read = () => [".totals-line", ".noted-today"].map((s) => document.querySelector(s).textContent.split(" noted")[0]);
            const first = read()[0];
            new MutationObserver((_, watch) => {
              if (read()[0] === first) return;
              watch.disconnect();
              resolve(read());
            }).observe(document.body, { subtree: true, childList: true, characterData: true });
            window.__held.find((h) => h.name === c).resolve(reply);
          }),
        command,
        reply,
      );
      assert.deepEqual(drawn, [now, now], `${button}: the header says what the day says as the reply is drawn`);
      await page.evaluate(
        (secs, status) => window.__held.splice(0).forEach((h) => h.resolve({ ...status, notedSecsToday: secs })),
        button === "Delete" ? 3600 : 2400,
        STATUS,
      );
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert.deepEqual(await figures(), [now, now], `${button}: a status asked before the reply leaves the day's figure (${before} before)`);
    }
    await page.close();
  });

  it("drops the picked tiles on a client with jobs and asks which job", async () => {
    const page = await env.open("", { bridge });
    await page.waitForSelector(".tile");
    await page.keyboard.press("a");
    await page.waitForFunction(() => document.querySelectorAll(".tile.picked").length === 3);
    await page.evaluate(() => {
      window.__drag = new DataTransfer();
      document.querySelector(".tile").dispatchEvent(new DragEvent("dragstart", { bubbles: true, dataTransfer: window.__drag }));
    });
    assert.equal(await page.evaluate(() => window.__drag.getData("text/plain").split(",").length), 3);
    await page.waitForSelector(".client-dock.dragging");
    const anchor = () => [...document.querySelectorAll(".client-button")].find((b) => b.textContent.startsWith("Anchor"));
    await page.evaluate(`(${anchor})().dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: window.__drag }))`);
    await page.waitForSelector(".drop-target");
    await page.evaluate(`(${anchor})().dispatchEvent(new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: window.__drag }))`);
    await page.waitForSelector("[aria-label='Which job for Anchor']");
    assert.equal(await page.$(".client-dock.dragging"), null);
    await press(page, "General work");
    await page.waitForFunction(() => !document.querySelector("[aria-label='Which job for Anchor']"));
    const assigned = await page.evaluate(() => window.__calls.filter((c) => c.name === "assign").map((c) => c.args));
    assert.deepEqual(assigned, [
      { dayStart: view.dayStart, ranges: view.blocks.map((b) => ({ from: b.start, to: b.end })), clientId: 1, projectId: null },
    ]);
    await page.close();
  });

  // On a long day the program's reply takes a moment: the tile shows its
  // client at once, and a refusal puts everything back.
  it("measures the other proposals again after one is taken, dropping one whose time it took", async () => {
    // Before: four proposals. After "budget" is taken the program measures
    // again: "invoice" caught the same tiles, "plan" some of them, "notes"
    // none before or after.
    const offer = (pattern, matchingSecs) => ({ kind: "title", pattern, matchingSecs });
    const page = await env.open("", {
      bridge: {
        ...bridge,
        accept_rule: [{ ok: view }],
        propose_rules: [
          { ok: [offer("budget", 4500), offer("invoice", 4500), offer("plan", 1800), offer("notes", 0)] },
          { ok: [offer("invoice", 0), offer("plan", 600), offer("notes", 0)] },
        ],
      },
    });
    await page.waitForSelector(".tile");
    await page.click(".tile .tile-time");
    await clickClient(page, "Client 00");
    const texts = () => page.$$eval("[aria-label='Suggested rules'] .proposal > span:first-child", (s) => s.map((e) => e.textContent));
    await page.waitForFunction(() => document.querySelectorAll("[aria-label='Suggested rules'] .proposal").length === 4);
    assert.match((await texts())[1], /That also takes 1h 15m of today\.$/);
    await page.$eval("[aria-label='Suggested rules'] .proposal .accent", (b) => b.click());
    await page.waitForFunction(() => document.querySelectorAll("[aria-label='Suggested rules'] .proposal").length === 2);
    assert.deepEqual(await texts(), [
      "Always put windows with “plan” in the title on Client 00? That also takes 10m of today.",
      "Always put windows with “notes” in the title on Client 00?",
    ]);
    const asked = await page.evaluate(() => window.__calls.filter((c) => c.name === "propose_rules").map((c) => c.args));
    assert.equal(asked.length, 2);
    assert.deepEqual(asked[1], asked[0], "measured again for the same time and client");
    await page.close();
  });

  it("shows an assigned tile's client before the reply and puts it back on a refusal", async () => {
    const assigned = { ...view, assignedSecs: 1200, unassignedSecs: 2400, blocks: [{ ...view.blocks[0], clientId: 100 }, ...view.blocks.slice(1)] };
    const page = await env.open("", { bridge: { ...bridge, assign: ["hold"] } });
    await page.waitForSelector(".tile");
    const state = () =>
      page.evaluate(() => ({
        first: document.querySelector(".tile").classList.contains("assigned"),
        panel: !!document.querySelector("[aria-label=Assign]"),
        confirm: !document.querySelector(".confirm-button").disabled,
        error: document.querySelector(".error-line")?.textContent ?? null,
      }));
    for (const [outcome, after] of [
      ["reject", { first: false, panel: true, confirm: false, error: "That client is gone." }],
      ["resolve", { first: true, panel: false, confirm: true, error: null }],
    ]) {
      if (!(await page.$(".tile.picked"))) await page.click(".tile .tile-time");
      await page.waitForSelector("[aria-label=Assign]");
      await clickClient(page, "Client 00");
      assert.deepEqual(await state(), { first: true, panel: false, confirm: true, error: null }, "before the reply");
      await page.waitForFunction(() => window.__held.length === 1);
      await page.evaluate(
        ([how, reply]) => {
          const call = window.__held.shift();
          if (how === "reject") call.reject("That client is gone.");
          else call.resolve(reply);
        },
        [outcome, assigned],
      );
      await page.waitForFunction((panel) => !!document.querySelector("[aria-label=Assign]") === panel, {}, after.panel);
      assert.deepEqual(await state(), after, `after ${outcome}`);
      if (outcome === "reject") assert.ok(await page.$(".tile.picked"), "the selection stays");
    }
    await page.close();
  });

  it("keeps the tiles from showing through the confirm button while it is disabled", async () => {
    for (const scheme of ["light", "dark"]) {
      // Short enough that the confirm area sticks over the tiles.
      const page = await env.open("", { bridge, scheme, height: 560 });
      await page.waitForSelector(".tile");
      const box = await page.$eval(".confirm-button", (b) => {
        const r = b.getBoundingClientRect();
        // In the page's coordinates: the page may show scrolled to its first tile.
        return { disabled: b.disabled, x: r.x + scrollX + 16, y: r.y + scrollY + 4, width: r.width - 32, height: r.height - 8 };
      });
      assert.ok(box.disabled);
      const { disabled, ...clip } = box;
      const over = await page.screenshot({ clip });
      await page.$$eval(".tile", (tiles) => tiles.forEach((t) => (t.style.visibility = "hidden")));
      assert.ok(Buffer.compare(over, await page.screenshot({ clip })) === 0, `${scheme}: the tiles show through`);
      await page.close();
    }
  });

  it("draws the client list thirty rows at a time", async () => {
    const page = await env.open("", { bridge });
    await page.waitForSelector(".dock-list .client-row");
    const rows = () => page.$$eval(".dock-list .client-row", (r) => r.length);
    assert.equal(await rows(), 30);
    // As the wheel would: whatever box holds the list scrolls until its last row is in sight.
    const scrollDown = () => page.$$eval(".dock-list .client-row", (r) => r.at(-1).scrollIntoView({ block: "end" }));
    await scrollDown();
    await page.waitForFunction(() => document.querySelectorAll(".dock-list .client-row").length === 60);
    await scrollDown();
    await page.waitForFunction(() => document.querySelectorAll(".dock-list .client-row").length === 76);
    await page.type("[aria-label='Find a client']", "Client");
    await page.waitForFunction(() => document.querySelectorAll(".dock-list .client-row").length === 30);
    await page.close();
  });

  it("confirms without the dialog when asked to, and follows a waiting send", async () => {
    const assignedView = { ...view, assignedSecs: 3600, unassignedSecs: 0, blocks: view.blocks.map((b) => ({ ...b, clientId: 1 })) };
    const confirmed = { ...assignedView, confirmedSecs: 3600, blocks: assignedView.blocks.map((b) => ({ ...b, confirmed: true })) };
    const waiting = { signedIn: true, business: null, status: "waiting", message: null, sentAt: null };
    const sent = { signedIn: true, business: "Anchor Group", status: "sent", message: null, sentAt: dayStart + 17 * 3600 };
    const page = await env.open("", {
      bridge: {
        ...bridge,
        day_view: [{ ok: assignedView }],
        confirm_day: [{ ok: confirmed }],
        send_day: [{ ok: waiting }],
        send_state: ["hold", { ok: waiting }, { ok: sent }],
      },
    });
    await page.evaluate(() => localStorage.setItem("tidemark.skipConfirmDialog", "1"));
    await page.waitForSelector(".tile");
    await page.click(".confirm-button");
    await waitForText(page, "Saved here. It will be sent to your business in a moment.");
    assert.equal(await page.$("[role=dialog]"), null);
    // The send_state asked when the confirmed view arrived answers late and is ignored.
    await page.evaluate(() => window.__held.shift().resolve({ signedIn: true, business: null, status: "nothingToSend", message: null, sentAt: null }));
    assert.ok(await hasText(page, "Saved here."));
    await page.waitForFunction(() => document.body.innerText.includes("Sent to Anchor Group at"), { timeout: 15000 });
    assert.ok(await hasText(page, "Day confirmed"));
    await page.evaluate(() => localStorage.removeItem("tidemark.skipConfirmDialog"));
    await page.close();
  });

  it("is kept while another tab is shown: its keys and search rest, the ticks go on return and the day is read again", async () => {
    const week = { weekStart: dayStart, days: [], notedSecs: 0, assignedSecs: 0, unassignedSecs: 0, confirmedSecs: 0, totals: [] };
    // Put on Anchor while the Week was shown.
    const later = { ...view, blocks: [block(9, { clientId: 1 }), block(10), block(11)] };
    const page = await env.open("", { bridge: { ...bridge, day_view: [{ ok: view }, { ok: later }], week_view: [{ ok: week }] } });
    await page.waitForSelector(".tile");
    await page.keyboard.press("a");
    await page.waitForFunction(() => document.querySelectorAll(".tile.picked").length === 3);
    const searchShown = () => page.$eval(".search-button", (b) => b.checkVisibility());
    assert.equal(await searchShown(), true);

    await press(page, "Week");
    await waitForText(page, "Nothing was noted this week.");
    assert.equal(await searchShown(), false);
    assert.equal(await page.$eval(".day-screen", (s) => s.checkVisibility()), false);
    await page.keyboard.press("/");
    assert.notEqual(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Find a client");
    await page.keyboard.down("Control");
    await page.keyboard.press("k");
    await page.keyboard.up("Control");
    assert.equal(await page.$("[role=dialog]"), null, "Ctrl+K on the Week opens no search");

    await press(page, "Today");
    await page.waitForFunction(() => document.querySelector(".tile").textContent.includes("Anchor"));
    assert.equal((await page.$$(".tile.picked")).length, 0);
    assert.equal(await searchShown(), true);
    assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.name === "day_view").length), 2);
    await page.keyboard.press("a");
    await page.waitForFunction(() => document.querySelectorAll(".tile.picked").length === 2);
    await page.close();
  });
});

describe("today at every width", () => {
  const STATUS = { consented: true, pausedUntil: null, running: true, notedSecsToday: 3600, needsSignIn: false };
  const midnight = new Date();
  midnight.setHours(0, 0, 0, 0);
  const dayStart = midnight.getTime() / 1000;
  const client = (id, name, nonBillable = null) => ({ id, name, remote: nonBillable === null, nonBillable, projects: [], fallbackIsGeneral: false });
  // Eight clients, one for each colour, and a non-billable one.
  const names = ["Ash & Co", "Birchwood", "Cobalt Ltd", "Dune Farms", "Ember Cafe", "Fjord Yachts", "Garnet Law", "Heath Clinic"];
  const clients = [...names.map((n, i) => client(i + 1, n)), client(20, "Meetings", "meetings")];
  let at = dayStart + 7 * 3600;
  const block = (fields) => {
    const start = at;
    at += 1200;
    return { start, end: at, notedSecs: 1200, clientId: null, projectId: null, suggestedClientId: null, suggestedRuleId: null, suggestedBecause: null, confirmed: false, programs: ["EXCEL"], titles: ["Budget.xlsx"], privateSecs: 0, note: null, activityType: null, ...fields };
  };
  const blocks = [
    ...clients.map((c) => block({ suggestedClientId: c.id, suggestedRuleId: c.id, suggestedBecause: `${c.name} work` })),
    ...clients.map((c) => block({ clientId: c.id })),
    ...clients.map((c) => block({ clientId: c.id, confirmed: true })),
    block({}),
  ];
  const secs = (keep) => blocks.filter(keep).reduce((s, b) => s + b.notedSecs, 0);
  const view = {
    dayStart,
    notedSecs: secs(() => true),
    assignedSecs: secs((b) => b.clientId !== null),
    unassignedSecs: secs((b) => b.clientId === null),
    confirmedSecs: secs((b) => b.confirmed),
    blocks,
    totals: [],
    away: [],
  };
  const proposals = [
    { kind: "title", pattern: "Budget", matchingSecs: 2400 },
    { kind: "location", pattern: "birchwood.example", matchingSecs: 0 },
    { kind: "program", pattern: "EXCEL", matchingSecs: 600 },
  ];
  // An update is known, so its banner is there at every width too.
  const update = { version: "2.4.0", notes: ["Faster start", "Week totals"] };
  const bridge = {
    get_status: [{ ok: STATUS }],
    day_view: [{ ok: view }],
    clients: [{ ok: clients }],
    assign: [{ ok: view }],
    propose_rules: [{ ok: proposals }],
    check_update: [{ ok: update }],
  };

  it("keeps the day in sight while assigning, covers no control and reads well", async () => {
    for (const scheme of SCHEMES) {
      const page = await env.open("", { bridge, scheme, width: WIDTHS[0] });
      await page.waitForSelector(".tile");
      // A tile that a rule suggested for Ash & Co goes to Birchwood: the
      // overridden rule and three proposals follow.
      await page.$eval(".tile .tile-check", (c) => c.click());
      await page.evaluate(() => [...document.querySelectorAll(".client-button")].find((b) => b.textContent.startsWith("Birchwood")).click());
      await page.waitForSelector("[aria-label='Suggested rules']");
      assert.ok(await hasText(page, "Tidemark suggested Ash & Co because of your rule “Ash & Co work”. Change that rule?"));
      for (const width of WIDTHS) {
        const scene = `${scheme} at ${width} px`;
        await setScene(page, { width, scheme });
        await picture(page, `today-${scheme}-${width}`);
        await assertLayout(page, scene);
        const sight = await page.evaluate(() => {
          let bar = document.querySelector(".confirm-button");
          while (bar && getComputedStyle(bar).position !== "sticky") bar = bar.parentElement;
          const first = document.querySelector(".tile");
          first.scrollIntoView({ block: "start" });
          const covered = innerHeight - bar.getBoundingClientRect().top;
          const tile = first.getBoundingClientRect();
          const rows = [...document.querySelectorAll("[aria-label='Suggested rules'] > *")];
          const oneLine = rows.length === 3 && rows.every((row) => new Set([...row.querySelectorAll("button")].map((b) => Math.round(b.getBoundingClientRect().top))).size === 1);
          window.scrollTo(0, 0);
          return { covered, tileBottom: tile.bottom, barTop: innerHeight - covered, oneLine };
        });
        assert.ok(sight.covered <= 160, `${scene}: the bottom bar takes ${sight.covered} px of the window`);
        assert.ok(sight.tileBottom <= sight.barTop, `${scene}: the first tile goes under the bottom bar`);
        assert.ok(sight.oneLine, `${scene}: a proposal's "Yes, always" and "No" are not on one line`);
        await assertReadable(page, ".client-chip, .suggested-chip", scene);
        await assertAllReadable(page, scene);
      }
      // The questions wait under the tiles; the bar points to them.
      await setScene(page, { width: 1040, scheme });
      await press(page, "Show");
      await page.waitForFunction(() => {
        const r = document.querySelector("[aria-label='Suggested rules']").getBoundingClientRect();
        return r.top >= 0 && r.bottom <= document.querySelector(".confirm-bar").getBoundingClientRect().top;
      });
      await page.waitForFunction(() => !document.body.innerText.includes("under the tiles."));
      await page.close();
    }
  });

  it("keeps five client rows in sight while a tile is picked and while it asks which job", async () => {
    // A client with jobs and the usual not-billable chips under the list.
    const withJobs = { ...client(9, "Anchor"), projects: [{ id: "p1", title: "Audit" }, { id: "p2", title: "Tax" }, { id: "p3", title: "Payroll" }] };
    const chips = ["Admin", "Meetings", "Lunch / break", "Leave", "Other"].map((n, i) => client(30 + i, n, n.toLowerCase()));
    const picking = { ...bridge, clients: [{ ok: [...clients, withJobs, ...chips] }] };
    for (const [width, height] of [...WIDTHS.map((w) => [w, HEIGHT]), [1280, 800]]) {
      const scene = `at ${width}×${height}`;
      const page = await env.open("", { bridge: picking, width, height });
      await page.waitForSelector("[aria-label='New version']");
      await clickTile(page, ".tile");
      await page.waitForSelector("[role=group][aria-label=Assign]");
      // In one column the panel lies under the tiles: the user scrolls the page down to it.
      const toPanel = () => width <= 820 && page.$eval(".client-dock", (d) => d.scrollIntoView({ block: "end" }));
      await toPanel();
      const picked = await clientRowsInSight(page);
      assert.ok(picked.seen >= Math.min(5, picked.drawn), `${scene}, one tile picked: ${picked.seen} of ${picked.drawn} rows in sight`);
      await (await clientRow(page, "Anchor")).click();
      await page.waitForSelector("[aria-label='Which job for Anchor']");
      await toPanel();
      await picture(page, `today-jobs-${width}x${height}`);
      const asking = await clientRowsInSight(page);
      assert.ok(asking.seen >= Math.min(5, asking.drawn), `${scene}, asking which job: ${asking.seen} of ${asking.drawn} rows in sight`);
      assert.deepEqual(await chipsOutOfReach(page), { out: [], pageMoved: 0 }, `${scene}: every chip within reach of the panel's own scrolling`);
      await page.close();
    }
  });

  it("keeps rows and rule proposals in place under a resting pointer, and orders them once it leaves", async () => {
    // The assignment gives Heath Clinic the most time today: it goes first, in time.
    const last = view.blocks.length - 1;
    // One open tile stays for the keyboard's second pick.
    const open = view.blocks[last];
    const heath = { ...view, blocks: [...view.blocks.map((b, i) => (i === last ? { ...b, clientId: 8 } : b)), { ...open, start: open.end, end: open.end + 1200 }] };
    const [first, second, third] = proposals;
    const page = await env.open("", {
      bridge: { ...bridge, assign: [{ ok: heath }], propose_rules: [{ ok: [first, second, third] }, { ok: [third, second, first] }] },
    });
    await page.waitForSelector(".tile");
    const rowNames = () => page.$$eval(".dock-list .client-name", (names) => names.map((n) => n.textContent));
    const before = await rowNames();
    assert.equal(before.at(-1), "Heath Clinic");
    await clickTile(page, `.tile:nth-child(${last + 1})`);
    const row = await clientRow(page, "Heath Clinic");
    const at = await row.evaluate((b) => {
      const r = b.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    await page.mouse.click(at.x, at.y);
    await page.waitForSelector("[aria-label='Suggested rules']");
    const under = () => page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest(".client-button")?.textContent ?? "", at);
    assert.deepEqual(await rowNames(), before, "the rows keep their order while the pointer rests on them");
    assert.match(await under(), /^Heath Clinic/, "the row under the pointer is still the one clicked");

    // Off the panel, the order by today's time applies.
    await page.mouse.move(5, 5);
    await page.waitForFunction(() => document.querySelector(".dock-list .client-name").textContent === "Heath Clinic");

    // The pointer rests on the proposals while the keyboard assigns again.
    const texts = () => page.$$eval("[aria-label='Suggested rules'] .proposal > span:first-child", (s) => s.map((e) => e.textContent));
    const drawn = await texts();
    const box = await page.$eval("[aria-label='Suggested rules'] .proposal:nth-child(2)", (p) => {
      p.scrollIntoView({ block: "center" });
      const r = p.getBoundingClientRect();
      return { x: r.left + 20, y: r.top + r.height / 2 };
    });
    await page.mouse.move(box.x, box.y);
    await page.keyboard.press("a");
    await page.waitForSelector("[role=group][aria-label=Assign]");
    await page.keyboard.press("/");
    await page.keyboard.type("Heath");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__calls.filter((c) => c.name === "propose_rules").length === 2);
    await page.waitForFunction(() => !document.querySelector("[aria-label=Assign]"));
    assert.deepEqual(await texts(), drawn, "the proposals keep their places while the pointer rests on them");
    await page.mouse.move(5, 5);
    await page.waitForFunction((was) => document.querySelector("[aria-label='Suggested rules'] .proposal > span").textContent === was, {}, drawn[2]);
    await page.close();
  });

  it("draws an assignment's reply and the questions it raises in one frame, with nothing left fading", async () => {
    // A short day of open tiles in a tall window: the questions come in
    // view under the tiles, and the first assignment moves the ring and lets
    // the confirm button be pressed.
    const blocks = view.blocks.slice(-4).map((b) => ({ ...b, clientId: null, confirmed: false }));
    const short = { ...view, notedSecs: 4800, assignedSecs: 0, unassignedSecs: 4800, confirmedSecs: 0, blocks };
    const open = blocks[3];
    // The program's reply has the tile on Birchwood and a tile more than the page could know of.
    const reply = { ...short, assignedSecs: 1800, blocks: [...blocks.slice(0, 3), { ...open, clientId: 2 }, { ...open, start: open.end, end: open.end + 600, notedSecs: 600, clientId: 2 }] };
    const page = await env.open("", { height: 1400, bridge: { ...bridge, day_view: [{ ok: short }], assign: ["hold"], propose_rules: ["hold"] } });
    await page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "no-preference" }]);
    // Every fade is held at its start, so one still running once the
    // drawing is done is seen however slow the machine.
    const cdp = await page.target().createCDPSession();
    await cdp.send("Animation.enable");
    await cdp.send("Animation.setPlaybackRate", { playbackRate: 0 });
    await page.waitForFunction(() => document.querySelectorAll(".tile").length === 4);
    const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
    await page.$eval(".tile:nth-child(4) .tile-check", (c) => c.click());
    await page.waitForSelector("[role=group][aria-label=Assign]");
    // What each frame shows from the click on.
    await page.evaluate(() => {
      window.__frames = [];
      const look = () => {
        window.__frames.push({ tiles: document.querySelectorAll(".tile").length, questions: !!document.querySelector("[aria-label='Suggested rules']"), pointer: !!document.querySelector(".questions-pointer") });
        requestAnimationFrame(look);
      };
      requestAnimationFrame(look);
    });
    await clickClient(page, "Birchwood");
    await page.waitForFunction(() => window.__held.length > 0);
    await frames();
    assert.deepEqual(await page.evaluate(() => window.__held.map((h) => h.name)), ["assign", "propose_rules"], "the rules to propose are asked for with the assignment, not after its answer");
    await page.evaluate((r) => window.__held.find((h) => h.name === "assign").resolve(r), reply);
    await frames();
    await page.evaluate((p) => window.__held.find((h) => h.name === "propose_rules").resolve(p), proposals);
    await page.waitForSelector("[aria-label='Suggested rules']");
    await frames();
    const shown = await page.evaluate(() => window.__frames);
    assert.ok(shown.some((f) => f.tiles === 5), "the reply is drawn");
    assert.deepEqual(shown.filter((f) => f.tiles === 5 && !f.questions), [], "the reply is drawn with its questions, not a frame before them");
    assert.deepEqual(shown.filter((f) => f.pointer), [], "the bar points to no questions that are in view");
    const fading = await page.evaluate(() => document.getAnimations().map((a) => `${a.effect.target.getAttribute("class")}: ${a.transitionProperty ?? a.animationName}`));
    assert.deepEqual(fading, [], "nothing fades on after the assignment is drawn");
    await page.close();
  });

  it("draws no arc on the ring of an empty day", async () => {
    const page = await env.open("", { bridge: { get_status: [{ ok: STATUS }] } });
    await page.waitForSelector(".ring");
    assert.equal(await page.$eval(".ring", (r) => r.getAttribute("aria-label")), "0 percent assigned");
    assert.equal(await page.$eval(".ring-arc", (a) => getComputedStyle(a).visibility), "hidden");
    await page.close();
  });
});
