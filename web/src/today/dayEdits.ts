import { useEffect, useState } from "react";
import { flushSync } from "react-dom";
import type { Api } from "../api";
import { fromTimeInput, toTimeInput } from "../format";
import type { Block, Client, DayView, RuleProposal, TimeRange } from "../types";
import type { Overridden, Proposals, Undo } from "./ConfirmArea";
import type { DayData } from "./dayData";
import { remeasured, sameProposal } from "./dayLogic";

const UNDO_MS = 8000;

/** The ticked tiles, and the from and to fields of a single ticked tile, which may narrow what is assigned. */
export interface EditSelection {
  selection: number[];
  setSelection: (starts: number[]) => void;
  single: Block | undefined;
  fromText: string;
  toText: string;
}

/** The ranges an assignment of `chosen` takes: a single tile's narrowed by its fields unless it was dropped. */
function assignedRanges(day: number, chosen: Block[], s: EditSelection, dropped: boolean): TimeRange[] {
  const single = s.single;
  if (!dropped && chosen.length === 1 && single && (s.fromText !== toTimeInput(single.start) || s.toText !== toTimeInput(single.end))) {
    const from = fromTimeInput(day, s.fromText) ?? single.start;
    const to = fromTimeInput(day, s.toText) ?? single.end;
    return [{ from: Math.max(single.start, from), to: Math.min(single.end, to) }];
  }
  return chosen.map((b) => ({ from: b.start, to: b.end }));
}

/** The rule the user overrules by giving `chosen` to `client`, if any. */
function overruledBy(chosen: Block[], client: Client, clients: Client[]): Overridden | null {
  const b = chosen.find(
    (x) => x.clientId === null && x.suggestedClientId !== null && x.suggestedClientId !== client.id && x.suggestedRuleId !== null && x.suggestedBecause,
  );
  if (!b) return null;
  return {
    ruleId: b.suggestedRuleId!,
    ruleReason: b.suggestedBecause!,
    suggested: clients.find((x) => x.id === b.suggestedClientId)?.name ?? "another client",
    clientId: client.id,
    client: client.name || "this client",
  };
}

/**
 * `view` as the program answers an assignment of the whole `chosen` blocks,
 * before it joins neighbours of one client: the blocks on the client and
 * job, and the time of those that had no client counted as assigned.
 */
function givenTo(view: DayView, chosen: Block[], clientId: number, projectId: string | null): DayView {
  const taken = new Set(chosen.map((b) => b.start));
  let moved = 0;
  const blocks = view.blocks.map((b) => {
    if (!taken.has(b.start)) return b;
    if (b.clientId === null) moved += b.notedSecs;
    return { ...b, clientId, projectId };
  });
  return { ...view, blocks, assignedSecs: view.assignedSecs + moved, unassignedSecs: Math.max(0, view.unassignedSecs - moved) };
}

/** The undo row of the last deletion, for 8 s and only on its own day. */
function useUndoRow(day: number) {
  const [undo, setUndo] = useState<Undo | null>(null);
  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);
  return { undo: undo && undo.day === day ? undo : null, held: undo !== null, set: setUndo, drop: () => setUndo(null) };
}

/** The questions after an assignment: the rule the user overrode, and the rules offered from it. */
function useRuleQuestions(api: Api, day: number, data: DayData) {
  const { runGuarded } = data.actions;
  const { setView } = data.view;
  const [proposals, setProposals] = useState<Proposals | null>(null);
  const [overridden, setOverridden] = useState<Overridden | null>(null);
  // `held` with `list`, or nothing once the list is empty.
  const withList = (held: Proposals, list: RuleProposal[]) => (list.length > 0 ? { ...held, list } : null);
  const dropProposal = (p: RuleProposal) => setProposals((held) => held && withList(held, held.list.filter((x) => !sameProposal(x, p))));
  return {
    overridden,
    setOverridden,
    proposals: proposals && proposals.day === day ? proposals : null,
    held: overridden !== null || proposals !== null,
    /**
     * Asks for the rules that would have caught `ranges` for the client,
     * sent at once after the assignment of `ranges` is sent: the program
     * runs the page's local commands one at a time in the order sent, so
     * they are measured on the day as that assignment leaves it. The answer
     * is read with `runGuarded` and shown with `showProposals`.
     */
    askProposals: (ranges: TimeRange[], client: Client) => {
      const asked = api.proposeRules(day, ranges, client.id);
      // Read later, or never when the assignment is refused.
      asked.catch(() => undefined);
      return asked;
    },
    showProposals: (proposed: RuleProposal[] | undefined, ranges: TimeRange[], client: Client) =>
      setProposals(proposed && proposed.length > 0 ? { clientId: client.id, clientName: client.name || "the client", day, ranges, list: proposed } : null),
    /** The overridden rule now gives its time to the client the user chose. */
    moveRule: (o: Overridden) => {
      setOverridden(null);
      runGuarded(() => api.setRuleClient(o.ruleId, o.clientId));
    },
    forgetRule: (o: Overridden) => {
      setOverridden(null);
      runGuarded(() => api.deleteRule(o.ruleId));
    },
    leaveOverridden: () => setOverridden(null),
    acceptProposal: async (p: RuleProposal) => {
      const asked = proposals;
      if (!asked) return;
      const reply = await runGuarded(() => api.acceptRule(asked.day, p.kind, p.pattern, asked.clientId));
      if (!reply) return;
      setView(reply);
      dropProposal(p);
      // The accepted rule took time the others may have counted: the
      // program measures them again, for the questions still on screen.
      const fresh = await runGuarded(() => api.proposeRules(asked.day, asked.ranges, asked.clientId));
      if (fresh) setProposals((held) => (held && held.ranges === asked.ranges ? withList(held, remeasured(held.list, fresh)) : held));
    },
    dropProposal,
    forget: () => {
      setOverridden(null);
      setProposals(null);
    },
  };
}

/**
 * The edits of the shown day's tiles and what follows them: assigning (with
 * the job question for a client of several jobs and the rule questions),
 * taking clients off, deleting with an undo row, and restoring. `onAssigned`
 * runs after each assignment.
 */
export function useDayEdits(api: Api, day: number, data: DayData, s: EditSelection, onAssigned: () => void) {
  const { runGuarded } = data.actions;
  const { setView, shownDay } = data.view;
  const blocks = data.view.view?.blocks ?? [];
  const [jobClient, setJobClient] = useState<Client | null>(null);
  const questions = useRuleQuestions(api, day, data);
  const undo = useUndoRow(day);
  const run = async (command: () => Promise<DayView>) => {
    const reply = await runGuarded(command);
    if (reply) setView(reply);
    return reply;
  };

  const assign = async (client: Client, projectId: string | null, starts: number[], dropped: boolean) => {
    const chosen = blocks.filter((b) => starts.includes(b.start));
    if (chosen.length === 0) return;
    const ranges = assignedRanges(day, chosen, s, dropped);
    const overruled = overruledBy(chosen, client, data.clients.list);
    // Whole tiles show their new client at once, with the assign panel gone:
    // on a long day the program's reply takes a moment. The reply then
    // replaces the view; a refusal puts back the tiles, the selection and
    // the job question as they were.
    const shown = data.view.view;
    const whole = ranges.every((r, i) => r.from === chosen[i].start && r.to === chosen[i].end);
    const before = shown && whole ? { view: shown, selection: s.selection, job: jobClient } : null;
    if (before) {
      flushSync(() => {
        setView(givenTo(before.view, chosen, client.id, projectId));
        s.setSelection([]);
        setJobClient(null);
      });
    }
    const assigned = runGuarded(() => api.assign(day, ranges, client.id, projectId));
    const asked = questions.askProposals(ranges, client);
    const reply = await assigned;
    if (!reply) {
      if (before) {
        setView(before.view);
        s.setSelection(before.selection);
        setJobClient(before.job);
      }
      return;
    }
    const proposed = await runGuarded(() => asked);
    // The reply, the questions it raises and the assign panel's going in
    // one drawing, made before anything else runs: what is under the tiles
    // changes once, in the frame after the answers, not over several.
    flushSync(() => {
      setView(reply);
      s.setSelection([]);
      setJobClient(null);
      onAssigned();
      questions.setOverridden(overruled);
      questions.showProposals(proposed, ranges, client);
    });
  };

  const restore = async (row: Undo) => {
    undo.drop();
    let last: DayView | undefined;
    for (const r of row.ranges) last = (await runGuarded(() => api.restoreSession(row.day, r.from, r.to))) ?? last;
    if (last && shownDay.current === row.day) setView(last);
    data.bin.read();
  };

  return {
    ...questions,
    jobClient,
    clearJob: () => setJobClient(null),
    assign,
    /** Gives the ticked tiles, or the `given` dragged ones, to a client; one of several jobs asks which first. */
    handTo: (client: Client, given?: number[]) => {
      const starts = given ?? s.selection;
      if (starts.length === 0) return;
      if (client.projects.length < 2) return void assign(client, null, starts, !!given);
      if (given) s.setSelection(given);
      setJobClient(client);
    },
    deleteBlocks: async (chosen: Block[]) => {
      const ranges = chosen.map((b) => ({ from: b.start, to: b.end }));
      const reply = await runGuarded(() => api.deleteSessions(day, ranges));
      if (!reply) return;
      setView(reply);
      s.setSelection([]);
      undo.set({ day, ranges });
      data.bin.read();
    },
    restore,
    clearEach: async (chosen: Block[], stopAtRefusal: boolean) => {
      for (const b of chosen) if (!(await run(() => api.clearAssignment(day, b.start, b.end))) && stopAtRefusal) return;
    },
    applyRules: (clientId: number | null) => run(() => api.acceptSuggestions(day, clientId)),
    undo: undo.undo,
    dropUndo: undo.drop,
    /** Whether any of what `forget` drops is held. */
    holds: jobClient !== null || questions.held || undo.held,
    /** The tab is left: the job question, the prompts, the proposals and the undo row go. */
    forget: () => {
      setJobClient(null);
      questions.forget();
      undo.drop();
    },
  };
}

export type DayEdits = ReturnType<typeof useDayEdits>;
