// The reply records as the page reads them. Every key the program writes is
// listed; absent optional values arrive as null.

export interface DayStatus {
  consented: boolean;
  pausedUntil: number | null;
  running: boolean;
  notedSecsToday: number;
  needsSignIn: boolean;
  /** Sent only when something is wrong that the user must know of. */
  problem?: string;
}

export interface Block {
  start: number;
  end: number;
  notedSecs: number;
  clientId: number | null;
  projectId: string | null;
  suggestedClientId: number | null;
  suggestedRuleId: number | null;
  suggestedBecause: string | null;
  confirmed: boolean;
  programs: string[];
  titles: string[];
  privateSecs: number;
  note: string | null;
  activityType: string | null;
}

export interface ClientTotal {
  clientId: number;
  secs: number;
}

export interface AwayPeriod {
  start: number;
  end: number;
}

export interface DayView {
  dayStart: number;
  notedSecs: number;
  assignedSecs: number;
  unassignedSecs: number;
  confirmedSecs: number;
  blocks: Block[];
  totals: ClientTotal[];
  away: AwayPeriod[];
}

export interface AddTimeResult {
  view: DayView;
  addedSecs: number;
  keptSecs: number;
}

export interface Project {
  id: string;
  title: string;
}

export interface Client {
  id: number;
  name: string;
  remote: boolean;
  nonBillable: string | null;
  projects: Project[];
  fallbackIsGeneral: boolean;
}

export interface DaySummary {
  dayStart: number;
  notedSecs: number;
  assignedSecs: number;
  unassignedSecs: number;
  confirmedSecs: number;
}

export interface WeekView {
  weekStart: number;
  days: DaySummary[];
  notedSecs: number;
  assignedSecs: number;
  unassignedSecs: number;
  confirmedSecs: number;
  totals: ClientTotal[];
}

export type RuleKind = "location" | "titleKeyword" | "program" | "meeting";
export type MatchOp = "contains" | "startsWith" | "is";

export interface Cond {
  field: RuleKind;
  op: MatchOp;
  text: string;
}

export interface Rule {
  id: number;
  kind: RuleKind;
  pattern: string;
  op: MatchOp | null;
  clientId: number;
  hits: number;
  name: string;
  extra: Cond[];
  any: boolean;
  except: Cond[];
  days: number[];
  fromMin: number | null;
  toMin: number | null;
  disabled: boolean;
  order: number;
  projectId: string | null;
  note: string | null;
  activityType: string | null;
}

export interface RulePreview {
  todaySecs: number;
  weekSecs: number;
  examples: string[];
}

export interface RuleProposal {
  kind: string;
  pattern: string;
  matchingSecs: number;
}

export interface RuleSuggestion {
  kind: string;
  pattern: string;
  clientId: number;
  clientName: string;
  secs: number;
  days: number;
  unassignedSecs: number;
}

export interface ApplyPastResult {
  secs: number;
  days: number;
  done: boolean;
}

export interface ImportResult {
  added: number;
  skipped: string[];
}

export interface BlockDetail {
  programs: [string, number][];
  windows: { program: string; title: string; secs: number }[];
  places: { place: string; secs: number }[];
  timeline: { start: number; end: number; program: string; title: string }[];
}

export interface RecycledBlock {
  start: number;
  end: number;
  notedSecs: number;
  programs: string[];
  titles: string[];
  deletedAt: number;
}

export interface SearchHit {
  start: number;
  end: number;
  program: string;
  title: string;
  place: string | null;
  clientId: number | null;
  note: string | null;
}

export interface Meeting {
  id: string;
  title: string;
  start: number;
  end: number;
  online: boolean;
  suggestedClientId: number | null;
}

export interface CalendarStatus {
  available: boolean;
  connected: boolean;
  email: string | null;
  expired: boolean;
}

export interface SsoInfo {
  sso: boolean;
  enforce: boolean;
  label: string | null;
}

export interface Org {
  id: string;
  name: string;
}

export interface SessionInfo {
  email: string;
  orgId: string;
  orgName: string | null;
  orgs: Org[];
}

export interface LiveStatus {
  on: boolean;
  state: string | null;
  clientName: string | null;
  since: number | null;
  sentAt: number | null;
}

/** What the day's payload will carry once its client time is confirmed: minutes per client and in all. */
export interface SendPreview {
  clients: { clientId: number; minutes: number }[];
  assignedMinutes: number;
}

export interface SendStatus {
  signedIn: boolean;
  business: string | null;
  status: string;
  message: string | null;
  sentAt: number | null;
  /** In every send state reading (null unless signed in and the day can be sent); never in send_day's reply. */
  toSend?: SendPreview | null;
}

export interface PendingReturn {
  from: number;
  to: number;
  beforeClientId: number | null;
}

export interface NowOn {
  state: "paused" | "away" | "client" | "off";
  clientName: string | null;
}

export interface UpdateInfo {
  version: string;
  notes: string[];
}

export interface TimeRange {
  from: number;
  to: number;
}

export type PauseChoice = "10min" | "1hour" | "tomorrow";

export type ProgramMap = Record<string, string>;
