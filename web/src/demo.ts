// The command layer's stand-alone twin for `?demo`: every method answers from
// sample data around today, in the shape of the program's own reply, so each
// screen can be shown and tried without the program behind the window.

import type { Api } from "./api";
import { addDays, todayStart } from "./format";
import { blankRule } from "./rules/ruleLogic";
import type {
  AddTimeResult,
  ApplyPastResult,
  Block,
  BlockDetail,
  CalendarStatus,
  Client,
  DayStatus,
  DayView,
  ImportResult,
  LiveStatus,
  Meeting,
  NowOn,
  PauseChoice,
  PendingReturn,
  ProgramMap,
  RecycledBlock,
  Rule,
  RulePreview,
  RuleProposal,
  RuleSuggestion,
  SearchHit,
  SendStatus,
  SessionInfo,
  SsoInfo,
  TimeRange,
  UpdateInfo,
  WeekView,
} from "./types";

export interface DemoOptions {
  /** Start without consent, as on a first run. */
  consent: boolean;
  /** Start signed out. */
  signin: boolean;
}

export function demoOptionsFrom(search: string): { demo: boolean } & DemoOptions {
  const q = new URLSearchParams(search);
  const demo = q.has("demo");
  return { demo, consent: demo && q.has("consent"), signin: demo && q.has("signin") };
}

const HOUR = 3600;
const MIN = 60;

const answer = <T>(value: T): Promise<T> => Promise.resolve(JSON.parse(JSON.stringify(value)) as T);
const refuse = <T>(sentence: string): Promise<T> => Promise.reject(sentence);

const client = (id: number, name: string, nonBillable: string | null = null): Client => ({
  id,
  name,
  remote: nonBillable === null,
  nonBillable,
  projects: [],
  fallbackIsGeneral: false,
});

const SAMPLE_CLIENTS: Client[] = [
  client(1, "Harbour & Finch"),
  client(2, "Northwind Bakery"),
  client(3, "Lumen Studio"),
  client(4, "Admin", "admin"),
  client(5, "Meetings", "meetings"),
  client(6, "Lunch / break", "break"),
  client(7, "Leave", "leave"),
  client(8, "Other", "other"),
];

const SAMPLE_ORG = { id: "org-harbour", name: "Harbour & Finch Consulting" };
const SAMPLE_EMAIL = "sam@harbourfinch.example";

const PROGRAM_NAMES: ProgramMap = {
  OUTLOOK: "Outlook",
  EXCEL: "Excel",
  chrome: "Chrome",
  Teams: "Teams",
  Code: "Code editor",
};

const ICON_COLOURS: Record<string, string> = {
  OUTLOOK: "#0f6cbd",
  EXCEL: "#1d7a45",
  chrome: "#e0a100",
  Teams: "#5b5fc7",
  Code: "#2f80c9",
};

function iconAddress(letter: string, colour: string): string {
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">` +
    `<rect width="32" height="32" rx="8" fill="${colour}"/>` +
    `<text x="16" y="22" font-family="sans-serif" font-size="17" font-weight="700" fill="#fff" text-anchor="middle">${letter}</text></svg>`;
  return `data:image/svg+xml,${encodeURIComponent(svg)}`;
}

function sampleRules(meetingsId: number): Rule[] {
  const base = { ...blankRule(0), op: null };
  return [
    {
      ...base,
      id: 1,
      kind: "titleKeyword",
      pattern: "Harbour",
      op: "contains",
      clientId: 1,
      name: "Harbour mail in office hours",
      extra: [{ field: "program", op: "is", text: "OUTLOOK" }],
      days: [0, 1, 2, 3, 4],
      fromMin: 8 * 60,
      toMin: 18 * 60,
      order: 4,
      activityType: "Email",
    },
    {
      ...base,
      id: 2,
      kind: "location",
      pattern: "northwind.example",
      clientId: 2,
      hits: 3,
      except: [{ field: "titleKeyword", op: "contains", text: "invoice" }],
      order: 3,
    },
    { ...base, id: 3, kind: "meeting", pattern: "Weekly sync", clientId: meetingsId, order: 2 },
    { ...base, id: 4, kind: "program", pattern: "Code", op: "is", clientId: 3, disabled: true, order: 1 },
  ];
}

/** A block with nothing on it but its time; `fields` fill in the rest. */
export function makeBlock(start: number, end: number, fields: Partial<Block> = {}): Block {
  return {
    start,
    end,
    notedSecs: end - start,
    clientId: null,
    projectId: null,
    suggestedClientId: null,
    suggestedRuleId: null,
    suggestedBecause: null,
    confirmed: false,
    programs: [],
    titles: [],
    privateSecs: 0,
    note: null,
    activityType: null,
    ...fields,
  };
}

const block = (day: number, from: number, to: number, fields: Partial<Block>) => makeBlock(day + from, day + to, fields);

function sampleBlocks(day: number): Block[] {
  return [
    block(day, 8 * HOUR + 45 * MIN, 9 * HOUR + 30 * MIN, {
      programs: ["OUTLOOK"],
      titles: ["Re: Harbour budget review - Outlook", "Inbox - Outlook"],
      suggestedClientId: 1,
      suggestedRuleId: 1,
      suggestedBecause: "Harbour mail in office hours",
    }),
    block(day, 9 * HOUR + 30 * MIN, 11 * HOUR + 10 * MIN, {
      programs: ["EXCEL", "OUTLOOK"],
      titles: ["Harbour & Finch – Q3 budget.xlsx - Excel"],
      clientId: 1,
      note: "Budget figures for the board",
    }),
    block(day, 11 * HOUR + 40 * MIN, 12 * HOUR + 30 * MIN, {
      programs: ["chrome"],
      titles: ["New menu – Northwind Bakery", "Opening hours – Northwind Bakery"],
      suggestedClientId: 2,
      suggestedRuleId: 2,
      suggestedBecause: "website or folder contains northwind.example, but not when window title contains invoice",
    }),
    block(day, 13 * HOUR + 15 * MIN, 14 * HOUR, {
      programs: ["Teams"],
      titles: ["Weekly sync | Teams"],
      suggestedClientId: 5,
      suggestedRuleId: 3,
      suggestedBecause: "calendar meeting title contains Weekly sync",
    }),
    block(day, 14 * HOUR, 15 * HOUR + 20 * MIN, {
      programs: ["Code", "chrome", "Private"],
      titles: ["app.tsx – lumen-studio", "Pull requests · lumen-studio"],
      privateSecs: 5 * MIN,
    }),
  ];
}

function sumSecs(blocks: Block[], keep: (b: Block) => boolean): number {
  return blocks.filter(keep).reduce((s, b) => s + b.notedSecs, 0);
}

const inside = (b: Block, r: TimeRange) => b.start >= r.from && b.end <= r.to;
const cleanText = (text: string) => (text.trim() === "" ? null : text.trim());

export class DemoApi implements Api {
  private readonly day: number;
  private readonly clientList = [...SAMPLE_CLIENTS];
  private readonly rulesList: Rule[];
  private blocks: Block[];
  private consented: boolean;
  private signedIn: boolean;
  private orgId = SAMPLE_ORG.id;
  private returnDismissed = false;
  private nextClientId = 100;
  private liveOn = true;
  private ignored = ["radio"];
  private reminderSecs = 17 * HOUR;
  private welcomeBack = true;

  constructor(options: DemoOptions, day: number = todayStart()) {
    this.day = day;
    this.blocks = sampleBlocks(day);
    this.rulesList = sampleRules(5);
    this.consented = !options.consent;
    this.signedIn = !options.signin;
  }

  private status(pausedUntil: number | null = null): DayStatus {
    const paused = pausedUntil !== null;
    return {
      consented: this.consented,
      pausedUntil,
      running: this.consented && this.signedIn && !paused,
      notedSecsToday: sumSecs(this.blocks, () => true),
      needsSignIn: !this.signedIn,
    };
  }

  private view(): DayView {
    const blocks = this.blocks;
    const totals = new Map<number, number>();
    for (const b of blocks) if (b.clientId !== null) totals.set(b.clientId, (totals.get(b.clientId) ?? 0) + b.notedSecs);
    // The sample day has one away period, between the first stretch of
    // spreadsheet work and the late morning in the browser.
    const awayFrom = this.day + 11 * HOUR + 10 * MIN;
    const awayTo = this.day + 11 * HOUR + 40 * MIN;
    const away = blocks.some((b) => b.end === awayFrom) && blocks.some((b) => b.start === awayTo) ? [{ start: awayFrom, end: awayTo }] : [];
    return {
      dayStart: this.day,
      notedSecs: sumSecs(blocks, () => true),
      assignedSecs: sumSecs(blocks, (b) => b.clientId !== null),
      unassignedSecs: sumSecs(blocks, (b) => b.clientId === null),
      confirmedSecs: sumSecs(blocks, (b) => b.confirmed),
      blocks,
      totals: [...totals].map(([clientId, secs]) => ({ clientId, secs })).sort((a, b) => b.secs - a.secs),
      away,
    };
  }

  private session(): SessionInfo {
    return { email: SAMPLE_EMAIL, orgId: this.orgId, orgName: SAMPLE_ORG.name, orgs: [SAMPLE_ORG] };
  }

  private changeBlocks(change: (b: Block) => Block): Promise<DayView> {
    this.blocks = this.blocks.map(change);
    return answer(this.view());
  }

  dayView(_dayStart: number) {
    return answer(this.view());
  }
  assign(_dayStart: number, ranges: TimeRange[], clientId: number, projectId: string | null) {
    return this.changeBlocks((b) => (ranges.some((r) => inside(b, r)) ? { ...b, clientId, projectId } : b));
  }
  addTime(..._args: [number, number, number, number, string | null, string, string]) {
    return refuse<AddTimeResult>("Adding time is not part of the demo");
  }
  addMeeting(..._args: [number, number, number, number, string | null, string, string, string]) {
    return refuse<AddTimeResult>("Adding time is not part of the demo");
  }
  calendarMeetings(_dayStart: number) {
    const meetings: Meeting[] = [
      { id: "demo-standup", title: "Weekly sync", start: this.day + 13 * HOUR + 15 * MIN, end: this.day + 14 * HOUR, online: true, suggestedClientId: 5 },
      { id: "demo-northwind", title: "Northwind menu review", start: this.day + 16 * HOUR, end: this.day + 16 * HOUR + 45 * MIN, online: false, suggestedClientId: 2 },
    ];
    return answer(meetings);
  }
  searchDays(query: string) {
    const q = query.trim().toLowerCase();
    const hits: SearchHit[] = this.blocks
      .filter((b) => b.titles.some((t) => t.toLowerCase().includes(q)))
      .map((b) => ({ start: b.start, end: b.end, program: b.programs[0], title: b.titles[0], place: null, clientId: b.clientId, note: b.note }));
    return answer(hits);
  }
  proposeRules(_dayStart: number, _ranges: TimeRange[], _clientId: number) {
    const proposals: RuleProposal[] = [{ kind: "title", pattern: "budget", matchingSecs: 45 * MIN }];
    return answer(proposals);
  }
  acceptRule(_dayStart: number, _kind: string, _pattern: string, _clientId: number) {
    return answer(this.view());
  }
  ignoreProgram(program: string, _removePast: boolean) {
    if (!this.ignored.includes(program)) this.ignored.push(program);
    return answer(this.ignored);
  }
  unignoreProgram(program: string) {
    this.ignored = this.ignored.filter((p) => p !== program);
    return answer(this.ignored);
  }
  sendFeedback(_key: string, _note: string) {
    return answer(null);
  }
  blockDetail(from: number, to: number) {
    const inRange = this.blocks.filter((b) => b.start >= from && b.end <= to);
    const detail: BlockDetail = {
      programs: inRange.flatMap((b) => b.programs.map((p): [string, number] => [p, Math.round(b.notedSecs / b.programs.length)])),
      windows: inRange.flatMap((b) => b.titles.map((title) => ({ program: b.programs[0], title, secs: Math.round(b.notedSecs / b.titles.length) }))),
      places: [{ place: "northwind.example/menu", secs: 20 * MIN }],
      timeline: inRange.map((b) => ({ start: b.start, end: b.end, program: b.programs[0], title: b.titles[0] })),
    };
    return answer(detail);
  }
  setBlockNote(_dayStart: number, from: number, to: number, note: string, activityType: string) {
    return this.changeBlocks((b) =>
      inside(b, { from, to }) ? { ...b, note: cleanText(note), activityType: cleanText(activityType) } : b,
    );
  }
  deleteSessions(_dayStart: number, _ranges: TimeRange[]) {
    return answer(this.view());
  }
  restoreSession(_dayStart: number, _from: number, _to: number) {
    return answer(this.view());
  }
  clearAssignment(_dayStart: number, from: number, to: number) {
    return this.changeBlocks((b) =>
      inside(b, { from, to }) ? { ...b, clientId: null, projectId: null, confirmed: false } : b,
    );
  }
  acceptSuggestions(_dayStart: number, _clientId: number | null) {
    return this.changeBlocks((b) => (b.clientId === null && b.suggestedClientId !== null ? { ...b, clientId: b.suggestedClientId } : b));
  }
  confirmDay(_dayStart: number) {
    return this.changeBlocks((b) => (b.clientId !== null ? { ...b, confirmed: true } : b));
  }
  createClient(_key: string, name: string) {
    return this.addClient(name);
  }
  addClient(name: string) {
    const made = client(this.nextClientId++, name.trim());
    made.remote = false;
    this.clientList.push(made);
    return answer(made);
  }
  deleteRule(_id: number) {
    return answer(null);
  }
  setRuleClient(_id: number, _clientId: number) {
    return answer(null);
  }
  saveRule(_rule: Rule) {
    return answer(this.rulesList);
  }
  enableRule(_id: number, _on: boolean) {
    return answer(this.rulesList);
  }
  moveRule(_id: number, _up: boolean) {
    return answer(this.rulesList);
  }
  previewRule(_rule: Rule) {
    const preview: RulePreview = {
      todaySecs: 95 * MIN,
      weekSecs: 7 * HOUR + 20 * MIN,
      examples: ["EXCEL: Harbour & Finch – Q3 budget.xlsx - Excel", "OUTLOOK: Re: Harbour budget review - Outlook"],
    };
    return answer(preview);
  }
  weekView(weekStart: number) {
    const days = Array.from({ length: 7 }, (_, i) => {
      const start = addDays(weekStart, i);
      const worked = i < 5 ? (6 + (i % 3)) * HOUR + i * 10 * MIN : 0;
      const assigned = Math.round(worked * 0.8);
      return { dayStart: start, notedSecs: worked, assignedSecs: assigned, unassignedSecs: worked - assigned, confirmedSecs: i < 3 ? assigned : 0 };
    });
    const sum = (k: "notedSecs" | "assignedSecs" | "unassignedSecs" | "confirmedSecs") => days.reduce((s, d) => s + d[k], 0);
    const week: WeekView = {
      weekStart,
      days,
      notedSecs: sum("notedSecs"),
      assignedSecs: sum("assignedSecs"),
      unassignedSecs: sum("unassignedSecs"),
      confirmedSecs: sum("confirmedSecs"),
      totals: [
        { clientId: 1, secs: Math.round(sum("assignedSecs") * 0.5) },
        { clientId: 2, secs: Math.round(sum("assignedSecs") * 0.3) },
        { clientId: 5, secs: sum("assignedSecs") - Math.round(sum("assignedSecs") * 0.5) - Math.round(sum("assignedSecs") * 0.3) },
      ],
    };
    return answer(week);
  }
  applyRulesToPast(days: number, dryRun: boolean) {
    const result: ApplyPastResult = { secs: 3 * HOUR + 25 * MIN, days: Math.min(days, 4), done: !dryRun };
    return answer(result);
  }
  importRules(_text: string) {
    const result: ImportResult = { added: 0, skipped: [] };
    return answer(result);
  }
  sendCode(_email: string) {
    return answer(null);
  }
  verifyCode(_email: string, _code: string) {
    this.signedIn = true;
    return answer(this.session());
  }
  ssoDiscover(email: string) {
    const company = email.trim().toLowerCase().endsWith("@sso.example");
    const info: SsoInfo = company ? { sso: true, enforce: false, label: "Example Sign-On" } : { sso: false, enforce: false, label: null };
    return answer(info);
  }
  ssoSignIn(_email: string) {
    return refuse<SessionInfo>("Company sign-in is not available in the demo.");
  }
  chooseBusiness(orgId: string) {
    this.orgId = orgId;
    this.signedIn = true;
    return answer(this.session());
  }
  setLiveSharing(on: boolean) {
    this.liveOn = on;
    return answer(this.live(on));
  }
  private live(on: boolean): LiveStatus {
    const now = Math.floor(Date.now() / 1000);
    return on
      ? { on, state: "working", clientName: "Harbour & Finch", since: now - 25 * MIN, sentAt: now - 40 }
      : { on, state: null, clientName: null, since: null, sentAt: null };
  }
  sendState(_dayStart: number) {
    return answer(this.sendStatus());
  }
  private sendStatus(): SendStatus {
    const sent = this.blocks.some((b) => b.confirmed);
    return {
      signedIn: this.signedIn,
      business: SAMPLE_ORG.name,
      status: sent ? "sent" : "nothingToSend",
      message: null,
      sentAt: sent ? Math.floor(Date.now() / 1000) : null,
    };
  }
  sendDay(_dayStart: number, _force: boolean) {
    return answer(this.sendStatus());
  }
  setWelcomeBack(on: boolean) {
    this.welcomeBack = on;
    return answer(null);
  }
  setReminder(secs: number) {
    // The program reads the seconds as a whole number; an emptied field arrives as null.
    if (!Number.isInteger(secs))
      return refuse("invalid args `secs` for command `set_reminder`: invalid type: null, expected i64");
    this.reminderSecs = secs;
    return answer(null);
  }
  pause(choice: PauseChoice) {
    const now = Math.floor(Date.now() / 1000);
    const until = choice === "10min" ? now + 10 * MIN : choice === "1hour" ? now + HOUR : this.day + 24 * HOUR;
    return answer(this.status(until));
  }

  private calendar(connected: boolean): CalendarStatus {
    return { available: true, connected, email: connected ? SAMPLE_EMAIL : null, expired: false };
  }
  calendarStatus() {
    return answer(this.calendar(true));
  }
  calendarConnect() {
    return refuse<CalendarStatus>("Not part of the demo");
  }
  calendarDisconnect() {
    return answer(this.calendar(false));
  }
  googleStatus() {
    return answer(this.calendar(false));
  }
  googleConnect() {
    return refuse<CalendarStatus>("Not part of the demo");
  }
  googleDisconnect() {
    return answer(this.calendar(false));
  }
  ssoCancel() {
    return answer(null);
  }
  calendarCancel() {
    return answer(null);
  }
  programNames() {
    return answer(PROGRAM_NAMES);
  }
  ignoredPrograms() {
    return answer(this.ignored);
  }
  nowOn() {
    const now: NowOn = { state: "client", clientName: "Harbour & Finch" };
    return answer(now);
  }
  enterMini() {
    return answer(null);
  }
  exitMini() {
    return answer(null);
  }
  dragWindow() {
    return answer(null);
  }
  programIcons() {
    const icons: ProgramMap = {};
    for (const [key, colour] of Object.entries(ICON_COLOURS)) icons[key] = iconAddress(PROGRAM_NAMES[key][0], colour);
    return answer(icons);
  }
  checkUpdate() {
    return answer<UpdateInfo | null>(null);
  }
  installUpdate() {
    return answer(null);
  }
  recycleBin() {
    return answer<RecycledBlock[]>([]);
  }
  emptyRecycleBin() {
    return answer(0);
  }
  clients() {
    return answer(this.clientList);
  }
  rules() {
    return answer(this.rulesList);
  }
  suggestRulesFromHistory() {
    const suggestions: RuleSuggestion[] = [
      { kind: "location", pattern: "lumen.example", clientId: 3, clientName: "Lumen Studio", secs: 4 * HOUR, days: 5, unassignedSecs: 40 * MIN },
      { kind: "title", pattern: "menu", clientId: 2, clientName: "Northwind Bakery", secs: 2 * HOUR, days: 3, unassignedSecs: 0 },
    ];
    return answer(suggestions);
  }
  exportRules() {
    return answer(JSON.stringify({ tidemarkRules: 1, rules: [] }));
  }
  accountInfo() {
    return answer(this.signedIn ? this.session() : null);
  }
  clientsLeftOut() {
    return answer<string[]>([]);
  }
  signOut() {
    this.signedIn = false;
    return answer(null);
  }
  liveShared() {
    return answer(this.live(this.liveOn));
  }
  pendingReturn() {
    const away = this.view().away[0];
    const pending: PendingReturn | null =
      away && !this.returnDismissed ? { from: away.start, to: away.end, beforeClientId: 1 } : null;
    return answer(pending);
  }
  dismissReturn() {
    this.returnDismissed = true;
    return answer(null);
  }
  getWelcomeBack() {
    return answer(this.welcomeBack);
  }
  getReminder() {
    return answer(this.reminderSecs);
  }
  getStatus() {
    return answer(this.status());
  }
  acceptConsent() {
    this.consented = true;
    return answer(this.status());
  }
  resume() {
    return answer(this.status());
  }
  deleteToday() {
    this.blocks = [];
    return answer(this.status());
  }
  deleteEverything() {
    this.blocks = [];
    return answer(this.status());
  }
}
