// Browser tests of the Rules tab with the scripted bridge: the rule cards and
// their reach, switching and moving, the editor with its preview and a refused
// save, forgetting, finding, applying to past days and importing.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { buttonNames, hasText, press, startBrowser, waitForText } from "./harness.mjs";
import { SCHEMES, WIDTHS, assertAllReadable, assertFits, assertLayout, assertReadable, picture, setScene } from "./layout.mjs";

let env;
before(async () => {
  env = await startBrowser();
});
after(async () => {
  await env?.close();
});

const status = { consented: true, pausedUntil: null, running: true, notedSecsToday: 0, needsSignIn: false };
const clients = [
  { id: 1, name: "Acme", remote: true, nonBillable: null, projects: [{ id: "p1", title: "Website" }], fallbackIsGeneral: false },
  { id: 2, name: "Borealis", remote: true, nonBillable: null, projects: [], fallbackIsGeneral: false },
];
const base = {
  op: null, hits: 0, name: "", extra: [], any: false, except: [], days: [], fromMin: null, toMin: null,
  disabled: false, order: 0, projectId: null, note: null, activityType: null,
};
const mail = {
  ...base, id: 1, kind: "titleKeyword", pattern: "<img src=x>", op: "contains", clientId: 1, name: "Acme mail", projectId: "p1",
  extra: [{ field: "program", op: "is", text: "OUTLOOK" }], except: [{ field: "location", op: "startsWith", text: "news" }],
  days: [0, 1, 2, 3, 4], fromMin: 540, toMin: 1020, activityType: "Email", note: "Client mail",
};
const code = { ...base, id: 2, kind: "program", pattern: "Code", clientId: 2, disabled: true };
const preview = { todaySecs: 1800, weekSecs: 7200, examples: ["EXCEL: Acme budget.xlsx"] };

const openRules = async (answers, options = {}) => {
  const page = await env.open("", { ...options, bridge: { get_status: [{ ok: status }], clients: [{ ok: clients }], preview_rule: [{ ok: preview }], ...answers } });
  await press(page, "Rules");
  return page;
};
const cardLabels = (page) => page.$$eval(".rule-card", (cards) => cards.map((c) => c.getAttribute("aria-label")));
const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c.name === n).map((c) => c.args), name);

describe("rules", () => {
  it("shows the rule cards as text, and switches and moves a rule", async () => {
    const page = await openRules({
      list_rules: [{ ok: [mail, code] }],
      move_rule: [{ ok: [code, mail] }],
      enable_rule: [{ err: "That rule is gone." }],
    });
    await page.waitForSelector(".rule-card");
    assert.deepEqual(await cardLabels(page), ["Rule: Acme mail", "Rule: Code"]);
    const first = await page.$eval(".rule-card", (c) => c.innerText);
    for (const text of [
      "When the window title contains <img src=x> and the program is OUTLOOK but not when the website or folder starts with news",
      "Acme, Website",
      "Weekdays",
      "9:00 to 17:00",
      "Email",
      "✎ note",
    ])
      assert.ok(first.includes(text), text);
    await page.waitForFunction(() => document.querySelector(".rule-card .reach").textContent === "This week 2h 0m, today 30m");
    assert.equal(await page.$eval(".rule-card:nth-child(2) .reach", (r) => r.textContent), "Switched off");
    assert.ok((await page.$eval(".rule-card:nth-child(2)", (c) => c.innerText)).includes("When the program is Code"));

    const moves = (await buttonNames(page, ".rule-list")).filter((n) => n.startsWith("Move"));
    assert.deepEqual(moves, ["Move Acme mail up", "Move Acme mail down", "Move Code up", "Move Code down"]);
    assert.equal(await page.$eval("[aria-label='Move Acme mail up']", (b) => b.disabled), true);
    await press(page, "Move Code up");
    await page.waitForFunction(() => document.querySelector(".rule-card").getAttribute("aria-label") === "Rule: Code");
    assert.deepEqual(await calls(page, "move_rule"), [{ id: 2, up: true }]);

    await page.$eval("input[aria-label='Use Code']", (i) => i.click());
    await waitForText(page, "That rule is gone.");
    assert.deepEqual(await calls(page, "enable_rule"), [{ id: 2, on: true }]);
    assert.equal(await page.$eval("[role=alert]", (e) => e.textContent), "That rule is gone.");
    await page.close();
  });

  it("edits a rule with a live preview and shows a refused save in the editor", async () => {
    const saved = { ...mail, pattern: "Acme" };
    const page = await openRules({
      list_rules: [{ ok: [mail, code] }],
      save_rule: [{ err: "A rule needs some text" }, { ok: [saved, code] }],
    });
    await press(page, "Change Acme mail");
    await page.waitForSelector("[role=dialog][aria-label='Change rule']");
    assert.equal(await page.$eval("[aria-label='Condition 2: how']", (s) => s.selectedOptions[0].textContent), "is exactly");
    assert.deepEqual(await buttonNames(page, "[role=group][aria-label=Condition]"), [], "the main condition cannot be removed");
    await page.waitForFunction(() => document.querySelector(".rule-preview").textContent.includes("Would have caught 30m today and 2h 0m this week."));

    await page.$eval("[aria-label='Condition: text']", (i) => i.select());
    await page.keyboard.press("Backspace");
    await waitForText(page, "Add some text to see what this rule would have caught.");
    await press(page, "Save");
    await page.waitForSelector("[role=dialog] [role=alert]");
    assert.equal(await page.$eval("[role=dialog] [role=alert]", (e) => e.textContent), "A rule needs some text");
    assert.ok(await page.$("[role=dialog]"), "the editor stays open with what was typed");

    await page.type("[aria-label='Condition: text']", "Acme");
    await page.waitForFunction(() => document.querySelector(".rule-preview").textContent.includes("Would have caught"));
    await press(page, "Save");
    await page.waitForFunction(() => !document.querySelector("[role=dialog]"));
    const sent = (await calls(page, "save_rule")).at(-1).rule;
    assert.deepEqual(
      { pattern: sent.pattern, kind: sent.kind, op: sent.op, projectId: sent.projectId, fromMin: sent.fromMin, toMin: sent.toMin, note: sent.note },
      { pattern: "Acme", kind: "titleKeyword", op: "contains", projectId: "p1", fromMin: 540, toMin: 1020, note: "Client mail" },
    );
    assert.ok((await page.$eval(".rule-card", (c) => c.innerText)).includes("contains Acme"));
    await page.close();
  });

  it("asks for a preview at once, and while one is under way only for the rule on screen when it answers", async () => {
    const later = { todaySecs: 600, weekSecs: 600, examples: [] };
    const page = await openRules({ list_rules: [{ ok: [] }], preview_rule: ["hold", { ok: later }] });
    await waitForText(page, "No rules yet.");
    await press(page, "New rule");
    await page.waitForSelector("[role=dialog][aria-label='New rule']");
    await page.type("[aria-label='Condition: text']", "a");
    await page.waitForFunction(() => window.__held.length === 1);
    await page.type("[aria-label='Condition: text']", "cme");
    await new Promise((r) => setTimeout(r, 200));
    assert.deepEqual((await calls(page, "preview_rule")).map((c) => c.rule.pattern), ["a"], "no request while one is under way");
    // The answer for "a" is no longer the rule on screen: only "acme"'s shows.
    await page.evaluate((p) => window.__held.shift().resolve(p), preview);
    await waitForText(page, "Would have caught 10m today and 10m this week.");
    assert.deepEqual((await calls(page, "preview_rule")).map((c) => c.rule.pattern), ["a", "acme"]);
    await page.close();
  });

  it("adds up to six conditions, and a blank one stops the preview", async () => {
    const page = await openRules({ list_rules: [{ ok: [] }] });
    await waitForText(page, "No rules yet.");
    await press(page, "New rule");
    await page.waitForSelector("[role=dialog][aria-label='New rule']");
    await page.type("[aria-label='Condition: text']", "acme");
    await page.waitForFunction(() => document.querySelector(".rule-preview").textContent.includes("Would have caught"));
    for (let n = 0; n < 5; n++) await press(page, "+ Add a condition");
    assert.equal(await hasText(page, "+ Add a condition"), false);
    assert.ok(await page.$("[aria-label='Condition 6']"));
    assert.ok(await hasText(page, "Add some text to see what this rule would have caught."));
    await page.select("[aria-label=Match]", "any");
    await press(page, "Cancel");
    assert.equal(await page.$("[role=dialog]"), null);
    await page.close();
  });

  it("forgets a rule by reading the list again, and finds rules", async () => {
    const many = ["Alpha", "Beta", "Gamma", "Delta", "Epsilon"].map((name, i) => ({ ...base, id: i + 1, kind: "titleKeyword", pattern: name.toLowerCase(), clientId: 1 + (i % 2), name }));
    const page = await openRules({
      list_rules: [{ ok: many }, { ok: many.slice(1) }],
      delete_rule: [{ ok: null }],
    });
    await page.waitForSelector("[aria-label='Find a rule']");
    await page.type("[aria-label='Find a rule']", "  BOREALIS ");
    await page.waitForFunction(() => document.querySelectorAll(".rule-card").length === 2);
    assert.deepEqual(await cardLabels(page), ["Rule: Beta", "Rule: Delta"]);
    assert.equal((await buttonNames(page, ".rule-list")).some((n) => n.startsWith("Move")), false);
    await page.type("[aria-label='Find a rule']", "x");
    await waitForText(page, "No rule matches that.");
    await page.$eval("[aria-label='Find a rule']", (i) => i.select());
    await page.keyboard.press("Backspace");

    await press(page, "Forget Alpha");
    await page.waitForFunction(() => document.querySelectorAll(".rule-card").length === 4);
    // Four rules left: the find field goes.
    assert.equal(await page.$("[aria-label='Find a rule']"), null);
    assert.equal((await calls(page, "list_rules")).length, 2);
    await page.close();
  });

  it("applies rules to past days, learns from history, and imports", async () => {
    const page = await openRules({
      list_rules: [{ ok: [mail] }],
      apply_rules_to_past: [{ ok: { secs: 0, days: 0, done: false } }, { ok: { secs: 5400, days: 1, done: false } }, { ok: { secs: 3600, days: 2, done: true } }],
      suggest_rules_from_history: [{ ok: [{ kind: "location", pattern: "acme.example", clientId: 1, clientName: "Acme", secs: 7200, days: 4, unassignedSecs: 600 }] }],
      save_rule: [{ ok: [mail, { ...base, id: 3, kind: "location", pattern: "acme.example", op: "contains", clientId: 1 }] }],
      import_rules: [{ err: "That is not a rules file." }, { ok: { added: 2, skipped: ["Rule “x” names a client that is not here"] } }],
    });
    await page.waitForSelector(".rule-card");
    await press(page, "Apply to last 7 days");
    await waitForText(page, "Nothing to apply: no unassigned time in the last 7 days fits a rule.");
    assert.equal(await page.$("[aria-label='Apply rules to past days']"), null);
    await press(page, "Apply to last 7 days");
    await waitForText(page, "This would put 1h 30m on clients across 1 day. Days you have confirmed, and time already on a client, are not touched.");
    await press(page, "Apply");
    await waitForText(page, "Done: 1h 0m put on clients across 2 days. Open the day to look it over.");
    assert.deepEqual((await calls(page, "apply_rules_to_past")).at(-1), { days: 7, dryRun: false });

    await press(page, "Learn from my last 2 weeks");
    await waitForText(page, "2h 0m over 4 days, would take 10m more");
    await press(page, "Add rule acme.example");
    await waitForText(page, "Nothing stands out yet.");
    const added = (await calls(page, "save_rule"))[0].rule;
    assert.deepEqual([added.id, added.kind, added.pattern, added.op, added.clientId], [0, "location", "acme.example", "contains", 1]);
    assert.equal((await page.$$(".rule-card")).length, 2);

    await press(page, "Import rules");
    assert.equal(await page.$eval("[aria-label='Rules to import']", (t) => t.placeholder), "Paste exported rules here");
    assert.ok(await page.$$eval("button.primary", (list) => list.find((b) => b.textContent === "Add these rules").disabled));
    await page.type("[aria-label='Rules to import']", '{"rules":[]}');
    await press(page, "Add these rules");
    await waitForText(page, "That is not a rules file.");
    assert.equal(await page.$eval("[aria-label='Rules to import']", (t) => t.value), '{"rules":[]}');
    await press(page, "Add these rules");
    await waitForText(page, "Added 2. Left out: Rule “x” names a client that is not here.");
    await page.close();
  });
});

describe("rules at every width", () => {
  // A rule for each of eight clients, one for each colour, with tags that wrap.
  const names = ["Ash & Co", "Birchwood", "Cobalt Ltd", "Dune Farms", "Ember Cafe", "Fjord Yachts", "Garnet Law", "Heath Clinic"];
  const many = names.map((name, i) => ({ id: i + 1, name, remote: true, nonBillable: null, projects: [], fallbackIsGeneral: false }));
  const rules = many.map((c, i) => ({
    ...base, id: i + 1, kind: i % 2 ? "location" : "titleKeyword", pattern: `${c.name.split(" ")[0].toLowerCase()}.example`, op: "contains",
    clientId: c.id, name: i % 3 ? "" : `${c.name} work`, days: i % 2 ? [0, 1, 2, 3, 4] : [], fromMin: 540, toMin: 1020, activityType: "Meetings",
    extra: i === 0 ? [{ field: "program", op: "is", text: "OUTLOOK" }] : [],
  }));

  it("covers no control, keeps to the window and reads well, with the editor in its columns", async () => {
    for (const scheme of SCHEMES) {
      const page = await openRules({ list_rules: [{ ok: rules }], clients: [{ ok: many }] }, { scheme });
      await page.waitForFunction(() => document.querySelector(".rule-card .reach")?.textContent);
      for (const width of WIDTHS) {
        const scene = `${scheme} at ${width} px`;
        await setScene(page, { width, scheme });
        await picture(page, `rules-${scheme}-${width}`);
        await assertLayout(page, scene);
        await assertReadable(page, ".client-chip", scene);
        await assertAllReadable(page, scene);

        await press(page, "Change Ash & Co work");
        await page.waitForSelector(".modal [aria-label='Condition 2']");
        await picture(page, `rule-editor-${scheme}-${width}`);
        const editor = await page.evaluate(() => {
          const modal = document.querySelector(".modal").getBoundingClientRect();
          const rows = [...document.querySelectorAll(".modal .cond-row")].map((row) => [...row.children].map((c) => Math.round(c.getBoundingClientRect().left)));
          return { width: modal.width, rows };
        });
        assert.equal(editor.width, Math.min(720, width - 40), `${scene}: the rule editor's width`);
        assert.ok(editor.rows.length === 2 && editor.rows.every((r) => r.slice(0, 3).join() === editor.rows[0].slice(0, 3).join()), `${scene}: the conditions are not in columns: ${JSON.stringify(editor.rows)}`);
        await assertAllReadable(page, `${scene}, in the editor`);
        await page.$eval(".modal", (m) => m.scrollTo(0, m.scrollHeight));
        await assertFits(page, `${scene}, in the editor`);
        await press(page, "Cancel");
      }
      await page.close();
    }
  });
});
