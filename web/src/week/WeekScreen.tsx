import { useEffect, useState } from "react";
import { refusalText, type Api } from "../api";
import { clientColour } from "../colours";
import { addDays, formatDayMonth, formatDuration, formatWeekRowDate, todayStart, weekStartOf } from "../format";
import type { Client, WeekView } from "../types";
import { ErrorLine } from "../ui/ErrorLine";
import { dayLine, dayState, share } from "./weekLogic";

function Figure({ label, secs, warn }: { label: string; secs: number; warn?: boolean }) {
  return (
    <div className={warn ? "figure warn-figure" : "figure"}>
      <span className="section-label">{label}</span>
      <span className={warn ? "figure-value warn" : "figure-value"}>{formatDuration(secs)}</span>
    </div>
  );
}

function WeekBody({ view, clients, onOpenDay }: { view: WeekView; clients: Client[]; onOpenDay: (dayStart: number) => void }) {
  if (view.notedSecs === 0) return <p className="card muted">Nothing was noted this week.</p>;
  const largestDay = Math.max(1, ...view.days.map((d) => d.notedSecs));
  const largestTotal = Math.max(1, ...view.totals.map((t) => t.secs));
  return (
    <>
      <div className="figures">
        <Figure label="Noted" secs={view.notedSecs} />
        <Figure label="On clients" secs={view.assignedSecs} />
        <Figure label="Confirmed" secs={view.confirmedSecs} />
        <Figure label="Not on a client yet" secs={view.unassignedSecs} warn={view.unassignedSecs > 0} />
      </div>
      <section className="card">
        <h3>Day by day</h3>
        <ul className="week-rows">
          {view.days.map((d) => {
            const name = formatWeekRowDate(d.dayStart);
            const state = dayState(d);
            return (
              <li key={d.dayStart} className="week-row">
                <span className="week-day">{name}</span>
                <span className="week-bar" aria-hidden="true">
                  <span className="part assigned" style={{ width: `${share(d.assignedSecs, largestDay)}%` }} />
                  <span className="part unassigned" style={{ width: `${share(d.unassignedSecs, largestDay)}%` }} />
                </span>
                <span className="week-text small">{dayLine(d)}</span>
                <span className="week-state">{state && <span className={state === "To look over" ? "chip state-chip todo" : "chip state-chip done"}>{state}</span>}</span>
                <button className="btn small-btn" aria-label={`Open ${name}`} onClick={() => onOpenDay(d.dayStart)}>
                  Open
                </button>
              </li>
            );
          })}
        </ul>
      </section>
      <section className="card">
        <h3>By client</h3>
        {view.totals.length === 0 ? (
          <p className="muted">Nothing is on a client yet this week.</p>
        ) : (
          <ul className="week-rows">
            {view.totals.map((t) => {
              const client = clients.find((c) => c.id === t.clientId);
              return (
                <li key={t.clientId} className="week-row client-total" style={clientColour(t.clientId, client ? client.nonBillable !== null : false)}>
                  <span className="week-day">{client?.name ?? "Client"}</span>
                  <span className="week-bar" aria-hidden="true">
                    <span className="part client" style={{ width: `${share(t.secs, largestTotal)}%` }} />
                  </span>
                  <span className="week-text small">{formatDuration(t.secs)}</span>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </>
  );
}

type Shown = { week: number; view: WeekView; clients: Client[] };

// The last week shown, kept while the tab is away: coming back draws it at
// once, in the same frame as the tab, and the new reply (a few milliseconds
// later) then redraws only what changed. Its reply is waited for this long
// before it is marked as loading, and before a first week says "Loading".
let lastShown: Shown | null = null;
const LOADING_AFTER_MS = 300;

const sameShown = (a: Shown | null, b: Shown) => a !== null && a.week === b.week && JSON.stringify(a) === JSON.stringify(b);

/** The Week tab: one Monday-to-Sunday week summed up, each day openable on the Today tab. */
export function WeekScreen({ api, onOpenDay }: { api: Api; onOpenDay: (dayStart: number) => void }) {
  const thisWeek = weekStartOf(todayStart());
  const [week, setWeek] = useState(thisWeek);
  // The view is kept with the week it answers, so a week drawn under another
  // week's heading while its own reply is on the way can be marked as such.
  const [shown, setShown] = useState<Shown | null>(() => (lastShown?.week === thisWeek ? lastShown : null));
  const [answered, setAnswered] = useState(false);
  const [late, setLate] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let current = true;
    setError(null);
    setAnswered(false);
    setLate(false);
    const timer = setTimeout(() => current && setLate(true), LOADING_AFTER_MS);
    Promise.all([api.weekView(week), api.clients()]).then(
      ([view, clients]) => {
        if (!current) return;
        const next = { week, view, clients };
        lastShown = next;
        setShown((held) => (sameShown(held, next) ? held : next));
        setAnswered(true);
      },
      (reason) => current && setError(refusalText(reason)),
    );
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [api, week]);

  // After the first reply the last week stays on screen, faded, until the
  // next one answers; the same week kept from before is faded only when its
  // reply is late.
  const loading = shown !== null && (shown.week !== week || (!answered && late));
  return (
    <section className="week-screen" aria-label="Week">
      <div className="card week-head">
        <h2>Your week</h2>
        <div className="row">
          <button className="btn icon" aria-label="Previous week" onClick={() => setWeek(addDays(week, -7))}>
            ‹
          </button>
          <span className="week-range">
            {formatDayMonth(week)} to {formatDayMonth(addDays(week, 6))}
          </span>
          <button className="btn icon" aria-label="Next week" disabled={week >= thisWeek} onClick={() => setWeek(addDays(week, 7))}>
            ›
          </button>
          {week !== thisWeek && (
            <button className="btn ghost small-btn" onClick={() => setWeek(thisWeek)}>
              This week
            </button>
          )}
        </div>
      </div>
      <ErrorLine text={error} />
      {shown ? (
        <div className={loading ? "week-body loading" : "week-body"} aria-busy={loading}>
          <WeekBody view={shown.view} clients={shown.clients} onOpenDay={onOpenDay} />
        </div>
      ) : (
        !error && late && <p className="muted">Loading</p>
      )}
    </section>
  );
}
