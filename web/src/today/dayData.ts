import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { refusalText, type Api } from "../api";
import type { Client, SessionInfo } from "../types";
import { afterFrame, useDayView } from "./dayView";
import { useProgramMaps, useRecycleBin, useTimeToAdd } from "./dayReads";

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

/** A command whose refusal shows on the screen's error line; undefined when refused. */
export type RunGuarded = <T>(command: () => Promise<T>) => Promise<T | undefined>;

function useGuard() {
  const [error, setError] = useState<string | null>(null);
  const runGuarded: RunGuarded = useCallback(async <T,>(command: () => Promise<T>): Promise<T | undefined> => {
    setError(null);
    try {
      return await command();
    } catch (reason) {
      setError(refusalText(reason));
      return undefined;
    }
  }, []);
  return { error, runGuarded };
}

/**
 * Everything the Today screen reads for the shown day, grouped: the day's
 * view, the clients, the account, what the calendar and a return offer to
 * add, the programs' icons and names, the recycle bin, and the commands'
 * guard. On the screen's return from another tab all of it is read again;
 * what depends on the clock is drawn again each minute.
 */
export function useDayData(api: Api, day: number, idle: boolean, away: RefObject<boolean>, onReturn?: TabListen, onNotedToday?: (secs: number) => void) {
  const { error, runGuarded } = useGuard();
  const [clients, setClients] = useState<Client[]>([]);
  const [account, setAccount] = useState<SessionInfo | null>(null);
  const [, setMinute] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setMinute((m) => m + 1), MINUTE_MS);
    return () => clearInterval(timer);
  }, []);

  // The clients may wait for the business server; they come with the
  // account, so that "no clients yet" is never said before they are known.
  const readClients = useCallback(() => {
    runGuarded(() => Promise.all([api.clients(), api.accountInfo()])).then((both) => {
      if (!both) return;
      setClients(same(both[0]));
      setAccount(same(both[1]));
    });
  }, [api, runGuarded]);
  useEffect(readClients, [readClients, day]);

  const view = useDayView(api, day, idle, away, runGuarded, onNotedToday);
  const bin = useRecycleBin(api);
  const calendar = useTimeToAdd(api, day, away);
  const programs = useProgramMaps(api, view.view);

  // Back from another tab: the tiles may have changed there, so everything
  // is read again, once the frame that shows the tab has been drawn: sending
  // the reads, and the drawing one of them starts, would hold that frame up.
  useTabSignal(onReturn, () => {
    afterFrame(() => {
      view.load();
      readClients();
      bin.read();
      calendar.read();
    });
  });

  return {
    view,
    clients: { list: clients, set: setClients },
    account,
    calendar,
    programs,
    bin,
    actions: { error, runGuarded },
  };
}

export type DayData = ReturnType<typeof useDayData>;
