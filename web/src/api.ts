// The page's command layer: one method per command, each building the named
// arguments in the program's key order. Screens get an `Api` from AppRoot and
// call nothing else; `DemoApi` answers the same methods from sample data.

import { bridgeInvoke } from "./bridge";
import type {
  AddTimeResult,
  ApplyPastResult,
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

export function invokeCommand<T>(name: string, args?: object): Promise<T> {
  return bridgeInvoke(name, args ?? {});
}

/** The text of a refusal as the page shows it. */
export function refusalText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export class BackendApi {
  dayView(dayStart: number) {
    return invokeCommand<DayView>("day_view", { dayStart });
  }
  assign(dayStart: number, ranges: TimeRange[], clientId: number, projectId: string | null) {
    return invokeCommand<DayView>("assign", { dayStart, ranges, clientId, projectId });
  }
  addTime(dayStart: number, from: number, to: number, clientId: number, projectId: string | null, note: string, activityType: string) {
    return invokeCommand<AddTimeResult>("add_time", { dayStart, from, to, clientId, projectId, note, activityType });
  }
  addMeeting(
    dayStart: number,
    from: number,
    to: number,
    clientId: number,
    projectId: string | null,
    title: string,
    note: string,
    activityType: string,
  ) {
    return invokeCommand<AddTimeResult>("add_meeting", { dayStart, from, to, clientId, projectId, title, note, activityType });
  }
  calendarMeetings(dayStart: number) {
    return invokeCommand<Meeting[]>("calendar_meetings", { dayStart });
  }
  searchDays(query: string) {
    return invokeCommand<SearchHit[]>("search_days", { query });
  }
  proposeRules(dayStart: number, ranges: TimeRange[], clientId: number) {
    return invokeCommand<RuleProposal[]>("propose_rules", { dayStart, ranges, clientId });
  }
  acceptRule(dayStart: number, kind: string, pattern: string, clientId: number) {
    return invokeCommand<DayView>("accept_rule", { dayStart, kind, pattern, clientId });
  }
  ignoreProgram(program: string, removePast: boolean) {
    return invokeCommand<string[]>("ignore_program", { program, removePast });
  }
  unignoreProgram(program: string) {
    return invokeCommand<string[]>("unignore_program", { program });
  }
  sendFeedback(key: string, note: string) {
    return invokeCommand<unknown>("send_feedback", { key, note });
  }
  blockDetail(from: number, to: number) {
    return invokeCommand<BlockDetail>("block_detail", { from, to });
  }
  setBlockNote(dayStart: number, from: number, to: number, note: string, activityType: string) {
    return invokeCommand<DayView>("set_block_note", { dayStart, from, to, note, activityType });
  }
  deleteSessions(dayStart: number, ranges: TimeRange[]) {
    return invokeCommand<DayView>("delete_sessions", { dayStart, ranges });
  }
  restoreSession(dayStart: number, from: number, to: number) {
    return invokeCommand<DayView>("restore_session", { dayStart, from, to });
  }
  clearAssignment(dayStart: number, from: number, to: number) {
    return invokeCommand<DayView>("clear_assignment", { dayStart, from, to });
  }
  acceptSuggestions(dayStart: number, clientId: number | null) {
    return invokeCommand<DayView>("accept_suggestions", { dayStart, clientId });
  }
  confirmDay(dayStart: number) {
    return invokeCommand<DayView>("confirm_day", { dayStart });
  }
  createClient(key: string, name: string) {
    return invokeCommand<Client>("create_client", { key, name });
  }
  addClient(name: string) {
    return invokeCommand<Client>("add_client", { name });
  }
  deleteRule(id: number) {
    return invokeCommand<null>("delete_rule", { id });
  }
  setRuleClient(id: number, clientId: number) {
    return invokeCommand<null>("set_rule_client", { id, clientId });
  }
  saveRule(rule: Rule) {
    return invokeCommand<Rule[]>("save_rule", { rule });
  }
  enableRule(id: number, on: boolean) {
    return invokeCommand<Rule[]>("enable_rule", { id, on });
  }
  moveRule(id: number, up: boolean) {
    return invokeCommand<Rule[]>("move_rule", { id, up });
  }
  previewRule(rule: Rule) {
    return invokeCommand<RulePreview>("preview_rule", { rule });
  }
  weekView(weekStart: number) {
    return invokeCommand<WeekView>("week_view", { weekStart });
  }
  applyRulesToPast(days: number, dryRun: boolean) {
    return invokeCommand<ApplyPastResult>("apply_rules_to_past", { days, dryRun });
  }
  importRules(text: string) {
    return invokeCommand<ImportResult>("import_rules", { text });
  }
  sendCode(email: string) {
    return invokeCommand<unknown>("send_code", { email });
  }
  verifyCode(email: string, code: string) {
    return invokeCommand<SessionInfo>("verify_code", { email, code });
  }
  ssoDiscover(email: string) {
    return invokeCommand<SsoInfo>("sso_discover", { email });
  }
  ssoSignIn(email: string) {
    return invokeCommand<SessionInfo>("sso_sign_in", { email });
  }
  chooseBusiness(orgId: string) {
    return invokeCommand<SessionInfo>("choose_business", { orgId });
  }
  setLiveSharing(on: boolean) {
    return invokeCommand<LiveStatus>("set_live_sharing", { on });
  }
  sendState(dayStart: number) {
    return invokeCommand<SendStatus>("send_state", { dayStart });
  }
  sendDay(dayStart: number, force: boolean) {
    return invokeCommand<SendStatus>("send_day", { dayStart, force });
  }
  setWelcomeBack(on: boolean) {
    return invokeCommand<unknown>("set_welcome_back", { on });
  }
  setReminder(secs: number) {
    return invokeCommand<unknown>("set_reminder", { secs });
  }
  pause(choice: PauseChoice) {
    return invokeCommand<DayStatus>("pause", { choice });
  }

  calendarStatus() {
    return invokeCommand<CalendarStatus>("calendar_status");
  }
  calendarConnect() {
    return invokeCommand<CalendarStatus>("calendar_connect");
  }
  calendarDisconnect() {
    return invokeCommand<CalendarStatus>("calendar_disconnect");
  }
  googleStatus() {
    return invokeCommand<CalendarStatus>("google_status");
  }
  googleConnect() {
    return invokeCommand<CalendarStatus>("google_connect");
  }
  googleDisconnect() {
    return invokeCommand<CalendarStatus>("google_disconnect");
  }
  /** Cancels a company sign-in that waits for the browser. */
  ssoCancel() {
    return invokeCommand<unknown>("sso_cancel");
  }
  /** Cancels a calendar connection that waits for the browser. */
  calendarCancel() {
    return invokeCommand<unknown>("sso_cancel");
  }
  programNames() {
    return invokeCommand<ProgramMap>("program_names");
  }
  ignoredPrograms() {
    return invokeCommand<string[]>("ignored_programs");
  }
  nowOn() {
    return invokeCommand<NowOn>("now_on");
  }
  enterMini() {
    return invokeCommand<unknown>("enter_mini");
  }
  exitMini() {
    return invokeCommand<unknown>("exit_mini");
  }
  /** The window's own: the window manager moves the window under the pointer while the press lasts. */
  dragWindow() {
    return invokeCommand<unknown>("drag_window");
  }
  programIcons() {
    return invokeCommand<ProgramMap>("program_icons");
  }
  checkUpdate() {
    return invokeCommand<UpdateInfo | null>("check_update");
  }
  installUpdate() {
    return invokeCommand<unknown>("install_update");
  }
  recycleBin() {
    return invokeCommand<RecycledBlock[]>("recycle_bin");
  }
  emptyRecycleBin() {
    return invokeCommand<number>("empty_recycle_bin");
  }
  clients() {
    return invokeCommand<Client[]>("clients");
  }
  rules() {
    return invokeCommand<Rule[]>("list_rules");
  }
  suggestRulesFromHistory() {
    return invokeCommand<RuleSuggestion[]>("suggest_rules_from_history");
  }
  exportRules() {
    return invokeCommand<string>("export_rules");
  }
  accountInfo() {
    return invokeCommand<SessionInfo | null>("account_info");
  }
  /** Refreshes the business's clients, then names those left out. */
  clientsLeftOut() {
    return invokeCommand<string[] | null>("clients_left_out");
  }
  signOut() {
    return invokeCommand<unknown>("sign_out");
  }
  liveShared() {
    return invokeCommand<LiveStatus>("live_shared");
  }
  pendingReturn() {
    return invokeCommand<PendingReturn | null>("pending_return");
  }
  dismissReturn() {
    return invokeCommand<unknown>("dismiss_return");
  }
  getWelcomeBack() {
    return invokeCommand<boolean>("get_welcome_back");
  }
  getReminder() {
    return invokeCommand<number>("get_reminder");
  }
  getStatus() {
    return invokeCommand<DayStatus>("get_status");
  }
  acceptConsent() {
    return invokeCommand<DayStatus>("accept_consent");
  }
  resume() {
    return invokeCommand<DayStatus>("resume");
  }
  deleteToday() {
    return invokeCommand<DayStatus>("delete_today");
  }
  deleteEverything() {
    return invokeCommand<DayStatus>("delete_everything");
  }
}

/** What every screen is handed: the real command layer or its demo twin. */
export type Api = { [K in keyof BackendApi]: BackendApi[K] };
