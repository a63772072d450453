import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { Api } from "../api";
import { formatClock, formatDuration } from "../format";
import type { DayStatus, PauseChoice } from "../types";
import { ErrorLine } from "./ErrorLine";
import { FeedbackPanel } from "./FeedbackPanel";
import { ShrinkIcon } from "./Icons";
import { LogoMark } from "./LogoMark";
import { AccountPanel } from "../business/AccountPanel";
import { CalendarSection } from "../business/CalendarSection";
import { MyDataScreen } from "../business/MyDataScreen";
import { RulesScreen } from "../rules/RulesScreen";
import { DayScreen } from "../today/DayScreen";
import { WeekScreen } from "../week/WeekScreen";
import { UpdateBanner } from "./UpdateBanner";

export type Tab = "today" | "week" | "rules" | "business" | "data";

const TABS: { id: Tab; label: string }[] = [
  { id: "today", label: "Today" },
  { id: "week", label: "Week" },
  { id: "rules", label: "Rules" },
  { id: "business", label: "Business" },
  { id: "data", label: "My data" },
];

const PAUSES: { choice: PauseChoice; label: string }[] = [
  { choice: "10min", label: "Pause 10 minutes" },
  { choice: "1hour", label: "Pause 1 hour" },
  { choice: "tomorrow", label: "Pause until tomorrow" },
];

export interface ShellProps {
  api: Api;
  status: DayStatus;
  error: string | null;
  tab: Tab;
  onTab: (tab: Tab) => void;
  runStatusCommand: (command: () => Promise<DayStatus>) => void;
  /** Takes the time noted today from a view of today the Today screen was given. */
  onNotedToday: (secs: number) => void;
  onSmallWindow: () => void;
  /** The day the Today tab opens on; null for today. */
  startDay: number | null;
  onOpenDay: (dayStart: number) => void;
}

/** The state line's dot and words: a problem, running, or paused until a time. */
export function StateLine({ status, drag }: { status: DayStatus; drag?: boolean }) {
  const paused = status.pausedUntil !== null;
  const mark = drag ? { "data-drag-region": "" } : {};
  const kind = status.problem ? "problem" : paused ? "paused" : "running";
  return (
    <span className={`state-line ${kind}`} role="status" {...mark}>
      <span className="dot" aria-hidden="true" {...mark} />
      {status.problem ?? (paused ? `Paused until ${formatClock(status.pausedUntil!)}` : "Running")}
    </span>
  );
}

/**
 * The Today screen is kept, hidden, while another tab is shown: coming back
 * shows it as it was at once, without drawing it anew, and it is then told
 * to read its day again (`listen`). Leaving it is told too (`listenLeave`),
 * so it drops what a screen built anew would not have. A day opened from
 * the Week starts it anew.
 */
function useListeners() {
  const listeners = useRef(new Set<() => void>());
  const listen = useCallback((listener: () => void) => {
    listeners.current.add(listener);
    return () => void listeners.current.delete(listener);
  }, []);
  return { listen, tell: () => listeners.current.forEach((l) => l()) };
}

function useKeptToday(tab: Tab, onOpenDay: (day: number) => void) {
  const [opened, setOpened] = useState(0);
  const seen = useRef(false);
  if (tab === "today") seen.current = true;
  const returned = useListeners();
  const left = useListeners();
  const last = useRef(tab);
  const lastOpened = useRef(opened);
  // Before the screen is drawn: what the listeners change is drawn with it.
  // A screen opened anew reads its day itself: the one it replaces, not yet
  // done with, must not read it too.
  useLayoutEffect(() => {
    const anew = opened !== lastOpened.current;
    lastOpened.current = opened;
    if (tab === "today" && last.current !== "today" && !anew) returned.tell();
    if (tab !== "today" && last.current === "today") left.tell();
    last.current = tab;
  }, [tab, opened]);
  const openDay = (day: number) => {
    setOpened((n) => n + 1);
    onOpenDay(day);
  };
  return { kept: seen.current, opened, listen: returned.listen, listenLeave: left.listen, openDay };
}

export function MainShell({ api, status, error, tab, onTab, runStatusCommand, onNotedToday, onSmallWindow, startDay, onOpenDay }: ShellProps) {
  const paused = status.pausedUntil !== null;
  const today = useKeptToday(tab, onOpenDay);
  const [searchSlot, setSearchSlot] = useState<HTMLDivElement | null>(null);
  return (
    <div className="shell">
      <header className="shell-head">
        <LogoMark />
        <h1 className="app-title">Tidemark</h1>
        <StateLine status={status} />
        <nav className="tab-bar" aria-label="Sections">
          {TABS.map((t) => (
            <button key={t.id} className="tab" aria-pressed={tab === t.id} onClick={() => onTab(t.id)}>
              {t.label}
            </button>
          ))}
        </nav>
        <span className="noted-today">{formatDuration(status.notedSecsToday)} noted today</span>
        <div ref={setSearchSlot} className={tab === "today" ? "top-search-slot" : "top-search-slot away"} />
        <div className="shell-controls">
          {paused ? (
            <button className="btn primary" onClick={() => runStatusCommand(() => api.resume())}>
              Resume
            </button>
          ) : (
            <div className="pause-group" role="group" aria-label="Pause">
              {PAUSES.map((p) => (
                <button key={p.choice} className="btn" onClick={() => runStatusCommand(() => api.pause(p.choice))}>
                  {p.label}
                </button>
              ))}
            </div>
          )}
          <button
            className="btn icon"
            title="Shrink to a small window in the corner that stays on top"
            aria-label="Small window"
            onClick={onSmallWindow}
          >
            <ShrinkIcon />
          </button>
        </div>
      </header>
      {/* In the page's flow under the header: floating, it would lie over whatever scrolls under it. */}
      <UpdateBanner api={api} />
      <main className="shell-page">
        <ErrorLine text={error} />
        {today.kept && (
          <div className="kept-tab" hidden={tab !== "today"}>
            <DayScreen
              key={today.opened}
              api={api}
              startDay={startDay}
              onReturn={today.listen}
              onLeave={today.listenLeave}
              onNotedToday={onNotedToday}
              searchSlot={searchSlot}
            />
          </div>
        )}
        {tab !== "today" && <TabPage key={tab} tab={tab} api={api} onOpenDay={today.openDay} runStatusCommand={runStatusCommand} />}
      </main>
      {/* At the foot of the page, not fixed over it: a corner button would lie over the controls scrolling under it. */}
      <footer className="shell-foot">
        <FeedbackPanel api={api} />
      </footer>
    </div>
  );
}

function TabPage(props: { tab: Exclude<Tab, "today">; api: Api; onOpenDay: (dayStart: number) => void; runStatusCommand: ShellProps["runStatusCommand"] }) {
  const { api, runStatusCommand } = props;
  switch (props.tab) {
    case "week":
      return <WeekScreen api={api} onOpenDay={props.onOpenDay} />;
    case "rules":
      return <RulesScreen api={api} />;
    case "business":
      return (
        <div className="stack page-stack">
          <AccountPanel api={api} onAccountChange={() => runStatusCommand(() => api.getStatus())} />
          <CalendarSection api={api} />
        </div>
      );
    case "data":
      return <MyDataScreen api={api} runStatusCommand={runStatusCommand} />;
  }
}
