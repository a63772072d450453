import { formatClock, formatDuration } from "../format";
import type { AwayPeriod, Meeting, PendingReturn } from "../types";
import { CalendarIcon, ClockPlusIcon, MoonIcon } from "../ui/Icons";
import { defaultAddRange } from "./dayLogic";
import type { AddTimeRequest } from "./Dialogs";

export interface CalendarSummary {
  available: boolean;
  connected: boolean;
  email: string | null;
  expired: boolean;
}

/**
 * The strip of time that could still be added: the add-time chip, the
 * calendar's note, meetings not yet on a client, the welcome-back question
 * and the day's latest away periods, each opening the add-time dialog.
 */
export function TimeToAddStrip(props: {
  day: number;
  today: number;
  now: number;
  calendar: CalendarSummary | null;
  calendarNote: string | null;
  meetings: Meeting[];
  pending: PendingReturn | null;
  away: AwayPeriod[];
  onAdd: (request: AddTimeRequest) => void;
  onDismissReturn: () => void;
}) {
  const { calendar, pending, onAdd } = props;
  const awayChips = [...props.away].reverse().slice(0, 6);
  return (
    <section className="time-to-add" aria-label="Time to add">
      <button className="add-chip" onClick={() => onAdd(defaultAddRange(props.day, props.today, props.now))}>
        <ClockPlusIcon /> <b>Add time</b>
      </button>
      {calendar?.connected && (calendar.expired || props.calendarNote) && (
        <span className="small muted" role="status">
          {calendar.expired ? "Your calendar needs connecting again: open the Business tab." : props.calendarNote}
        </span>
      )}
      {props.meetings.map((m) => (
        <button
          key={m.id}
          className="add-chip"
          aria-label={`Add ${m.title}`}
          title={`${m.title}, ${formatClock(m.start)} to ${formatClock(m.end)}`}
          onClick={() => onAdd({ from: m.start, to: m.end, title: m.title, note: m.title, meeting: true, clientId: m.suggestedClientId })}
        >
          <CalendarIcon /> <b className="cut">{m.title}</b>
          <span className="muted small">
            {formatClock(m.start)} · {formatDuration(m.end - m.start)}
          </span>
          <span className="add-badge">Add</span>
        </button>
      ))}
      {pending && (
        <span className="add-pair">
          <button
            className="add-chip"
            aria-label="Say what you were doing while away"
            title="You were away from the computer. Say what you were doing and it goes against a client."
            onClick={() => {
              onAdd({ from: pending.from, to: pending.to, clientId: pending.beforeClientId });
              props.onDismissReturn();
            }}
          >
            <MoonIcon /> <b>Welcome back</b>
            <span className="muted small">away {formatDuration(pending.to - pending.from)}</span>
            <span className="add-badge">Add</span>
          </button>
          <button className="btn ghost icon" aria-label="Dismiss welcome back" onClick={props.onDismissReturn}>
            ×
          </button>
        </span>
      )}
      {awayChips.map((a) => (
        <button
          key={a.start}
          className="add-chip"
          aria-label={`Add time for ${formatClock(a.start)} to ${formatClock(a.end)}`}
          title="Away from the computer. If you were on a call or out on a job, add it."
          onClick={() => onAdd({ from: a.start, to: a.end })}
        >
          <b>Away</b>
          <span className="muted small">
            {formatClock(a.start)} · {formatDuration(a.end - a.start)}
          </span>
          <span className="add-badge">Add</span>
        </button>
      ))}
    </section>
  );
}
