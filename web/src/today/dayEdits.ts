import { useEffect, useState } from "react";
import type { Api } from "../api";
import { fromTimeInput, toTimeInput } from "../format";
import type { Block, Client, DayView, RuleProposal, TimeRange } from "../types";
import type { Overridden, Proposals, Undo } from "./ConfirmArea";
import type { DayData } from "./dayData";

const UNDO_MS = 8000;

export interface EditContext {
  api: Api;
  day: number;
  blocks: Block[];
  clients: Client[];
  data: Pick<DayData, "runGuarded" | "setView" | "readBin" | "shownDay">;
  selection: number[];
  setSelection: (starts: number[]) => void;
  /** The single ticked tile and its from and to fields, which may narrow what is assigned. */
  single: Block | undefined;
  fromText: string;
  toText: string;
  /** After an assignment: the clients panel's find text goes. */
  onAssigned: () => void;
}

/**
 * The edits of the shown day's tiles and what follows them: assigning (with
 * the job question for a client of several jobs, the rule the user overrode
 * and the rules offered from it), taking clients off, deleting with an undo
 * row for 8 s, and restoring.
 */
export function useDayEdits(c: EditContext) {
  const { api, day, blocks, data } = c;
  const { runGuarded, setView, readBin, shownDay } = data;
  const [jobClient, setJobClient] = useState<Client | null>(null);
  const [proposals, setProposals] = useState<Proposals | null>(null);
  const [overridden, setOverridden] = useState<Overridden | null>(null);
  const [undo, setUndo] = useState<Undo | null>(null);

  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);

  const blocksOf = (starts: number[]) => blocks.filter((b) => starts.includes(b.start));

  const assign = async (client: Client, projectId: string | null, starts: number[], dropped: boolean) => {
    const chosen = blocksOf(starts);
    if (chosen.length === 0) return;
    let ranges: TimeRange[] = chosen.map((b) => ({ from: b.start, to: b.end }));
    const single = c.single;
    if (!dropped && chosen.length === 1 && single && (c.fromText !== toTimeInput(single.start) || c.toText !== toTimeInput(single.end))) {
      const from = fromTimeInput(day, c.fromText) ?? single.start;
      const to = fromTimeInput(day, c.toText) ?? single.end;
      ranges = [{ from: Math.max(single.start, from), to: Math.min(single.end, to) }];
    }
    const overruled = chosen.find(
      (b) => b.clientId === null && b.suggestedClientId !== null && b.suggestedClientId !== client.id && b.suggestedRuleId !== null && b.suggestedBecause,
    );
    const reply = await runGuarded(() => api.assign(day, ranges, client.id, projectId));
    if (!reply) return;
    setView(reply);
    // With the view: the assign panel goes at once, not after a moment
    // showing the tiles' new client.
    c.setSelection([]);
    setJobClient(null);
    c.onAssigned();
    setOverridden(
      overruled
        ? {
            ruleId: overruled.suggestedRuleId!,
            ruleReason: overruled.suggestedBecause!,
            suggested: c.clients.find((x) => x.id === overruled.suggestedClientId)?.name ?? "another client",
            clientId: client.id,
            client: client.name || "this client",
          }
        : null,
    );
    const proposed = await runGuarded(() => api.proposeRules(day, ranges, client.id));
    setProposals(proposed && proposed.length > 0 ? { clientId: client.id, clientName: client.name || "the client", day, list: proposed } : null);
  };

  /** Gives the ticked tiles, or the `given` dragged ones, to a client; one of several jobs asks which first. */
  const handTo = (client: Client, given?: number[]) => {
    const starts = given ?? c.selection;
    if (starts.length === 0) return;
    if (client.projects.length >= 2) {
      if (given) c.setSelection(given);
      setJobClient(client);
      return;
    }
    assign(client, null, starts, !!given);
  };

  const deleteBlocks = async (chosen: Block[]) => {
    const ranges = chosen.map((b) => ({ from: b.start, to: b.end }));
    const reply = await runGuarded(() => api.deleteSessions(day, ranges));
    if (!reply) return;
    setView(reply);
    c.setSelection([]);
    setUndo({ day, ranges });
    readBin();
  };

  const restore = async (row: Undo) => {
    setUndo(null);
    let last: DayView | undefined;
    for (const r of row.ranges) last = (await runGuarded(() => api.restoreSession(row.day, r.from, r.to))) ?? last;
    if (last && shownDay.current === row.day) setView(last);
    readBin();
  };

  const clearEach = async (chosen: Block[], stopAtRefusal: boolean) => {
    for (const b of chosen) {
      const reply = await runGuarded(() => api.clearAssignment(day, b.start, b.end));
      if (reply) setView(reply);
      else if (stopAtRefusal) return;
    }
  };

  const applyRules = async (clientId: number | null) => {
    const reply = await runGuarded(() => api.acceptSuggestions(day, clientId));
    if (reply) setView(reply);
  };

  const dropProposal = (p: RuleProposal) => {
    setProposals((held) => {
      if (!held) return held;
      const list = held.list.filter((x) => x !== p);
      return list.length > 0 ? { ...held, list } : null;
    });
  };

  const acceptProposal = async (p: RuleProposal) => {
    if (!proposals) return;
    const reply = await runGuarded(() => api.acceptRule(proposals.day, p.kind, p.pattern, proposals.clientId));
    if (!reply) return;
    setView(reply);
    dropProposal(p);
  };

  return {
    jobClient,
    clearJob: () => setJobClient(null),
    assign,
    handTo,
    deleteBlocks,
    restore,
    clearEach,
    applyRules,
    undo: undo && undo.day === day ? undo : null,
    dropUndo: () => setUndo(null),
    overridden,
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
    proposals: proposals && proposals.day === day ? proposals : null,
    acceptProposal,
    dropProposal,
    /** Whether any of what `forget` drops is held. */
    holds: jobClient !== null || overridden !== null || proposals !== null || undo !== null,
    /** The tab is left: the job question, the prompts, the proposals and the undo row go. */
    forget: () => {
      setJobClient(null);
      setOverridden(null);
      setProposals(null);
      setUndo(null);
    },
  };
}
