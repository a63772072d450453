import { useCallback, useEffect, useState, type RefObject } from "react";
import { refusalText, type Api } from "../api";
import { PRIVATE_PROGRAM, displayName } from "../programs";
import type { CalendarStatus, DayView, Meeting, PendingReturn, ProgramMap, RecycledBlock } from "../types";
import { same } from "./dayData";
import type { CalendarSummary } from "./TimeToAdd";

const RETURN_MS = 15_000;

function summarise(list: (CalendarStatus | null)[]): CalendarSummary {
  const connected = list.filter((c): c is CalendarStatus => !!c && c.connected);
  return {
    available: list.some((c) => !!c && c.available),
    connected: connected.length > 0,
    email: connected[0]?.email ?? null,
    expired: connected.some((c) => c.expired),
  };
}

/** The recycle bin's entries, read at the start and on `read`. */
export function useRecycleBin(api: Api) {
  const [entries, setEntries] = useState<RecycledBlock[]>([]);
  const read = useCallback(() => {
    api.recycleBin().then((b) => setEntries(same(b)), () => undefined);
  }, [api]);
  useEffect(read, [read]);
  return { entries, read };
}

/**
 * What the screen offers to add: the calendar's state and the shown day's
 * meetings, and the pending return (read every 15 s unless `away`).
 */
export function useTimeToAdd(api: Api, day: number, away: RefObject<boolean>) {
  const [summary, setSummary] = useState<CalendarSummary | null>(null);
  const [meetings, setMeetings] = useState<Meeting[]>([]);
  const [note, setNote] = useState<string | null>(null);
  const [pending, setPending] = useState<PendingReturn | null>(null);
  const [round, setRound] = useState(0);

  const readPending = useCallback(() => {
    api.pendingReturn().then((p) => setPending(same(p)), () => undefined);
  }, [api]);
  useEffect(() => {
    readPending();
    const timer = setInterval(() => away.current || readPending(), RETURN_MS);
    return () => clearInterval(timer);
  }, [readPending]);

  const readSummary = useCallback(() => {
    const quiet = (p: Promise<CalendarStatus>) => p.catch(() => null);
    Promise.all([quiet(api.calendarStatus()), quiet(api.googleStatus())]).then((list) => setSummary(same(summarise(list))));
  }, [api]);
  useEffect(readSummary, [readSummary]);

  useEffect(() => {
    if (!summary?.connected || summary.expired) {
      setMeetings(same<Meeting[]>([]));
      return;
    }
    let current = true;
    api.calendarMeetings(day).then(
      (list) => {
        if (!current) return;
        setMeetings(same(list));
        setNote(null);
      },
      (reason) => current && setNote(refusalText(reason)),
    );
    return () => {
      current = false;
    };
  }, [api, day, summary, round]);

  return {
    summary,
    meetings,
    note,
    pending,
    setPending,
    /** Reads it all again; the meetings follow the calendar's state. */
    read: () => {
      readPending();
      readSummary();
      setRound((r) => r + 1);
    },
  };
}

/** The programs' icons and names, read again whenever a view shows a program that lacks one. */
export function useProgramMaps(api: Api, view: DayView | null) {
  const [icons, setIcons] = useState<ProgramMap>({});
  const [names, setNames] = useState<ProgramMap>({});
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
  return { icons, names };
}
