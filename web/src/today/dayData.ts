import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { refusalText, type Api } from "../api";
import { todayStart } from "../format";
import { PRIVATE_PROGRAM, displayName } from "../programs";
import type { CalendarStatus, Client, DayView, Meeting, PendingReturn, ProgramMap, RecycledBlock, SessionInfo } from "../types";
import type { CalendarSummary } from "./TimeToAdd";

const REFRESH_MS = 15_000;
const RETURN_MS = 15_000;
const MINUTE_MS = 60_000;

/** Listens for the Today screen being left for another tab, or shown again after one; gives back the stop. */
export type TabListen = (listener: () => void) => () => void;

/** Runs the latest `fn` each time `listen` fires. */
export function useTabSignal(listen: TabListen | undefined, fn: () => void) {
  const held = useRef(fn);
  held.current = fn;
  useEffect(() => listen?.(() => held.current()), [listen]);
}

/**
 * True while another tab is shown. The screen's polls skip their turns
 * then, without drawing anything: coming back reads everything anyway.
 */
export function useAway(onLeave?: TabListen, onReturn?: TabListen) {
  const away = useRef(false);
  useTabSignal(onLeave, () => (away.current = true));
  useTabSignal(onReturn, () => (away.current = false));
  return away;
}

/** The held value when an answer brings the same again: it then draws nothing. */
export const same =
  <T,>(next: T) =>
  <H extends T | null>(held: H): T | H =>
    JSON.stringify(held) === JSON.stringify(next) ? held : next;

function summarise(list: (CalendarStatus | null)[]): CalendarSummary {
  const connected = list.filter((c): c is CalendarStatus => !!c && c.connected);
  return {
    available: list.some((c) => !!c && c.available),
    connected: connected.length > 0,
    email: connected[0]?.email ?? null,
    expired: connected.some((c) => c.expired),
  };
}

/**
 * Everything the Today screen reads for the shown day, and the reading of it
 * again: the day's view (every 15 s while today is shown and nothing is ticked
 * or dragged), the clients and the account, the recycle bin, the pending
 * return (every 15 s), the calendar and its meetings, the programs' icons
 * and names. The polls rest while `away`; on the screen's return from
 * another tab all of it is read again. `runGuarded`
 * runs a command and shows its refusal on the screen's error line.
 */
export function useDayData(api: Api, day: number, idle: boolean, away: RefObject<boolean>, onReturn?: TabListen) {
  const [view, setView] = useState<DayView | null>(null);
  const [clients, setClients] = useState<Client[]>([]);
  const [account, setAccount] = useState<SessionInfo | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [icons, setIcons] = useState<ProgramMap>({});
  const [names, setNames] = useState<ProgramMap>({});
  const [bin, setBin] = useState<RecycledBlock[]>([]);
  const [calendar, setCalendar] = useState<CalendarSummary | null>(null);
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [calendarNote, setCalendarNote] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingReturn | null>(null);
  const shownDay = useRef(day);
  shownDay.current = day;
  // What depends on the clock (meetings that have ended, the day that is
  // today) is drawn again each minute.
  const [, setMinute] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setMinute((m) => m + 1), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);

  const runGuarded = useCallback(async <T,>(command: () => Promise<T>): Promise<T | undefined> => {
    setError(null);
    try {
      return await command();
    } catch (reason) {
      setError(refusalText(reason));
      return undefined;
    }
  }, []);

  const readBin = useCallback(() => {
    api.recycleBin().then((b) => setBin(same(b)), () => undefined);
  }, [api]);

  // Loading the shown day. The view is shown as soon as it comes: the clients
  // may wait for the business server, and they come with the account, so
  // that "no clients yet" is never said before the clients are known.
  const loadDay = useCallback(
    (forDay: number) => {
      runGuarded(() => api.dayView(forDay)).then((v) => v && shownDay.current === forDay && setView(same(v)));
      runGuarded(() => Promise.all([api.clients(), api.accountInfo()])).then((both) => {
        if (!both) return;
        setClients(same(both[0]));
        setAccount(same(both[1]));
      });
    },
    [api, runGuarded],
  );

  useEffect(() => loadDay(day), [day, loadDay]);

  useEffect(readBin, [readBin]);

  const readPending = useCallback(() => {
    api.pendingReturn().then((p) => setPending(same(p)), () => undefined);
  }, [api]);

  useEffect(() => {
    readPending();
    const timer = setInterval(() => away.current || readPending(), RETURN_MS);
    return () => clearInterval(timer);
  }, [readPending]);

  const readCalendar = useCallback(() => {
    const quiet = (p: Promise<CalendarStatus>) => p.catch(() => null);
    Promise.all([quiet(api.calendarStatus()), quiet(api.googleStatus())]).then((list) => setCalendar(same(summarise(list))));
  }, [api]);

  useEffect(readCalendar, [readCalendar]);

  const readMeetings = useCallback(
    (forDay: number, summary: CalendarSummary | null) => {
      if (!summary?.connected || summary.expired) {
        setMeetings(same<Meeting[]>([]));
        return;
      }
      api.calendarMeetings(forDay).then(
        (list) => {
          if (shownDay.current !== forDay) return;
          setMeetings(same(list));
          setCalendarNote(null);
        },
        (reason) => shownDay.current === forDay && setCalendarNote(refusalText(reason)),
      );
    },
    [api],
  );

  useEffect(() => readMeetings(day, calendar), [readMeetings, day, calendar]);

  // Back from another tab: the tiles may have changed there, so everything is read again.
  useTabSignal(onReturn, () => {
    loadDay(day);
    readBin();
    readPending();
    readCalendar();
    readMeetings(day, calendar);
  });

  const isToday = day === todayStart();
  useEffect(() => {
    if (!isToday || !idle) return;
    let alive = true;
    const timer = setInterval(() => {
      if (away.current) return;
      api.dayView(day).then((v) => alive && shownDay.current === v.dayStart && setView(same(v)), () => undefined);
    }, REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [api, day, isToday, idle]);

  // Icons and names are read again whenever a view shows a program that lacks one.
  useEffect(() => {
    if (!view) return;
    const lacking = view.blocks.some((b) =>
      b.programs.some((p) => p !== PRIVATE_PROGRAM && (!Object.prototype.hasOwnProperty.call(icons, p) || displayName(names, p) === p)),
    );
    if (!lacking) return;
    // A map replaces the held one only when its number of keys differs.
    const take = (set: typeof setIcons) => (map: ProgramMap) => {
      if (map && typeof map === "object") set((held) => (Object.keys(held).length === Object.keys(map).length ? held : map));
    };
    api.programIcons().then(take(setIcons), () => undefined);
    api.programNames().then(take(setNames), () => undefined);
    // Only a new view asks; the maps themselves changing must not ask again.
  }, [api, view]);

  /** A fresh view for the day shown, unless the user has moved to another day meanwhile. */
  const reread = () => {
    api.dayView(day).then((v) => shownDay.current === v.dayStart && setView(v), () => undefined);
  };

  return {
    view,
    setView,
    clients,
    setClients,
    account,
    error,
    runGuarded,
    icons,
    names,
    bin,
    readBin,
    calendar,
    meetings,
    calendarNote,
    pending,
    setPending,
    shownDay,
    reread,
  };
}

export type DayData = ReturnType<typeof useDayData>;
