// How the Rules tab reads and writes rules: the words a rule card is built
// from, the find box, the editor's working copy and the rule it sends back,
// and the sentences of the apply, import and preview outcomes.
import { formatDuration, formatRuleMinute, minutesToTimeInput, timeInputToMinutes } from "../format";
import type { ApplyPastResult, Client, Cond, ImportResult, MatchOp, Rule, RuleKind, RulePreview } from "../types";

export const FIELD_WORDS: Record<RuleKind, string> = {
  location: "the website or folder",
  titleKeyword: "the window title",
  program: "the program",
  meeting: "the calendar meeting title",
};
export const OP_WORDS: Record<MatchOp, string> = { contains: "contains", startsWith: "starts with", is: "is" };
export const DAY_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

/** The editor's field and operator lists, in the order they are offered. */
export const FIELD_CHOICES: [RuleKind, string][] = [
  ["titleKeyword", "Window title"],
  ["location", "Website or folder"],
  ["program", "Program"],
  ["meeting", "Calendar meeting title"],
];
export const OP_CHOICES: [MatchOp, string][] = [
  ["contains", "contains"],
  ["startsWith", "starts with"],
  ["is", "is exactly"],
];

/** Page limits of the editor; the command has its own, wider ones. */
export const MAX_CONDITIONS = 6;
export const MAX_EXCEPTIONS = 6;
export const COND_TEXT_MAX = 200;
export const NAME_MAX = 60;

export function blankRule(clientId: number): Rule {
  return {
    id: 0,
    kind: "titleKeyword",
    pattern: "",
    op: "contains",
    clientId,
    hits: 0,
    name: "",
    extra: [],
    any: false,
    except: [],
    days: [],
    fromMin: null,
    toMin: null,
    disabled: false,
    order: 0,
    projectId: null,
    note: null,
    activityType: null,
  };
}

/** The main condition's operator; stored rules may leave it unset. */
export function mainOp(rule: Pick<Rule, "kind" | "op">): MatchOp {
  return rule.op ?? (rule.kind === "program" ? "is" : "contains");
}

export const ruleLabel = (rule: Rule) => rule.name || rule.pattern;

export const clientName = (clients: Client[], id: number) => clients.find((c) => c.id === id)?.name ?? "Client";

/** The days tag: "Weekdays" for exactly Monday to Friday, else the names in the rule's order. */
export function daysTag(days: number[]): string | null {
  if (days.length === 0) return null;
  const set = new Set(days);
  if (days.length === 5 && set.size === 5 && [0, 1, 2, 3, 4].every((d) => set.has(d))) return "Weekdays";
  return days.map((d) => DAY_NAMES[d] ?? String(d)).join(", ");
}

/** The tags under a rule: days, time window and kind of work (the note has its own mark). */
export function ruleTags(rule: Rule): string[] {
  const tags: string[] = [];
  const days = daysTag(rule.days);
  if (days) tags.push(days);
  if (rule.fromMin !== null && rule.toMin !== null) tags.push(`${formatRuleMinute(rule.fromMin)} to ${formatRuleMinute(rule.toMin)}`);
  if (rule.activityType) tags.push(rule.activityType);
  return tags;
}

/** The reach line of a rule card; empty while no preview is known. */
export function reachLine(rule: Rule, preview: RulePreview | undefined): string {
  if (rule.disabled) return "Switched off";
  if (!preview) return "";
  if (preview.weekSecs === 0) return "Nothing this week";
  const today = preview.todaySecs > 0 ? `, today ${formatDuration(preview.todaySecs)}` : "";
  return `This week ${formatDuration(preview.weekSecs)}${today}`;
}

/** The rules whose name, pattern, client and extra conditions hold the find text, case ignored. */
export function filterRules(rules: Rule[], clients: Client[], find: string): Rule[] {
  const needle = find.trim().toLowerCase();
  if (!needle) return rules;
  return rules.filter((r) =>
    [r.name, r.pattern, clientName(clients, r.clientId), ...r.extra.map((c) => c.text)].join(" ").toLowerCase().includes(needle),
  );
}

const dayWord = (n: number) => (n === 1 ? "day" : "days");

export function dryRunText(result: ApplyPastResult): string {
  return `This would put ${formatDuration(result.secs)} on clients across ${result.days} ${dayWord(result.days)}.`;
}

export function appliedText(result: ApplyPastResult): string {
  return `Done: ${formatDuration(result.secs)} put on clients across ${result.days} ${dayWord(result.days)}. Open the day to look it over.`;
}

export function importedText(result: ImportResult): string {
  const left = result.skipped.length > 0 ? ` Left out: ${result.skipped.join("; ")}.` : "";
  return `Added ${result.added}.${left}`;
}

/** The editor's working copy of a rule. */
export interface EditorState {
  conds: Cond[];
  any: boolean;
  except: Cond[];
  name: string;
  clientId: number;
  projectId: string | null;
  days: number[];
  windowOn: boolean;
  from: string;
  to: string;
  note: string;
  kind: string;
  moreOpen: boolean;
}

export const newCondition = (): Cond => ({ field: "titleKeyword", op: "contains", text: "" });

export function editorStateOf(rule: Rule): EditorState {
  return {
    conds: [{ field: rule.kind, op: mainOp(rule), text: rule.pattern }, ...rule.extra],
    any: rule.any,
    except: rule.except,
    name: rule.name,
    clientId: rule.clientId,
    projectId: rule.projectId,
    days: rule.days,
    windowOn: rule.fromMin !== null,
    from: minutesToTimeInput(rule.fromMin ?? 540),
    to: minutesToTimeInput(rule.toMin ?? 1020),
    note: rule.note ?? "",
    kind: rule.activityType ?? "",
    moreOpen: Boolean(rule.note || rule.activityType || rule.projectId || rule.name),
  };
}

const trimmedOrNull = (text: string) => (text.trim() === "" ? null : text.trim());

/** The rule the editor sends: the rule it was opened with, changed by the working copy. */
export function ruleFromEditor(rule: Rule, s: EditorState): Rule {
  const [main, ...extra] = s.conds;
  return {
    ...rule,
    name: s.name.trim(),
    kind: main.field,
    pattern: main.text,
    op: main.op,
    extra,
    any: s.any,
    except: s.except,
    clientId: s.clientId,
    projectId: s.projectId,
    days: s.days,
    fromMin: s.windowOn ? timeInputToMinutes(s.from) : null,
    toMin: s.windowOn ? timeInputToMinutes(s.to) : null,
    note: trimmedOrNull(s.note),
    activityType: trimmedOrNull(s.kind),
  };
}

/** Whether the working copy can be previewed: every text filled, and a window that reads and has length. */
export function isComplete(s: EditorState): boolean {
  const blank = (c: Cond) => c.text.trim() === "";
  if (s.conds.some(blank) || s.except.some(blank)) return false;
  if (!s.windowOn) return true;
  const from = timeInputToMinutes(s.from);
  const to = timeInputToMinutes(s.to);
  return from !== null && to !== null && from !== to;
}

export function placeholderFor(field: RuleKind): string {
  switch (field) {
    case "program":
      return "For example excel";
    case "meeting":
      return "For example stand-up";
    case "titleKeyword":
      return "For example Acme";
    case "location":
      return "For example acme.example.com";
  }
}
