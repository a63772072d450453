// Durations, clock times, dates and day arithmetic in local time. Days are
// named by their local midnight in Unix seconds; day steps go through the
// calendar date so that 23- and 25-hour days do not shift them.

export function formatDuration(secs: number): string {
  const h = Math.floor(secs / 3600);
  const m = Math.floor((secs - h * 3600) / 60);
  return h > 0 ? `${h}h ${m}m` : `${m}m`;
}

export function formatClock(t: number): string {
  return new Date(t * 1000).toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

export function localDayStart(date: Date): number {
  const midnight = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  return Math.floor(midnight.getTime() / 1000);
}

export function todayStart(): number {
  return localDayStart(new Date());
}

export function addDays(dayStart: number, n: number): number {
  const d = new Date(dayStart * 1000);
  return localDayStart(new Date(d.getFullYear(), d.getMonth(), d.getDate() + n));
}

export function weekStartOf(t: number): number {
  const d = new Date(t * 1000);
  const back = (d.getDay() + 6) % 7;
  return localDayStart(new Date(d.getFullYear(), d.getMonth(), d.getDate() - back));
}

const pad2 = (n: number) => String(n).padStart(2, "0");

export function toTimeInput(t: number): string {
  const d = new Date(t * 1000);
  return `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

/** Hours and minutes of an "HH:MM" text, or null for a text that is not a time. */
function readTimeInput(text: string): { hours: number; minutes: number } | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const hours = Number(m[1]);
  const minutes = Number(m[2]);
  return hours > 23 || minutes > 59 ? null : { hours, minutes };
}

/** The moment of "HH:MM" on the date of `dayStart`, or null for a text that is not a time. */
export function fromTimeInput(dayStart: number, text: string): number | null {
  const t = readTimeInput(text);
  if (!t) return null;
  const d = new Date(dayStart * 1000);
  return Math.floor(new Date(d.getFullYear(), d.getMonth(), d.getDate(), t.hours, t.minutes).getTime() / 1000);
}

/** Minutes after midnight of an "HH:MM" text, or null for a text that is not a time. */
export function timeInputToMinutes(text: string): number | null {
  const t = readTimeInput(text);
  return t ? t.hours * 60 + t.minutes : null;
}

/** Minutes after midnight as "HH:MM", zero-padded: the editor's time fields. */
export function minutesToTimeInput(minutes: number): string {
  return secsToTimeInput(minutes * 60);
}

/** Minutes after midnight as "9:00": the hour unpadded, for a rule's time window. */
export function formatRuleMinute(minutes: number): string {
  return `${Math.floor(minutes / 60)}:${pad2(minutes % 60)}`;
}

export function secsToTimeInput(secs: number): string {
  return `${pad2(Math.floor(secs / 3600))}:${pad2(Math.floor((secs % 3600) / 60))}`;
}

/**
 * A day's name as `toLocaleDateString` gives it. That makes a new format at
 * each call, which the day head's chips felt at every drawing; this one is
 * made once, in UTC, and given the local day's date and time as if they were
 * UTC, so a change of the computer's time zone still shows at once.
 */
const dateForm = (options: Intl.DateTimeFormatOptions) => {
  let form: Intl.DateTimeFormat | null = null;
  return (t: number) => {
    form ??= new Intl.DateTimeFormat(undefined, { ...options, timeZone: "UTC" });
    const at = new Date(t * 1000);
    return form.format(new Date(at.getTime() - at.getTimezoneOffset() * 60_000));
  };
};

/** "Monday, 3 March": the day heading and the day chips' names. */
export const formatLongDate = dateForm({ weekday: "long", day: "numeric", month: "long" });
/** "Mon": the day chips. */
export const formatShortWeekday = dateForm({ weekday: "short" });
/** "Mon, 3 Mar": recycle bin and search results. */
export const formatShortDate = dateForm({ weekday: "short", day: "numeric", month: "short" });
/** "Mon 3": the week's rows. */
export const formatWeekRowDate = dateForm({ weekday: "short", day: "numeric" });
/** "3 Mar": the week's range. */
export const formatDayMonth = dateForm({ day: "numeric", month: "short" });
