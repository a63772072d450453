import { formatDuration, formatLongDate, formatShortWeekday } from "../format";
import type { DayView } from "../types";
import { assignedShare, nextDay, previousDay, stripDays } from "./dayLogic";

const RADIUS = 34;
const ROUND = 2 * Math.PI * RADIUS;

/** The ring of the day's assigned share. */
function AssignedRing({ view }: { view: DayView }) {
  const share = assignedShare(view.notedSecs, view.assignedSecs);
  const percent = Math.round(share * 100);
  return (
    <svg className="ring" viewBox="0 0 84 84" role="img" aria-label={`${percent} percent assigned`}>
      <circle cx="42" cy="42" r={RADIUS} className="ring-track" />
      {/* Round caps draw a dot for an arc of no length: an empty day shows the bare track. */}
      <circle
        cx="42"
        cy="42"
        r={RADIUS}
        className="ring-arc"
        visibility={share > 0 ? "visible" : "hidden"}
        strokeDasharray={`${share * ROUND} ${ROUND}`}
        transform="rotate(-90 42 42)"
      />
      <text x="42" y="47" textAnchor="middle">
        {percent}%
      </text>
    </svg>
  );
}

/** The day's head: stepping and picking days, the ring and the totals line. */
export function DayHead({ day, today, view, onDay }: { day: number; today: number; view: DayView; onDay: (day: number) => void }) {
  const isToday = day === today;
  return (
    <div className="day-head">
      <div className="day-nav">
        <button className="btn icon" aria-label="Previous day" onClick={() => onDay(previousDay(day))}>
          ‹
        </button>
        <h2 className="visually-hidden">{isToday ? "Today" : formatLongDate(day)}</h2>
        <div className="day-strip" role="group" aria-label="Pick a day">
          {stripDays(day, today).map((d) => (
            <button key={d} className="day-chip" aria-pressed={d === day} aria-label={formatLongDate(d)} onClick={() => onDay(d)}>
              <span className="small">{d === today ? "Today" : formatShortWeekday(d)}</span>
              <b>{new Date(d * 1000).getDate()}</b>
              {d === today && <span className="today-dot" aria-hidden="true" />}
            </button>
          ))}
        </div>
        <button className="btn icon" aria-label="Next day" disabled={isToday} onClick={() => onDay(nextDay(day))}>
          ›
        </button>
      </div>
      <div className="day-totals">
        <AssignedRing view={view} />
        <p className="totals-line">
          {formatDuration(view.notedSecs)} noted, {formatDuration(view.assignedSecs)} assigned,{" "}
          <span className={view.unassignedSecs > 0 ? "warn" : "good"}>{formatDuration(view.unassignedSecs)} left</span>
        </p>
      </div>
    </div>
  );
}
